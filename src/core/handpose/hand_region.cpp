#include "core/handpose/hand_region.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mistvale {
namespace {

// Region of a palm detection and of tracked landmarks: how much larger than the palm (or the
// landmarks) the square is, and how far it moves along the hand towards the fingers, as
// fractions of the box's height. These come with the networks' description.
constexpr float kPalmScale = 2.6f;
constexpr float kPalmShift = -0.5f;
constexpr float kTrackScale = 2.0f;
constexpr float kTrackShift = -0.1f;

float normalizedAngle(float angle) {
  constexpr float kPi = std::numbers::pi_v<float>;
  return angle - 2.0f * kPi * std::floor((angle + kPi) / (2.0f * kPi));
}

// Moves a box of the given size along its own vertical axis and makes it square, grown.
HandRegion placeRegion(float centerX, float centerY, float width, float height, float rotation,
                       float shift, float scale) {
  const float dx = -shift * height * std::sin(rotation);
  const float dy = shift * height * std::cos(rotation);
  return HandRegion{centerX + dx, centerY + dy, std::max(width, height) * scale, rotation};
}

}  // namespace

FramePoint HandRegion::toFrame(float u, float v) const {
  const float lx = (u - 0.5f) * size;
  const float ly = (v - 0.5f) * size;
  const float c = std::cos(rotation);
  const float s = std::sin(rotation);
  return {centerX + c * lx - s * ly, centerY + s * lx + c * ly};
}

float uprightRotation(FramePoint wrist, FramePoint knuckle) {
  constexpr float kTarget = std::numbers::pi_v<float> / 2.0f;
  return normalizedAngle(kTarget - std::atan2(-(knuckle.y - wrist.y), knuckle.x - wrist.x));
}

HandRegion regionFromPalm(const PalmDetection& palm, int frameWidth, int frameHeight) {
  const auto w = static_cast<float>(frameWidth);
  const auto h = static_cast<float>(frameHeight);
  const FramePoint wrist{palm.keypoints[2 * PalmDetection::kWristKeypoint] * w,
                         palm.keypoints[2 * PalmDetection::kWristKeypoint + 1] * h};
  const FramePoint knuckle{palm.keypoints[2 * PalmDetection::kMiddleMcpKeypoint] * w,
                           palm.keypoints[2 * PalmDetection::kMiddleMcpKeypoint + 1] * h};
  return placeRegion((palm.xMin + palm.xMax) * 0.5f * w, (palm.yMin + palm.yMax) * 0.5f * h,
                     (palm.xMax - palm.xMin) * w, (palm.yMax - palm.yMin) * h,
                     uprightRotation(wrist, knuckle), kPalmShift, kPalmScale);
}

HandRegion regionFromLandmarks(std::span<const FramePoint, 21> landmarks) {
  constexpr int kWrist = 0;
  constexpr int kMiddleMcp = 9;
  const float rotation = uprightRotation(landmarks[kWrist], landmarks[kMiddleMcp]);
  const float c = std::cos(rotation);
  const float s = std::sin(rotation);
  // The bounding rectangle in the hand's own axes (the frame turned back by the rotation).
  float minU = landmarks[0].x * c + landmarks[0].y * s;
  float maxU = minU;
  float minV = -landmarks[0].x * s + landmarks[0].y * c;
  float maxV = minV;
  for (const FramePoint& point : landmarks) {
    const float u = point.x * c + point.y * s;
    const float v = -point.x * s + point.y * c;
    minU = std::min(minU, u);
    maxU = std::max(maxU, u);
    minV = std::min(minV, v);
    maxV = std::max(maxV, v);
  }
  const float cu = (minU + maxU) * 0.5f;
  const float cv = (minV + maxV) * 0.5f;
  return placeRegion(cu * c - cv * s, cu * s + cv * c, maxU - minU, maxV - minV, rotation,
                     kTrackShift, kTrackScale);
}

SampleTransform cropTransform(const HandRegion& region, int inputSize) {
  const float step = region.size / static_cast<float>(inputSize);
  const float c = std::cos(region.rotation);
  const float s = std::sin(region.rotation);
  const FramePoint origin = region.toFrame(0.0f, 0.0f);
  return SampleTransform{origin.x, origin.y, c * step, s * step, -s * step, c * step};
}

}  // namespace mistvale
