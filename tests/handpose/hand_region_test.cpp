#include "core/handpose/hand_region.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace mistvale {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

TEST(HandRegion, RotationTurnsTheWristToKnuckleLineUp) {
  struct Case {
    const char* name;
    FramePoint knuckle;  // the wrist is at (100, 100); y points down
    float rotation;
  };
  const Case cases[] = {
      {"pointing up", {100, 50}, 0.0f},       {"pointing right", {150, 100}, kPi / 2},
      {"pointing left", {50, 100}, -kPi / 2}, {"pointing down", {100, 150}, -kPi},
      {"up and right", {150, 50}, kPi / 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(uprightRotation({100, 100}, c.knuckle), c.rotation, 1e-5f);
  }
}

TEST(HandRegion, PalmRegionGrowsAndMovesTowardsTheFingers) {
  // An upright palm box 40×40 pixels centred at (200, 300) of a 400×400 frame, and the same
  // palm turned to point right.
  struct Case {
    const char* name;
    FramePoint knuckle;
    float centerX, centerY;
  };
  const Case cases[] = {
      {"upright", {200, 280}, 200.0f, 280.0f},
      {"pointing right", {220, 300}, 220.0f, 300.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PalmDetection palm;
    palm.xMin = 180.0f / 400;
    palm.xMax = 220.0f / 400;
    palm.yMin = 280.0f / 400;
    palm.yMax = 320.0f / 400;
    palm.keypoints[0] = 200.0f / 400;  // wrist
    palm.keypoints[1] = 310.0f / 400;
    palm.keypoints[4] = c.knuckle.x / 400;
    palm.keypoints[5] = (c.knuckle.y + 10.0f) / 400;
    if (c.knuckle.x != 200) {
      palm.keypoints[0] = 190.0f / 400;
      palm.keypoints[1] = 300.0f / 400;
      palm.keypoints[5] = 300.0f / 400;
    }
    const HandRegion region = regionFromPalm(palm, 400, 400);
    EXPECT_NEAR(region.size, 40.0f * 2.6f, 1e-3f);
    EXPECT_NEAR(region.centerX, c.centerX, 1e-3f);
    EXPECT_NEAR(region.centerY, c.centerY, 1e-3f);
  }
}

TEST(HandRegion, CropTransformSamplesTheRotatedSquare) {
  const HandRegion region{100.0f, 80.0f, 50.0f, kPi / 2};
  const SampleTransform transform = cropTransform(region, 10);
  // The crop's top-left corner and centre, mapped into the frame.
  const FramePoint corner = region.toFrame(0.0f, 0.0f);
  EXPECT_NEAR(transform.originX, corner.x, 1e-4f);
  EXPECT_NEAR(transform.originY, corner.y, 1e-4f);
  const float cx = transform.originX + 5.0f * transform.axisUX + 5.0f * transform.axisVX;
  const float cy = transform.originY + 5.0f * transform.axisUY + 5.0f * transform.axisVY;
  EXPECT_NEAR(cx, 100.0f, 1e-4f);
  EXPECT_NEAR(cy, 80.0f, 1e-4f);
  // Turned a quarter clockwise, the crop's "up" is the frame's "right".
  const FramePoint top = region.toFrame(0.5f, 0.0f);
  EXPECT_NEAR(top.x, 125.0f, 1e-4f);
  EXPECT_NEAR(top.y, 80.0f, 1e-4f);
}

TEST(HandRegion, LandmarkRegionCentresOnTheHand) {
  // An upright hand: the wrist at the bottom, the knuckles above it, the fingertips higher.
  std::array<FramePoint, 21> points{};
  for (int i = 0; i < 21; ++i) {
    points[i] = {300.0f + static_cast<float>(i % 5) * 10.0f, 400.0f - static_cast<float>(i) * 5.0f};
  }
  points[0] = {320.0f, 400.0f};
  points[9] = {320.0f, 355.0f};
  const HandRegion region = regionFromLandmarks(points);
  EXPECT_NEAR(region.rotation, 0.0f, 1e-5f);
  // Bounding box 300..340 × 300..400: centre (320, 350), moved up by a tenth of 100, square 200.
  EXPECT_NEAR(region.centerX, 320.0f, 1e-3f);
  EXPECT_NEAR(region.centerY, 340.0f, 1e-3f);
  EXPECT_NEAR(region.size, 200.0f, 1e-3f);
}

}  // namespace
}  // namespace mistvale
