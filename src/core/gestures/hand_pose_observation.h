#pragma once

#include <vector>

#include "core/gestures/observed_hand.h"

namespace mistvale {

// One analysed camera frame: when it was analysed (seconds of system uptime) and the hands
// read from it, zero, one or two, in the order the analysis reported them.
struct HandPoseObservation {
  double timestamp = 0;
  std::vector<ObservedHand> hands;

  friend bool operator==(const HandPoseObservation&, const HandPoseObservation&) = default;
};

}  // namespace mistvale
