/*
 * Tests the frost in the screen corners: which points count as a corner, how wipes leave stamps
 * that age and expire, and how the frost is drawn. Scenes come from one seeded factory, so a test
 * can copy the generator's state before a wipe and replay the numbers it draws. Wipes enter
 * through effects(), or through step() when the pointer moves, and the results are read back from
 * frost(), particles() and frameView(). Some tests set a stamp's age or the freeze flag directly,
 * to reach a state without waiting for it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/scene/snow_simulation.h"
#include "snow_simulation_test_access.h"

namespace mistvale {
namespace {

using Access = SnowSimulationTestAccess;

// The seed is fixed, so calls with equal arguments build scenes that draw the same random numbers.
SnowSimulation makeScene(double width = 1440, double height = 900, bool frost = true,
                         double depth = 0.62) {
  SnowSettings settings = quietSettings();
  settings.frostVignetteEnabled = frost;
  settings.accumulationDepth = depth;
  return SnowSimulation(settings, scene_seeds::forDisplay(9), std::nullopt, width, height);
}

struct ZoneCase {
  const char* name;
  double width;
  double height;
  double x;
  double y;
  // Grows the squares outwards, with the limit itself still inside: for a margin of 84, 306 + 84 =
  // 390 is in the zone and 391 is not.
  float margin;
  bool inZone;
};

// On 1440 × 900 the zone side is 0.34 × 900 = 306 points; on 2560 × 1440 it is capped at 310.
constexpr ZoneCase kZoneCases[] = {
    {"top-left corner", 1440, 900, 10, 10, 0, true},
    {"edge of the top-left square", 1440, 900, 306, 306, 0, true},
    {"just outside it", 1440, 900, 307, 100, 0, false},
    {"outside but within the pointer's radius", 1440, 900, 390, 390, 84, true},
    {"beyond the pointer's radius", 1440, 900, 391, 100, 84, false},
    {"bottom-right corner", 1440, 900, 1430, 890, 0, true},
    {"middle of the top edge", 1440, 900, 720, 5, 84, false},
    {"middle of the left edge", 1440, 900, 5, 450, 84, false},
    {"capped side on a large screen", 2560, 1440, 310, 310, 0, true},
    {"beyond the cap", 2560, 1440, 311, 100, 0, false},
};

TEST(CornerFrost, ZonesAreTheFourCornerSquaresGrownByTheMargin) {
  for (const auto& c : kZoneCases) {
    SCOPED_TRACE(c.name);
    const SnowSimulation s = makeScene(c.width, c.height);
    EXPECT_EQ(CornerFrost::isInZone(s.screenSize(), c.x, c.y, c.margin), c.inZone);
  }
}

TEST(CornerFrost, WipeOutsideAZoneOrWithFrostOffDoesNothing) {
  SnowSimulation s = makeScene();
  // The point lies midway along the top edge, 720 points from either side, so a margin of 84 does
  // not bring it into a corner.
  EXPECT_FALSE(s.effects().wipeFrost(720, 5, 84));
  EXPECT_EQ(s.frost().frostWipes().size(), 0u);
  SnowSimulation off = makeScene(1440, 900, false);
  EXPECT_FALSE(off.effects().wipeFrost(10, 10, 84));
  EXPECT_EQ(off.frost().frostWipes().size(), 0u);
  EXPECT_EQ(off.particles().aliveBurstCount(), 0);
}

TEST(CornerFrost, WipeMakesAStampAndTwoIceCrumbs) {
  SnowSimulation s = makeScene();
  // Copied before the wipe. Taken afterwards, the state would already be past the numbers that
  // went into the crumbs.
  FastRNG draws(s.rngState(), 1);
  EXPECT_TRUE(s.effects().wipeFrost(100, 120, 84));
  ASSERT_EQ(s.frost().frostWipes().size(), 1u);
  EXPECT_EQ(s.frost().frostWipes()[0], (FrostWipeStamp{100, 120, 84, 0, 6.5f}));
  ASSERT_EQ(s.particles().aliveBurstCount(), 2);
  for (int i = 0; i < 2; ++i) {
    const BurstParticle& crumb = s.particles().bursts()[static_cast<std::size_t>(i)];
    // These expectations use up the draws one by one, eight per crumb, so their order must match
    // the order in which the wipe fills the fields. Swapping two of them breaks the test.
    EXPECT_FLOAT_EQ(crumb.x, 100 - 14 + 28 * draws.nextFloat());
    EXPECT_FLOAT_EQ(crumb.y, 120 - 14 + 28 * draws.nextFloat());
    EXPECT_FLOAT_EQ(crumb.vx, -28 + 56 * draws.nextFloat());
    EXPECT_FLOAT_EQ(crumb.vy, -24 + 42 * draws.nextFloat());
    EXPECT_FLOAT_EQ(crumb.radius, 2 + 1.6f * draws.nextFloat());
    EXPECT_FLOAT_EQ(crumb.lifetime, 0.28f + 0.27f * draws.nextFloat());
    EXPECT_FLOAT_EQ(crumb.phase, 6.28f * draws.nextFloat());
    EXPECT_FLOAT_EQ(crumb.spin, -3 + 6 * draws.nextFloat());
    EXPECT_EQ(crumb.kind, particle_kind::kIceShard);
    EXPECT_EQ(crumb.color, (Float4{0.86f, 0.95f, 1.0f, 0.65f}));
    EXPECT_EQ(crumb.age, 0.0f);
  }
}

TEST(CornerFrost, AStrokeDragsItsNewestStamp) {
  SnowSimulation s = makeScene();
  ASSERT_TRUE(s.effects().wipeFrost(100, 100, 84));
  // Young enough to be dragged by the next wipe, yet not zero, so that the age of 0 expected below
  // proves a restart.
  Access::frostWipes(s)[0].age = 0.1f;
  // 10 points on: the stamp moves, keeps its radius and starts its life again.
  EXPECT_TRUE(s.effects().wipeFrost(110, 100, 96));
  ASSERT_EQ(s.frost().frostWipes().size(), 1u);
  EXPECT_EQ(s.frost().frostWipes()[0], (FrostWipeStamp{110, 100, 84, 0, 6.5f}));
  EXPECT_EQ(s.particles().aliveBurstCount(), 2);
  // 30 points on: a new stamp and two more crumbs.
  EXPECT_TRUE(s.effects().wipeFrost(140, 100, 84));
  EXPECT_EQ(s.frost().frostWipes().size(), 2u);
  EXPECT_EQ(s.particles().aliveBurstCount(), 4);
  // Close but too old: a new stamp as well.
  Access::frostWipes(s)[1].age = 0.25f;
  // This is only 5 points from the newest stamp, so distance alone would drag it. The age of 0.25
  // s is what forces a new one.
  EXPECT_TRUE(s.effects().wipeFrost(145, 100, 84));
  EXPECT_EQ(s.frost().frostWipes().size(), 3u);
}

TEST(CornerFrost, SeventeenthStampRemovesTheOldest) {
  SnowSimulation s = makeScene();
  for (int i = 0; i < 17; ++i) {
    // Walks along two rows with 30 points between neighbours, far enough that no wipe drags the
    // stamp before it. The largest coordinates are x = 250 and y = 40, still inside the top-left
    // square.
    ASSERT_TRUE(s.effects().wipeFrost(10 + 30.0 * (i % 9), 10 + 30.0 * (i / 9), 84));
  }
  ASSERT_EQ(s.frost().frostWipes().size(), 16u);
  // The stamp of i = 0 at x = 10 is gone, so i = 1 now leads. The last, i = 16, falls in column 7
  // of the second row: x = 220, y = 40.
  EXPECT_EQ(s.frost().frostWipes()[0].x, 40.0f);
  EXPECT_EQ(s.frost().frostWipes()[15].x, 10.0f + 30 * 7);
  EXPECT_EQ(s.frost().frostWipes()[15].y, 40.0f);
}

TEST(CornerFrost, StampsAgeInRealTimeAndExpire) {
  SnowSimulation s = makeScene();
  ASSERT_TRUE(s.effects().wipeFrost(100, 100, 84));
  Access::isTimeFrozen(s) = true;  // freezing does not slow the frost's regrowth
  for (int i = 0; i < 45; ++i)
    s.step({.dt = 0.05f});
  ASSERT_EQ(s.frost().frostWipes().size(), 1u);
  EXPECT_NEAR(s.frost().frostWipes()[0].age, 2.25f, 1e-4f);
  EXPECT_EQ(s.frostWipeUniforms().wipes[0].w, 1.0f);
  for (int i = 0; i < 84; ++i)
    s.step({.dt = 0.05f});
  EXPECT_EQ(s.frost().frostWipes().size(), 1u);  // 6.45 s
  // Two steps carry the age from 6.45 s past the lifetime of 6.5 s. One step would land on the
  // limit itself, where rounding decides.
  s.step({.dt = 0.05f});
  s.step({.dt = 0.05f});
  EXPECT_EQ(s.frost().frostWipes().size(), 0u);
  EXPECT_EQ(s.frostWipeUniforms(), FrostWipeUniforms::zero);
}

struct PointerWipeCase {
  const char* name;
  bool cursorAbsent;
  // Passed as horizontal velocity alone. The limit is exclusive: 18 does not wipe yet, 19 does.
  double speed;
  bool wipes;
};

constexpr PointerWipeCase kPointerWipeCases[] = {
    {"slow pointer", false, 18, false},
    {"moving pointer", false, 19, true},
    {"pointer on another screen", true, 500, false},
};

TEST(CornerFrost, ThePointerWipesWhileMovingOverTheScreen) {
  for (const auto& c : kPointerWipeCases) {
    SCOPED_TRACE(c.name);
    SnowSimulation s = makeScene();
    s.step({.x = 50, .y = 50, .cursorAbsent = c.cursorAbsent, .dt = 1.0f / 60.0f, .vx = c.speed});
    EXPECT_EQ(s.frost().frostWipes().size(), c.wipes ? 1u : 0u);
    if (c.wipes) {
      EXPECT_EQ(s.frost().frostWipes()[0].radius, 84.0f);
    }
  }
}

struct FrostSizeCase {
  const char* name;
  double width;
  double height;
  double depth;
  // The side is 305 × (0.88 + 0.42 × depth), held to the zone's 0.34 share of the screen. At 1440
  // × 900 the formula gives about 347.8, so 0.34 × 900 = 306 applies; at 2560 × 1440 the share is
  // 489.6 and the formula's value stands.
  float side;
};

const FrostSizeCase kFrostSizeCases[] = {
    {"default depth on a short screen", 1440, 900, 0.62, 306},
    {"default depth on a large screen", 2560, 1440, 0.62, 305 * (0.88f + 0.42f * 0.62f)},
    {"no depth", 2560, 1440, 0, 305 * 0.88f},
};

TEST(CornerFrost, VignetteIsFourSquaresFromTheCorners) {
  for (const auto& c : kFrostSizeCases) {
    SCOPED_TRACE(c.name);
    SnowSimulation s = makeScene(c.width, c.height, true, c.depth);
    std::vector<OverlayVertex> out(24);
    // The 24 vertices are four squares of two triangles each, ordered top-left, top-right,
    // bottom-left, bottom-right, hence the offsets 0, 6, 12 and 18 below. In the two squares
    // checked in full, uv (0, 0) lies at the screen's own corner, so the bottom-right one is
    // mirrored both ways.
    OverlayVertexWriter writer(out);
    appendFrostVignette(s.frameView(), writer);
    ASSERT_EQ(writer.count, 24);
    const float f = c.side;
    const auto w = static_cast<float>(c.width);
    const auto h = static_cast<float>(c.height);
    // Top-left: (0,0;0,0), (f,0;1,0), (0,f;0,1) then (f,0;1,0), (f,f;1,1), (0,f;0,1).
    const Float2 topLeft[6][2] = {{{0, 0}, {0, 0}}, {{f, 0}, {1, 0}}, {{0, f}, {0, 1}},
                                  {{f, 0}, {1, 0}}, {{f, f}, {1, 1}}, {{0, f}, {0, 1}}};
    // Bottom-right: (W−f,H−f;1,1), (W,H−f;0,1), (W−f,H;1,0) then (W,H−f;0,1), (W,H;0,0),
    // (W−f,H;1,0).
    const Float2 bottomRight[6][2] = {{{w - f, h - f}, {1, 1}}, {{w, h - f}, {0, 1}},
                                      {{w - f, h}, {1, 0}},     {{w, h - f}, {0, 1}},
                                      {{w, h}, {0, 0}},         {{w - f, h}, {1, 0}}};
    for (int i = 0; i < 6; ++i) {
      EXPECT_NEAR(out[static_cast<std::size_t>(i)].position.x, topLeft[i][0].x, 1e-3f) << i;
      EXPECT_NEAR(out[static_cast<std::size_t>(i)].position.y, topLeft[i][0].y, 1e-3f) << i;
      EXPECT_EQ(out[static_cast<std::size_t>(i)].uv, topLeft[i][1]) << i;
      const OverlayVertex& v = out[static_cast<std::size_t>(18 + i)];
      EXPECT_NEAR(v.position.x, bottomRight[i][0].x, 1e-3f) << i;
      EXPECT_NEAR(v.position.y, bottomRight[i][0].y, 1e-3f) << i;
      EXPECT_EQ(v.uv, bottomRight[i][1]) << i;
    }
    // Top-right and bottom-left start at the inner side of their squares.
    EXPECT_NEAR(out[6].position.x, w - f, 1e-3f);
    EXPECT_EQ(out[6].uv, (Float2{1, 0}));
    EXPECT_NEAR(out[12].position.y, h - f, 1e-3f);
    EXPECT_EQ(out[12].uv, (Float2{0, 1}));
    for (const OverlayVertex& v : out) {
      EXPECT_EQ(v.params.x, 3.0f);
      EXPECT_EQ(v.color.x, 0.86f);
      // 0.56 × (0.9 + 0.1 × sin(0) at the start).
      EXPECT_FLOAT_EQ(v.color.w, 0.56f * 0.9f);
    }
  }
}

TEST(CornerFrost, VignetteSkipsSquaresThatDoNotFit) {
  SnowSimulation s = makeScene();
  std::vector<OverlayVertex> out(24);
  // Two squares take 12 of the 14 places and a third would need 18, so it is left out whole
  // instead of being cut after two vertices.
  OverlayVertexWriter writer(out.data(), 14);
  appendFrostVignette(s.frameView(), writer);
  EXPECT_EQ(writer.count, 12);
}

}  // namespace
}  // namespace mistvale
