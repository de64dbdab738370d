#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>

#include "core/gestures/hand_joints.h"
#include "core/handpose/hand_pose_image.h"

namespace mistvale {

class HandPoseAnalysis;

// The joints of the hands found in one frame, at most two, held in place.
struct HandJointsList {
  static constexpr std::size_t kMaxHands = 2;
  std::array<HandJoints, kMaxHands> hands{};
  std::size_t count = 0;

  [[nodiscard]] std::span<const HandJoints> view() const { return {hands.data(), count}; }
};

// Finds the hands in a camera frame. Used on the capture thread only.
class HandPoseReading {
public:
  virtual ~HandPoseReading() = default;
  // Fills `hands` with the joints of up to two hands, in the horizontally mirrored image's
  // normalised space (x from the mirrored image's left edge, y up from its bottom edge), in
  // the order the analysis found them. False when the frame could not be analysed.
  [[nodiscard]] virtual bool read(const HandPoseImageView& frame, HandJointsList& hands) = 0;
  // Forgets hands followed from frame to frame (a new capture session starts afresh).
  virtual void resetTracking() {}
};

// Reads hands with our hand-pose networks. The camera image is read mirrored: the networks see
// the frame as the camera gave it, and every joint is mirrored left to right, which finds the
// same hands at the same places and spares a copy of the frame.
class ModelHandPoseReading final : public HandPoseReading {
public:
  explicit ModelHandPoseReading(std::unique_ptr<HandPoseAnalysis> analysis);
  ~ModelHandPoseReading() override;

  [[nodiscard]] bool read(const HandPoseImageView& frame, HandJointsList& hands) override;
  void resetTracking() override;

private:
  std::unique_ptr<HandPoseAnalysis> analysis_;
};

}  // namespace mistvale
