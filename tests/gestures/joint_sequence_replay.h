#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/gestures/gesture_state_machine.h"
#include "core/gestures/hand_joints.h"
#include "gestures/gesture_test_support.h"

namespace mistvale::testing {

// One frame of a joint recording: when it was analysed and the joints of each hand found.
struct JointFrame {
  double timestamp = 0;
  std::vector<HandJoints> hands;
};

// Reads a joint recording from JSON:
//   {"frames": [{"t": 100.0, "hands": [{"wrist": [x, y, confidence], ...}]}, ...]}
// A hand names any of the joints of HandJoints; a joint it leaves out was not found. Frame
// times must not go backwards.
[[nodiscard]] Result<std::vector<JointFrame>> parseJointSequence(std::string_view json);
[[nodiscard]] Result<std::vector<JointFrame>> loadJointSequence(const std::string& path);

// Plays a recording through the whole recognition pass as the capture engine does: each
// hand is read from its joints (hands that cannot be read are left out), and each frame is
// handed to the state machine.
[[nodiscard]] std::vector<RaisedEvent> replay(const std::vector<JointFrame>& frames,
                                              GestureStateMachine& machine);

}  // namespace mistvale::testing
