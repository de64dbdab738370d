#pragma once

#include <optional>

#include "core/base/vector_types.h"
#include "core/gestures/observed_hand.h"

namespace mistvale {

// One joint as the hand-pose analysis found it: where, in the mirrored image's normalised
// space (see gesture_event.h), and how sure the analysis is, 0…1. A joint the analysis did
// not find has confidence 0.
struct HandJoint {
  Float2 location;
  float confidence = 0;

  friend constexpr bool operator==(const HandJoint&, const HandJoint&) = default;
};

// The joints of one hand that the gesture reading looks at, as the hand-pose analysis fills
// them in. MCP is the knuckle where a finger meets the palm, PIP a finger's middle joint.
struct HandJoints {
  HandJoint wrist;
  HandJoint thumbTip;
  HandJoint indexMCP;
  HandJoint indexPIP;
  HandJoint indexTip;
  HandJoint middleMCP;
  HandJoint middlePIP;
  HandJoint middleTip;
  HandJoint ringMCP;
  HandJoint ringPIP;
  HandJoint ringTip;
  HandJoint littlePIP;
  HandJoint littleTip;

  friend constexpr bool operator==(const HandJoints&, const HandJoints&) = default;
};

// The least confidence at which the wrist, the palm reference knuckles, the thumb tip and
// the fingertips are used, and the higher one a middle joint needs to stand in for its tip.
inline constexpr float kJointMinConfidence = 0.2f;
inline constexpr float kMiddleJointMinConfidence = 0.24f;

// The joint's location when the analysis is at least `minConfidence` sure of it. A joint
// with a location that is not a finite number counts as not found.
[[nodiscard]] std::optional<Float2> jointLocation(const HandJoint& joint, float minConfidence);

// Reads one hand: the wrist, the palm reference (the middle, else the index, else the ring
// knuckle), the thumb tip and each finger's tip or, failing that, its middle joint. None
// when the wrist or every palm reference knuckle is too uncertain.
[[nodiscard]] std::optional<ObservedHand> readHand(const HandJoints& joints);

}  // namespace mistvale
