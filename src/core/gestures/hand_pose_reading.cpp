/*
 * Adapts the hand-pose analysis to the joint layout the gestures use. For each detected hand,
 * read() has jointsOf() pick the landmarks needed, and mirroredJoint() flips each one into the
 * mirrored space.
 */
#include "core/gestures/hand_pose_reading.h"

#include <utility>

#include "core/handpose/hand_pose_analysis.h"

namespace mistvale {

namespace {

// A landmark (top-left origin, y down) as a joint of the mirrored image (bottom-left origin,
// y up). The networks score the hand as a whole, so every joint carries the hand's presence.
HandJoint mirroredJoint(const DetectedHand& hand, LandmarkJoint which) {
  const HandLandmark& landmark = hand.joint(which);
  // A landmark at (0.2, 0.3) becomes (0.8, 0.7).
  return HandJoint{Float2{1.0f - landmark.x, 1.0f - landmark.y}, landmark.confidence};
}

HandJoints jointsOf(const DetectedHand& hand) {
  HandJoints joints;
  joints.wrist = mirroredJoint(hand, LandmarkJoint::wrist);
  joints.thumbTip = mirroredJoint(hand, LandmarkJoint::thumbTip);
  joints.indexMCP = mirroredJoint(hand, LandmarkJoint::indexMcp);
  joints.indexPIP = mirroredJoint(hand, LandmarkJoint::indexPip);
  joints.indexTip = mirroredJoint(hand, LandmarkJoint::indexTip);
  joints.middleMCP = mirroredJoint(hand, LandmarkJoint::middleMcp);
  joints.middlePIP = mirroredJoint(hand, LandmarkJoint::middlePip);
  joints.middleTip = mirroredJoint(hand, LandmarkJoint::middleTip);
  joints.ringMCP = mirroredJoint(hand, LandmarkJoint::ringMcp);
  joints.ringPIP = mirroredJoint(hand, LandmarkJoint::ringPip);
  joints.ringTip = mirroredJoint(hand, LandmarkJoint::ringTip);
  joints.littlePIP = mirroredJoint(hand, LandmarkJoint::littlePip);
  joints.littleTip = mirroredJoint(hand, LandmarkJoint::littleTip);
  return joints;
}

}  // namespace

ModelHandPoseReading::ModelHandPoseReading(std::unique_ptr<HandPoseAnalysis> analysis)
    : analysis_(std::move(analysis)) {}

// Defined here because the header only forward-declares HandPoseAnalysis, and unique_ptr needs the
// complete type to delete it.
ModelHandPoseReading::~ModelHandPoseReading() = default;

bool ModelHandPoseReading::read(const HandPoseImageView& frame, HandJointsList& hands) {
  // Reset before the early return, so that after a failed read view() is empty instead of showing
  // the previous frame's hands.
  hands.count = 0;
  if (!analysis_ || !frame.valid()) return false;
  const HandPoseAnalysisResult& result = analysis_->analyse(frame);
  for (const DetectedHand& hand : result.detectedHands()) {
    // The array has room for two hands; further ones are dropped in the order the analysis lists
    // them.
    if (hands.count == HandJointsList::kMaxHands) break;
    hands.hands[hands.count++] = jointsOf(hand);
  }
  // True with a count of 0 means the frame was analysed and held no hand.
  return true;
}

void ModelHandPoseReading::resetTracking() {
  if (analysis_) analysis_->resetTracking();
}

}  // namespace mistvale
