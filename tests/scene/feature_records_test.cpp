/*
 * Checks the small scene records and the Christmas tree's placement against numbers worked out
 * from their formulas. Most tests build a value, ask for a derived position, angle or hit, and
 * compare it on both sides of a limit. Coordinates grow downwards, so the top of a shape has the
 * smaller y. The tree tests run placement on its own first and then rely on it to test the hit
 * area of a whole system.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

#include "core/scene/christmas_tree_system.h"
#include "core/scene/desktop_snowman.h"
#include "core/scene/parachute_gift.h"
#include "core/scene/reindeer_gallop_pose.h"
#include "core/scene/string_lights_system.h"

namespace mistvale {
namespace {

// The span of 980 points splits into four swags of 245, so boundaries lie at 10, 255, 500 and so
// on, with the lowest points half-way between them. The wire hangs 9.5 below 27 there.
TEST(StringLightSpan, WireSagsInEachSwagAndRestsAtTheBoundaries) {
  const StringLightSpan span(10, 990, 27, 9.5f, 4);
  EXPECT_FLOAT_EQ(span.length(), 980);
  EXPECT_FLOAT_EQ(span.wireY(10), 27);
  EXPECT_FLOAT_EQ(span.wireY(990), 27);
  EXPECT_FLOAT_EQ(span.wireY(10 + 245), 27) << "a swag boundary";
  EXPECT_FLOAT_EQ(span.wireY(10 + 122.5f), 27 + 9.5f) << "the middle of the first swag";
  EXPECT_FLOAT_EQ(span.wireY(-100), 27) << "clamped to the start";
  EXPECT_FLOAT_EQ(span.tilt(10 + 122.5f), 0) << "flat at the bottom of a swag";
  EXPECT_GT(span.tilt(60), 0) << "the wire falls (y grows) towards the middle";
  // 200 is 190 points into the first swag, past its middle at 122.5, so the wire is rising again.
  EXPECT_LT(span.tilt(200), 0);
}

TEST(StringLightSpan, SwagCountIsAtLeastOneAndReversedSpansHaveNoLength) {
  EXPECT_EQ(StringLightSpan(0, 100, 20, 5, 0).swagCount, 1);
  EXPECT_EQ(StringLightSpan(0, 100, 20, 5, -3).swagCount, 1);
  // The end lies before the start. The length stops at 0 instead of going negative, and the wire
  // height must still be a usable number, not the result of dividing by that zero.
  const StringLightSpan reversed(100, 50, 20, 5, 2);
  EXPECT_EQ(reversed.length(), 0);
  EXPECT_FLOAT_EQ(reversed.wireY(100), 20);
}

TEST(StringLightsSystem, BulbTablesPerStyle) {
  struct Case {
    LightBulbStyle style;
    float spacing, drop;
  };
  const Case cases[] = {{LightBulbStyle::warmFilament, 46, 10.2f},
                        {LightBulbStyle::hearthVintage, 44, 9.8f},
                        {LightBulbStyle::microFairy, 24, 3.8f},
                        {LightBulbStyle::nordicFrost, 44, 9.5f}};
  for (const Case& c : cases) {
    EXPECT_EQ(StringLightsSystem::bulbSpacing(c.style), c.spacing);
    EXPECT_EQ(StringLightsSystem::bulbDrop(c.style), c.drop);
  }
}

TEST(DesktopSnowman, ContainsItsBandAboveTheBase) {
  DesktopSnowman snowman;
  snowman.baseX = 100;
  snowman.baseY = 500;
  // Half the width is 33.6 points, so the band runs from 66.4 to 133.6. The probes stay a little
  // away from the limit, since it is not exact in float.
  const float reach = 30 * 1.12f;
  EXPECT_TRUE(snowman.contains(100 + reach - 0.01f, 500));
  EXPECT_FALSE(snowman.contains(100 + reach + 0.1f, 500));
  EXPECT_TRUE(snowman.contains(100, 506));
  EXPECT_FALSE(snowman.contains(100, 506.1f));
  // The top edge is 107.52 points above the base, at y 392.48, while the band reaches 6 points
  // below the base.
  EXPECT_TRUE(snowman.contains(100, 500 - 96 * 1.12f + 0.01f));
  EXPECT_FALSE(snowman.contains(100, 500 - 96 * 1.12f - 0.1f));
}

TEST(DesktopSnowman, PopFactorStartsSmallOvershootsAndSettles) {
  DesktopSnowman snowman;
  snowman.spawnProgress = 0;
  EXPECT_FLOAT_EQ(snowman.popFactor(), 0.1f) << "1 − 1 × cos 0 = 0, raised to 0.1";
  snowman.spawnProgress = 0.5f;
  // cos(1.1π) is about −0.951, so the factor is about 1.119: larger than the final size, which is
  // the overshoot.
  const float expected = 1 - 0.125f * std::cos(1.1f * std::numbers::pi_v<float>);
  EXPECT_NEAR(snowman.popFactor(), expected, 1e-5f);
  EXPECT_GT(snowman.popFactor(), 1.1f);
  snowman.spawnProgress = 1;
  EXPECT_EQ(snowman.popFactor(), 1);
  // Progress past 1 holds the final size; the cosine must not carry on swinging.
  snowman.spawnProgress = 3;
  EXPECT_EQ(snowman.popFactor(), 1);
}

TEST(ParachuteGift, ContainsASquareEnlargedByTheMargin) {
  ParachuteGift gift;
  gift.x = 50;
  gift.y = 60;
  gift.halfSize = 12;
  // Half size 12 plus margin 8 reaches 20 points each way, and the limit itself counts as inside.
  // This point is a corner, on two limits at once.
  EXPECT_TRUE(gift.contains(50 + 20, 60 - 20, 8));
  EXPECT_FALSE(gift.contains(50 + 20.1f, 60, 8));
  EXPECT_FALSE(gift.contains(50, 60 + 20.1f, 8));
  // The corner is about 17 points from the centre, so a circle of radius 12 would miss it.
  EXPECT_TRUE(gift.contains(50 + 12, 60 + 12, 0)) << "a square, not a circle";
}

TEST(GiftPalette, RawValuesAndColours) {
  struct Case {
    GiftPalette palette;
    std::uint8_t raw;
    Float4 box, ribbon;
  };
  const Case cases[] = {
      {GiftPalette::crimsonGold, 0, {0.88f, 0.15f, 0.22f, 0.98f}, {1.0f, 0.84f, 0.34f, 0.98f}},
      {GiftPalette::emeraldGold, 1, {0.12f, 0.66f, 0.36f, 0.98f}, {1.0f, 0.82f, 0.32f, 0.98f}},
      {GiftPalette::royalSilver, 2, {0.18f, 0.44f, 0.88f, 0.98f}, {0.94f, 0.97f, 1.0f, 0.98f}},
  };
  const auto all = allCases<GiftPalette>();
  // Stops the test on a size mismatch, because the loop indexes both lists with the same i.
  ASSERT_EQ(all.size(), std::size(cases));
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i], cases[i].palette);
    EXPECT_EQ(rawValue(cases[i].palette), cases[i].raw);
    EXPECT_EQ(giftPaletteFromRawValue(cases[i].raw), cases[i].palette);
    EXPECT_EQ(boxColor(cases[i].palette), cases[i].box);
    EXPECT_EQ(ribbonColor(cases[i].palette), cases[i].ribbon);
  }
  // 3 is the first value past the last palette and 255 the largest a byte can hold; both give no
  // palette instead of an invalid one.
  EXPECT_EQ(giftPaletteFromRawValue(3), std::nullopt);
  EXPECT_EQ(giftPaletteFromRawValue(255), std::nullopt);
}

TEST(ReindeerGallopPose, HindLegsRunHalfAStrideBehind) {
  // At phase 0 for the lead reindeer: p = 0, q = π.
  const ReindeerGallopPose lead(0, 0);
  EXPECT_NEAR(lead.bodyOffsetY, 0, 1e-6f);
  EXPECT_NEAR(lead.bodyPitch, -0.16f, 1e-6f);
  EXPECT_NEAR(lead.neckPitch, 0.14f * std::cos(-0.35f), 1e-6f);
  EXPECT_NEAR(lead.frontNearShoulder, -0.1f, 1e-6f);
  EXPECT_NEAR(lead.frontNearKnee, 0.22f, 1e-6f) << "cos 0.25 > 0: knee straight";
  EXPECT_NEAR(lead.hindNearHip, 0.12f, 1e-5f) << "sin π = 0";
  // The hock bends when its cosine is positive, the reverse of the knee, so here it keeps its
  // resting angle.
  EXPECT_NEAR(lead.hindNearHock, -0.18f, 1e-5f) << "cos(π − 0.2) < 0";

  // A phase at which the near front leg swings back bends its knee.
  const float phase = std::numbers::pi_v<float>;
  const ReindeerGallopPose back(0, phase);
  // cos(π + 0.25) is about −0.969, so the knee bends from 0.22 to about 1.363.
  EXPECT_NEAR(back.frontNearKnee, 0.22f - 1.18f * std::cos(phase + 0.25f), 1e-5f);
  // The hind phase is now 2π. cos(2π − 0.2) is about 0.98, which bends the hock to about −1.082.
  EXPECT_NEAR(back.hindNearHock, -0.18f - 0.92f * std::cos(phase + 3.1415925f - 0.2f), 1e-5f);

  // Each reindeer is 1.52 radians out of step with the one ahead.
  EXPECT_EQ(ReindeerGallopPose(1, 0.3f), ReindeerGallopPose(0, 0.3f + 1.52f));
}

// The rectangle is built from the same edges as the ledge, so the two agree; the Dock is 70 points
// high.
DockLedge bottomDock(double minX, double maxX, double topY) {
  return DockLedge(1, DockPlacement::bottom, minX, maxX, topY, Rect{minX, topY, maxX - minX, 70});
}

TEST(ChristmasTreeSystem, PlacementBesideTheDock) {
  // A 1440 × 900 screen: d = min(max(0.205 × 900, 148), 192) = 184.5, m = 66.42.
  const float d = 184.5f;
  const float m = 0.36f * d;
  struct Case {
    const char* name;
    std::optional<DockLedge> dock;
    ChristmasTreeSystem::Placement expected;
  };
  // Beside a bottom Dock the tree stands at min(1182.42, 1355.58) = 1182.42, just right of the
  // Dock. When the Dock leaves no room, the tree stands on it, one point above its top and shrunk
  // to 82 %: max(262.46, 1337.54) = 1337.54.
  const Case cases[] = {
      {"no Dock", std::nullopt, {1440 - m - 26, 892, d, m}},
      {"Dock on the left",
       DockLedge(1, DockPlacement::left, 0, 80, 0, {}),
       {1440 - m - 24, 892, d, m}},
      {"Dock on the right",
       DockLedge(1, DockPlacement::right, 1360, 1440, 0, {}),
       {1360 - m - 18, 892, d, m}},
      {"room beside a bottom Dock",
       bottomDock(300, 1100, 830),
       {std::min(1100 + m + 16, 1440 - m - 18), 894, d, m}},
      {"Dock reaching the right edge",
       bottomDock(200, 1400, 830),
       {std::max(200 + 0.82f * m + 8, 1400 - 0.82f * m - 8), 829, 0.82f * d, 0.82f * m}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = ChristmasTreeSystem::placement(1440, 900, c.dock);
    EXPECT_NEAR(p.baseX, c.expected.baseX, 1e-3f);
    EXPECT_NEAR(p.baseY, c.expected.baseY, 1e-3f);
    EXPECT_NEAR(p.height, c.expected.height, 1e-3f);
    EXPECT_NEAR(p.maxHalfWidth, c.expected.maxHalfWidth, 1e-3f);
  }
}

TEST(ChristmasTreeSystem, PlacementSqueezedBesideTheDock) {
  const float d = 184.5f;
  const float m = 0.36f * d;
  // 100 points to the right of the Dock: room a = 45, k = max(45 / m, 0.58).
  const auto p = ChristmasTreeSystem::placement(1440, 900, bottomDock(300, 1340, 830));
  // 45 / 66.42 is about 0.678, above the floor of 0.58, so the tree shrinks until its half width
  // is 45 and its height 125. It stands at 1390, the middle of the free strip from 1340 to 1440.
  const float k = std::max(45 / m, 0.58f);
  EXPECT_NEAR(p.baseX, 1390, 1e-3f);
  EXPECT_NEAR(p.baseY, 894, 1e-3f);
  EXPECT_NEAR(p.height, d * k, 1e-3f);
  EXPECT_NEAR(p.maxHalfWidth, std::min(m * k, 45.0f), 1e-3f);
  // A tiny screen is treated as 320 points: d = 148.
  const auto small = ChristmasTreeSystem::placement(100, 100, std::nullopt);
  // 0.205 × 320 = 65.6 is raised to the minimum height of 148, and the base sits 8 points above
  // 320.
  EXPECT_FLOAT_EQ(small.height, 148);
  EXPECT_FLOAT_EQ(small.baseY, 312);
}

TEST(ChristmasTreeSystem, ContainsNarrowsTowardsTheTop) {
  const ChristmasTreeSystem tree(0, 1440, 900);
  const auto& p = tree.currentPlacement();
  EXPECT_EQ(p, ChristmasTreeSystem::placement(1440, 900, std::nullopt));
  // The hit area reaches 14 points above the tip and 4 below the base: from y 693.5 to 896 on this
  // screen.
  const double top = p.baseY - p.height - 14;
  EXPECT_TRUE(tree.contains(p.baseX, p.baseY + 4));
  EXPECT_FALSE(tree.contains(p.baseX, p.baseY + 4.1));
  EXPECT_TRUE(tree.contains(p.baseX, top));
  EXPECT_FALSE(tree.contains(p.baseX, top - 0.1));
  // At the top the reach is 0.24 × maxHalfWidth + 10; near the ground 1.08 × maxHalfWidth + 10.
  EXPECT_TRUE(tree.contains(p.baseX + 0.24 * p.maxHalfWidth + 9.9, top));
  // With a half width of 66.42 the reach is about 25.9 points here and about 81.7 near the ground.
  EXPECT_FALSE(tree.contains(p.baseX + 0.24 * p.maxHalfWidth + 10.1, top));
  EXPECT_TRUE(tree.contains(p.baseX - 1.08 * p.maxHalfWidth - 9.9, p.baseY));
}

TEST(ChristmasTreeSystem, BranchSnowDepthIsClamped) {
  ChristmasTreeSystem tree(5, 1440, 900);
  EXPECT_FLOAT_EQ(tree.branchSnowDepth(), 0.22f);
  tree.setBranchSnowDepth(3);
  EXPECT_EQ(tree.branchSnowDepth(), 1);
  tree.setBranchSnowDepth(-1);
  EXPECT_EQ(tree.branchSnowDepth(), 0);
  // NaN compares false with everything, so a plain pair of comparisons could let it through; it
  // has to end up as 0.
  tree.setBranchSnowDepth(NAN);
  EXPECT_EQ(tree.branchSnowDepth(), 0);
}

}  // namespace
}  // namespace mistvale
