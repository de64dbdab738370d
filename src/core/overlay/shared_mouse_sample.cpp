/*
 * Reads the clock once per call, so the tracker and the stored time use the same instant.
 */
#include "core/overlay/shared_mouse_sample.h"

namespace mistvale {

const MouseWindTracker::Sample& SharedMouseSample::sample() {
  const double now = clock_.now();
  if (now - lastSampleTime_ > kRefreshInterval) {
    cached_ = tracker_.sample(now);
    lastSampleTime_ = now;
  }
  return cached_;
}

}  // namespace mistvale
