#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "core/handpose/hand_pose_analysis.h"

namespace mistvale::testing {

// The gesture logic's judgement of each finger of a detected hand, for the tests and the
// benchmark: a finger's extension ratio is the distance from its tip (or, when the tip is not
// confident enough, its middle joint) to the wrist, over the palm scale (wrist to the first
// confident of the middle, index and ring knuckles, at least 0.035). Extended at ≥ 1.44, curled
// at ≤ 1.24. Distances are taken in normalised frame coordinates, as the gesture logic does.
enum class FingerState { missing, extended, curled, between };

struct FingerReading {
  static constexpr const char* kNames[4] = {"index", "middle", "ring", "little"};
  std::array<FingerState, 4> fingers{};  // index, middle, ring, little
  std::array<float, 4> ratios{};
  bool readable = false;  // false when the wrist or every palm reference is too uncertain
};

inline FingerReading readFingers(const DetectedHand& hand) {
  constexpr float kJointConfidence = 0.2f;
  constexpr float kMiddleJointConfidence = 0.24f;
  constexpr float kPalmScaleFloor = 0.035f;
  constexpr float kExtended = 1.44f;
  constexpr float kCurled = 1.24f;
  auto at = [&](LandmarkJoint joint, float minimum) -> std::optional<HandLandmark> {
    const HandLandmark& landmark = hand.joint(joint);
    if (landmark.confidence < minimum) return std::nullopt;
    return landmark;
  };
  auto distance = [](const HandLandmark& a, const HandLandmark& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
  };
  FingerReading reading;
  const auto wrist = at(LandmarkJoint::wrist, kJointConfidence);
  auto palm = at(LandmarkJoint::middleMcp, kJointConfidence);
  if (!palm) palm = at(LandmarkJoint::indexMcp, kJointConfidence);
  if (!palm) palm = at(LandmarkJoint::ringMcp, kJointConfidence);
  if (!wrist || !palm) return reading;
  reading.readable = true;
  const float scale = std::max(distance(*wrist, *palm), kPalmScaleFloor);
  constexpr LandmarkJoint kTips[4] = {LandmarkJoint::indexTip, LandmarkJoint::middleTip,
                                      LandmarkJoint::ringTip, LandmarkJoint::littleTip};
  constexpr LandmarkJoint kMiddles[4] = {LandmarkJoint::indexPip, LandmarkJoint::middlePip,
                                         LandmarkJoint::ringPip, LandmarkJoint::littlePip};
  for (int f = 0; f < 4; ++f) {
    auto point = at(kTips[f], kJointConfidence);
    if (!point) point = at(kMiddles[f], kMiddleJointConfidence);
    if (!point) {
      reading.fingers[f] = FingerState::missing;
      continue;
    }
    const float ratio = distance(*point, *wrist) / scale;
    reading.ratios[f] = ratio;
    reading.fingers[f] = ratio >= kExtended ? FingerState::extended
                         : ratio <= kCurled ? FingerState::curled
                                            : FingerState::between;
  }
  return reading;
}

}  // namespace mistvale::testing
