#pragma once

#include <array>
#include <span>

#include "core/handpose/hand_pose_image.h"

namespace mistvale {

// A palm the detector found, in normalised frame coordinates (origin top left, y down).
struct PalmDetection {
  static constexpr int kKeypointCount = 7;
  static constexpr int kWristKeypoint = 0;
  static constexpr int kMiddleMcpKeypoint = 2;

  float score = 0.0f;
  float xMin = 0.0f;
  float yMin = 0.0f;
  float xMax = 0.0f;
  float yMax = 0.0f;
  std::array<float, 2 * kKeypointCount> keypoints{};  // x0, y0, x1, y1, ...
};

struct FramePoint {
  float x = 0.0f;
  float y = 0.0f;
};

// The rotated square of a frame the landmark network looks at, in frame pixels: its centre, its
// side and its rotation. A rotation of 0 means the hand points up in the frame; positive angles
// turn the square clockwise on screen (y points down).
struct HandRegion {
  float centerX = 0.0f;
  float centerY = 0.0f;
  float size = 0.0f;
  float rotation = 0.0f;

  // The point of the frame at (u, v) of the region, both in [0, 1] across the square.
  [[nodiscard]] FramePoint toFrame(float u, float v) const;
};

// The region of the hand whose palm was detected: turned so that the wrist → middle-finger
// knuckle line points up, grown 2.6 times, moved half its height towards the fingers and made
// square on its long side.
[[nodiscard]] HandRegion regionFromPalm(const PalmDetection& palm, int frameWidth, int frameHeight);

// The region the next frame looks at for a hand whose 21 landmarks (frame pixels) are known:
// their bounding rectangle in the hand's own orientation, grown twice, moved a tenth of its
// height towards the fingers and made square.
[[nodiscard]] HandRegion regionFromLandmarks(std::span<const FramePoint, 21> landmarks);

// The transform that samples the region into an input × input network tensor.
[[nodiscard]] SampleTransform cropTransform(const HandRegion& region, int inputSize);

// The rotation that makes the wrist → knuckle line point up, in [−π, π).
[[nodiscard]] float uprightRotation(FramePoint wrist, FramePoint knuckle);

}  // namespace mistvale
