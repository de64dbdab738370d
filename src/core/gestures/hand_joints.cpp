/*
 * Turns scored joints into an ObservedHand: each joint must pass the confidence and finiteness
 * checks in jointLocation(), and whatever passes goes to ObservedHand::fromJoints(), which
 * classifies the pose.
 */
#include "core/gestures/hand_joints.h"

#include <cmath>

namespace mistvale {
namespace {

std::optional<Float2> fingerPoint(const HandJoint& tip, const HandJoint& middleJoint) {
  // With the tip at 0.1, a middle joint at 0.3 stands in, but one at 0.22 leaves the finger
  // absent.
  if (auto point = jointLocation(tip, kJointMinConfidence)) return point;
  return jointLocation(middleJoint, kMiddleJointMinConfidence);
}

}  // namespace

std::optional<Float2> jointLocation(const HandJoint& joint, float minConfidence) {
  // A NaN confidence fails the comparison and counts as not found.
  if (!(joint.confidence >= minConfidence)) return std::nullopt;
  if (!std::isfinite(joint.location.x) || !std::isfinite(joint.location.y)) return std::nullopt;
  return joint.location;
}

std::optional<ObservedHand> readHand(const HandJoints& joints) {
  const auto wrist = jointLocation(joints.wrist, kJointMinConfidence);
  // The wrist and the palm reference give the scale that finger distances are divided by, so
  // neither may be absent; a missing thumb or finger is passed on as empty.
  if (!wrist) return std::nullopt;
  auto palmReference = jointLocation(joints.middleMCP, kJointMinConfidence);
  if (!palmReference) palmReference = jointLocation(joints.indexMCP, kJointMinConfidence);
  if (!palmReference) palmReference = jointLocation(joints.ringMCP, kJointMinConfidence);
  if (!palmReference) return std::nullopt;
  return ObservedHand::fromJoints(
      *wrist, *palmReference, jointLocation(joints.thumbTip, kJointMinConfidence),
      fingerPoint(joints.indexTip, joints.indexPIP),
      fingerPoint(joints.middleTip, joints.middlePIP), fingerPoint(joints.ringTip, joints.ringPIP),
      fingerPoint(joints.littleTip, joints.littlePIP));
}

}  // namespace mistvale
