/*
 * Checks a decorative tree that stands beside or on the Dock, gathers snow, sways, sheds particles
 * when shaken and writes its own triangles. The placement feeds the hit area, the particle
 * positions and the geometry, so most tests read currentPlacement first and state their
 * expectations relative to it. Calls to update, shake and dropAllSnow hand back particle specs,
 * which gather appends to a vector; tests then look at the vector and at the tree's snow, sway and
 * flare. Expected numbers are mostly worked out by hand from the formulas, so changing a constant
 * in the tree means working them out again here.
 */
#include "core/scene/christmas_tree_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "allocation_counter/allocation_counter.h"
#include "core/scene/fast_rng.h"
#include "core/scene/overlay_vertex.h"
#include "gather_bursts.h"

namespace mistvale {
namespace {

using Placement = ChristmasTreeSystem::Placement;

constexpr std::uint64_t kSeed = 0xFEEDULL;

DockLedge dock(DockPlacement placement, double minX, double maxX, double topY) {
  // The rectangle reaches from the ledge down to y = 900, so this helper suits only the
  // 900-point-high screens used here.
  return DockLedge(1, placement, minX, maxX, topY, {minX, topY, maxX - minX, 900 - topY});
}

void expectPlacement(const Placement& actual, const Placement& expected) {
  // The tables give rounded decimals, so the comparison allows 0.002 points either way.
  EXPECT_NEAR(actual.baseX, expected.baseX, 2e-3f);
  EXPECT_NEAR(actual.baseY, expected.baseY, 2e-3f);
  EXPECT_NEAR(actual.height, expected.height, 2e-3f);
  EXPECT_NEAR(actual.maxHalfWidth, expected.maxHalfWidth, 2e-3f);
}

// --- Placement -------------------------------------------------------------------------------

DockLedge bottomDock(double minX, double maxX, double topY = 830) {
  return dock(DockPlacement::bottom, minX, maxX, topY);
}

// For 1440 × 900 the height is 0.205 × 900 = 184.5 and the half width 0.36 × 184.5 = 66.42, so the
// centre lies at 1440 - 26 - 66.42 = 1347.58 and the base at 892. For 200 × 100 both sides count
// as 320: 0.205 × 320 = 65.6 rises to the floor of 148, and the centre is 320 - 26 - 53.28 =
// 240.72.
TEST(ChristmasTreeSystem, PlacementWithoutADockPerScreenSize) {
  struct Case {
    const char* name;
    double width;
    double height;
    Placement expected;
  };
  // The natural tree is 0.205 of the screen's height, 148 to 192 points, and 0.36 of that
  // in half width; it stands 26 points in from the right edge, 8 up from the bottom.
  const std::vector<Case> cases = {
      {"1440 × 900", 1440, 900, {1347.58f, 892, 184.5f, 66.42f}},
      {"screen below 320 points counts as 320", 200, 100, {240.72f, 312, 148, 53.28f}},
      {"short screen keeps the 148-point floor", 1000, 600, {920.72f, 592, 148, 53.28f}},
      {"tall screen keeps the 192-point ceiling", 2560, 1440, {2464.88f, 1432, 192, 69.12f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectPlacement(ChristmasTreeSystem::placement(c.width, c.height, std::nullopt), c.expected);
  }
}

// With 200 points free, the tree starts 16 past the Dock: 1240 + 16 + 66.42 = 1322.42. With 160
// that would come too near the edge, so it stops 18 short of it. With 100 the half width shrinks
// to (100 - 10) / 2 = 45 and the height to 45 / 0.36 = 125. With 80 the height stops at 0.58 ×
// 184.5 = 107.01 while the half width goes on down to 35.
TEST(ChristmasTreeSystem, PlacementBesideTheDockForEachFreeSpaceCase) {
  struct Case {
    const char* name;
    DockLedge dock;
    Placement expected;
  };
  // On a 1440 × 900 screen, where the natural tree is 184.5 points high and 66.42 in half
  // width.
  const std::vector<Case> cases = {
      {"Dock on the left", dock(DockPlacement::left, 0, 70, 0), {1349.58f, 892, 184.5f, 66.42f}},
      {"Dock on the right",
       dock(DockPlacement::right, 1380, 1440, 0),
       {1295.58f, 892, 184.5f, 66.42f}},
      {"Dock on the right of a crowded screen",
       dock(DockPlacement::right, 50, 1440, 0),
       {90.42f, 892, 184.5f, 66.42f}},
      {"200 points free", bottomDock(300, 1240), {1322.42f, 894, 184.5f, 66.42f}},
      {"160 points free: kept off the edge",
       bottomDock(300, 1280),
       {1355.58f, 894, 184.5f, 66.42f}},
      {"100 points free: squeezed", bottomDock(300, 1340), {1390, 894, 125.0f, 45}},
      {"80 points free: narrower than its proportions",
       bottomDock(300, 1360),
       {1400, 894, 107.01f, 35}},
      {"76 points free: still beside it", bottomDock(300, 1364), {1402, 894, 107.01f, 33}},
      {"75 points free: on the Dock", bottomDock(300, 1365), {1302.5356f, 829, 151.29f, 54.4644f}},
      {"Dock reaching the right edge",
       bottomDock(1300, 1440),
       {1377.5356f, 829, 151.29f, 54.4644f}},
      {"full-width bottom panel", bottomDock(0, 1440, 860), {1377.5356f, 859, 151.29f, 54.4644f}},
      {"short Dock: 8 points in from its left end",
       bottomDock(1400, 1440),
       {1462.4644f, 829, 151.29f, 54.4644f}},
      {"very high Dock: never above 48 points from the top",
       bottomDock(300, 1440, 100),
       {1377.5356f, 199.29f, 151.29f, 54.4644f}},
  };
  // From 75 free points down, the tree stands on the Dock at 0.82 of its size: 151.29 high, its
  // base one point below the top edge taken upwards, 830 - 1 = 829. It keeps 8 points in from the
  // Dock's right end, 1365 - 8 - 54.4644 = 1302.5356. For the very high Dock the base is held at
  // 48 + 151.29 = 199.29, so that the top stays on the screen.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectPlacement(ChristmasTreeSystem::placement(1440, 900, c.dock), c.expected);
  }
}

TEST(ChristmasTreeSystem, StartsInTheCornerAndMovesWithUpdatePlacement) {
  ChristmasTreeSystem tree(kSeed, 1440, 900);
  expectPlacement(tree.currentPlacement(), {1347.58f, 892, 184.5f, 66.42f});
  // A new tree already carries some snow, so tests that need bare branches set the depth to 0
  // themselves.
  EXPECT_EQ(tree.branchSnowDepth(), 0.22f);
  EXPECT_EQ(tree.rustleAngle(), 0);
  EXPECT_EQ(tree.rustleVelocity(), 0);
  EXPECT_EQ(tree.starFlare(), 0);

  const DockLedge bottom = dock(DockPlacement::bottom, 300, 1240, 830);
  tree.updatePlacement(1440, 900, bottom);
  // Exact equality is right here: updatePlacement must store what the static function returns for
  // the same arguments.
  EXPECT_EQ(tree.currentPlacement(), ChristmasTreeSystem::placement(1440, 900, bottom));
}

TEST(ChristmasTreeSystem, SettingTheBranchSnowClampsIt) {
  ChristmasTreeSystem tree(kSeed, 1440, 900);
  // NaN has to end as 0. Stored as it is, it would spread into each later sum and comparison with
  // the depth.
  const std::vector<std::pair<float, float>> cases = {{0.5f, 0.5f}, {1.5f, 1}, {-1, 0}, {NAN, 0}};
  for (const auto& [given, stored] : cases) {
    tree.setBranchSnowDepth(given);
    EXPECT_EQ(tree.branchSnowDepth(), stored);
  }
}

// --- Hit test --------------------------------------------------------------------------------

TEST(ChristmasTreeSystem, ContainsFollowsTheTreesOutline) {
  const ChristmasTreeSystem tree(kSeed, 1440, 900);
  const Placement p = tree.currentPlacement();
  // The hit area reaches 14 points above the tree's height, which takes in the star drawn above
  // the tip.
  const double top = static_cast<double>(p.baseY) - p.height - 14;
  // At the ground line the outline is 1.08 of the half width plus 10 points wide; at the top
  // of the hit area 0.24 of it plus 10.
  const double groundHalf = 1.08 * p.maxHalfWidth + 10;
  const double topHalf = 0.24 * p.maxHalfWidth + 10;
  struct Case {
    const char* name;
    double x;
    double y;
    bool inside;
  };
  const std::vector<Case> cases = {
      {"trunk", p.baseX, p.baseY, true},
      {"4 points below the ground line", p.baseX, p.baseY + 4, true},
      {"further below", p.baseX, p.baseY + 4.01, false},
      {"top of the hit area", p.baseX, top, true},
      {"above it", p.baseX, top - 0.01, false},
      {"edge at the ground", p.baseX + groundHalf - 0.01, p.baseY, true},
      {"past the edge at the ground", p.baseX + groundHalf + 0.01, p.baseY, false},
      {"left edge at the top", p.baseX - topHalf + 0.01, top, true},
      {"past the left edge at the top", p.baseX - topHalf - 0.01, top, false},
      {"middle height", p.baseX + 0.5 * p.maxHalfWidth, p.baseY - 0.5 * p.height, true},
      {"far away", 100, 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tree.contains(c.x, c.y), c.inside);
  }
}

// --- Per frame -------------------------------------------------------------------------------

TEST(ChristmasTreeSystem, BranchSnowGrowsWithTheDensity) {
  struct Case {
    float density;
    float ratePerSecond;
  };
  // The rate is 0.016 + 0.022 × density, with the density held between 0 and 1: 0.5 gives 0.027,
  // while 3 gives the same 0.038 as 1.
  const std::vector<Case> cases = {{0, 0.016f},       {-1, 0.016f}, {0.5f, 0.027f},
                                   {0.99f, 0.03778f}, {1, 0.038f},  {3, 0.038f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.density);
    ChristmasTreeSystem tree(kSeed, 1440, 900);
    tree.setBranchSnowDepth(0);
    std::vector<BurstEmitSpec> bursts;
    gather(tree.update({.dt = 1, .density = c.density}), bursts);
    EXPECT_NEAR(tree.branchSnowDepth(), c.ratePerSecond, 1e-6f);
    // Even the slowest rate fills the branches in 1 / 0.016 = 62.5 s, so a hundred more one-second
    // steps must end at exactly 1 and stay there.
    for (int i = 0; i < 100; ++i)
      gather(tree.update({.dt = 1, .density = c.density}), bursts);
    EXPECT_EQ(tree.branchSnowDepth(), 1);
    EXPECT_TRUE(bursts.empty());
  }
}

TEST(ChristmasTreeSystem, DisabledUpdateChangesNothing) {
  ChristmasTreeSystem tree(kSeed, 1440, 900);
  std::vector<BurstEmitSpec> bursts;
  const Placement p = tree.currentPlacement();
  // Every input here would have an effect on an enabled tree: a second of snowfall, a strong wind
  // and a pointer on the tree moving at 900, well above the brushing threshold. No change can
  // therefore be put down to idle input.
  gather(tree.update({.enabled = false,
                      .pointerX = p.baseX,
                      .pointerY = p.baseY - 20,
                      .pointerAbsent = false,
                      .dt = 1,
                      .density = 1,
                      .wind = 500,
                      .pointerVX = 900}),
         bursts);
  EXPECT_EQ(tree.branchSnowDepth(), 0.22f);
  EXPECT_EQ(tree.rustleAngle(), 0);
  EXPECT_TRUE(bursts.empty());
}

TEST(ChristmasTreeSystem, TheWindLeansTheTreeToARestAngle) {
  struct Case {
    float wind;
    float rest;
  };
  // The rest angle is 0.00018 × wind, held within 0.08 either way: 200 gives 0.036, and 1000 would
  // give 0.18 but stops at 0.08.
  const std::vector<Case> cases = {
      {0, 0}, {200, 0.036f}, {-300, -0.054f}, {1000, 0.08f}, {-5000, -0.08f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wind);
    ChristmasTreeSystem tree(kSeed, 1440, 900);
    std::vector<BurstEmitSpec> bursts;
    // These steps add up to 19.2 s, long enough for the damping to wear the swing away, so that
    // what remains is the rest angle.
    for (int i = 0; i < 1200; ++i)
      gather(tree.update({.dt = 0.016f, .density = 0.5f, .wind = c.wind}), bursts);
    EXPECT_NEAR(tree.rustleAngle(), c.rest, 1e-4f);
    EXPECT_NEAR(tree.rustleVelocity(), 0, 1e-4f);
  }
}

TEST(ChristmasTreeSystem, OneSpringStepFollowsTheDampedSpring) {
  ChristmasTreeSystem tree(kSeed, 1440, 900);
  std::vector<BurstEmitSpec> bursts;
  gather(tree.shake(1, 1), bursts);
  const float v0 = tree.rustleVelocity();
  const float dt = 0.02f;
  gather(tree.update({.dt = dt, .density = 0.5f}), bursts);
  // The angle is still 0 in this first step, so only damping acts: 1.45 - 6.2 × 1.45 × 0.02 =
  // 1.2702. The angle then moves by the new velocity, not the old one, to about 0.0254; swapping
  // the two updates would break the second check.
  const float v1 = v0 + (-6.2f * v0 - 74 * 0) * dt;
  EXPECT_FLOAT_EQ(tree.rustleVelocity(), v1);
  EXPECT_FLOAT_EQ(tree.rustleAngle(), v1 * dt);
}

TEST(ChristmasTreeSystem, TheSwayNeverExceedsItsLimitHoweverManyShakes) {
  ChristmasTreeSystem tree(kSeed, 1440, 900);
  std::vector<BurstEmitSpec> bursts;
  for (int i = 0; i < 300; ++i) {
    // Pushes 150 times to the right and then 150 times to the left, so both ends of the limit come
    // under load.
    gather(tree.shake(i < 150 ? 1 : -1, 2), bursts);
    gather(tree.update({.dt = 0.05f, .density = 0.5f}), bursts);
    EXPECT_LE(std::fabs(tree.rustleAngle()), 0.24f);
  }
}

TEST(ChristmasTreeSystem, TheStarFlareFadesAfterAShake) {
  ChristmasTreeSystem tree(kSeed, 1440, 900);
  std::vector<BurstEmitSpec> bursts;
  gather(tree.shake(1, 1), bursts);
  EXPECT_FLOAT_EQ(tree.starFlare(), 1.3f);
  // The flare fades by 1.25 per second: 1.3 - 0.4 × 1.25 = 0.8. The further second would take off
  // more than is left, so it has to stop at 0.
  gather(tree.update({.dt = 0.4f, .density = 0.5f}), bursts);
  EXPECT_FLOAT_EQ(tree.starFlare(), 0.8f);
  gather(tree.update({.dt = 1, .density = 0.5f}), bursts);
  EXPECT_EQ(tree.starFlare(), 0);
}

// One pointer movement and the shake it should cause. The strength is the speed divided by 420,
// held between 0.55 and 1.5: 115 gives 0.27 and is raised to 0.55, 500 gives about 1.19, and 2000
// gives 4.76 and is cut to 1.5.
struct BrushCase {
  const char* name;
  double vx;
  double vy;
  bool absent;
  bool onTree;
  float expectedStrength;  // 0 when no shake happens.
};

TEST(ChristmasTreeSystem, BrushingShakesAboveTheThresholdSpeed) {
  const std::vector<BrushCase> cases = {
      {"114 points per second", 114, 0, false, true, 0},
      {"115 points per second, weakest shake", 115, 0, false, true, 0.55f},
      {"500 points per second", 500, 0, false, true, 500.0f / 420},
      {"diagonal 300, 400", -300, 400, false, true, 500.0f / 420},
      {"very fast, strongest shake", 2000, 0, false, true, 1.5f},
      {"pointer off the screen", 500, 0, true, true, 0},
      {"pointer beside the tree", 500, 0, false, false, 0},
  };
  for (const BrushCase& c : cases) {
    SCOPED_TRACE(c.name);
    ChristmasTreeSystem tree(kSeed, 1440, 900);
    const Placement p = tree.currentPlacement();
    // An x of 200 lies far to the left of the tree, which stands near the right edge.
    const double x = c.onTree ? p.baseX : 200;
    const double y = p.baseY - 0.4 * p.height;
    std::vector<BurstEmitSpec> bursts;
    gather(tree.update({.pointerX = x,
                        .pointerY = y,
                        .pointerAbsent = c.absent,
                        .dt = 0.016f,
                        .density = 0.5f,
                        .pointerVX = c.vx,
                        .pointerVY = c.vy}),
           bursts);
    if (c.expectedStrength == 0) {
      EXPECT_TRUE(bursts.empty());
      EXPECT_EQ(tree.rustleVelocity(), 0);
      continue;
    }
    // Only the horizontal part sets the direction, while the vertical part still counts towards
    // the speed: (-300, 400) pushes left with the strength of 500.
    const float dir = c.vx >= 0 ? 1 : -1;
    // The full kick is still there when update returns, so the spring must step before the brush
    // is handled. In the other order, damping over 0.016 s would already have taken about a tenth
    // of it.
    EXPECT_NEAR(tree.rustleVelocity(), 1.45f * dir * c.expectedStrength, 1e-5f);
    EXPECT_GE(bursts.size(), 10u);
  }
}

TEST(ChristmasTreeSystem, ASecondBrushWithinTheIntervalDoesNothing) {
  ChristmasTreeSystem tree(kSeed, 1440, 900);
  const Placement p = tree.currentPlacement();
  const double y = p.baseY - 0.4 * p.height;
  std::vector<BurstEmitSpec> bursts;
  // A fast pointer across the middle of the tree at scene time `time`.
  const auto brushAt = [&](float time) {
    // The vector is not cleared between calls, so a larger size means that this call shed
    // particles.
    gather(tree.update({.pointerX = p.baseX,
                        .pointerY = y,
                        .pointerAbsent = false,
                        .dt = 0.016f,
                        .density = 0.5f,
                        .pointerVX = 500,
                        .time = time}),
           bursts);
  };
  brushAt(5);
  const std::size_t first = bursts.size();
  ASSERT_GT(first, 0u);
  // The pause between brushes is measured from the last shake in scene time: 0.47 s later is still
  // too soon, and 0.48 s is enough.
  brushAt(5.47f);
  EXPECT_EQ(bursts.size(), first);
  brushAt(5.48f);
  EXPECT_GT(bursts.size(), first);
}

// --- Shaking and dropping snow ----------------------------------------------------------------

struct ShakeCase {
  const char* name;
  float depth;
  float strength;
  int particles;
  float depthAfter;
  float flare;
};

TEST(ChristmasTreeSystem, ShakeParticleCountsAndSnowShed) {
  const std::vector<ShakeCase> cases = {
      {"bare tree, weakest shake", 0, 0.35f, 10, 0, 1.0075f},
      {"full tree, strongest shake", 1, 2, 78, 0.72f, 1.5f},
      {"full tree, click", 1, 1.15f, 32, 0.839f, 1.3675f},
      {"full tree, shake of 1", 1, 1, 26, 0.86f, 1.3f},
      {"thin snow sheds what there is", 0.05f, 1, 18, 0, 1.3f},
      {"strength above 2 counts as 2", 1, 9, 78, 0.72f, 1.5f},
      {"strength below 0.35 counts as 0.35", 1, 0.1f, 10, 0.951f, 1.0075f},
  };
  for (const ShakeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ChristmasTreeSystem tree(kSeed, 1440, 900);
    tree.setBranchSnowDepth(c.depth);
    std::vector<BurstEmitSpec> bursts;
    gather(tree.shake(1, c.strength), bursts);
    EXPECT_EQ(static_cast<int>(bursts.size()), c.particles);
    EXPECT_NEAR(tree.branchSnowDepth(), c.depthAfter, 1e-5f);
    EXPECT_NEAR(tree.starFlare(), c.flare, 1e-5f);
  }
}

TEST(ChristmasTreeSystem, ShakeDirectionFollowsTheSignAndDefaultsToTheRight) {
  struct Case {
    float direction;
    float sign;
  };
  // The push goes left only for values below -0.01; -0.01 itself still goes right. NaN fails that
  // comparison too and so counts as right, which keeps it out of the velocity.
  const std::vector<Case> cases = {{1, 1},      {-0.5f, -1},   {0.005f, 1},
                                   {-0.01f, 1}, {-0.011f, -1}, {NAN, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.direction);
    ChristmasTreeSystem tree(kSeed, 1440, 900);
    std::vector<BurstEmitSpec> bursts;
    gather(tree.shake(c.direction, 1), bursts);
    EXPECT_FLOAT_EQ(tree.rustleVelocity(), 1.45f * c.sign);
  }
}

TEST(ChristmasTreeSystem, BranchSnowParticlesFollowTheirDrawsAndEverySixthIsGolden) {
  ChristmasTreeSystem tree(kSeed, 1440, 900);
  tree.setBranchSnowDepth(1);
  std::vector<BurstEmitSpec> bursts;
  gather(tree.shake(1, 2), bursts);
  ASSERT_EQ(bursts.size(), 78u);
  const Placement p = tree.currentPlacement();

  // The first particle, worked out from the tree's own generator.
  FastRNG rng(kSeed, 1);
  // A particle takes eight draws. Storing them first fixes their order, since the formulas below
  // use them out of turn: the sideways velocity reads u[3] before u[2].
  float u[8];
  for (float& draw : u)
    draw = rng.nextFloat();
  const float v = 0.18f + 0.74f * u[0];
  // The spread follows the tree's taper, from 0.924 of the half width at v = 0.18 to about 0.221
  // near v = 0.92.
  const float w = p.maxHalfWidth * std::max(0.22f, 1 - 0.95f * (v - 0.1f));
  const BurstEmitSpec first = bursts[0];
  EXPECT_FLOAT_EQ(first.x, p.baseX + (2 * u[1] - 1) * w);
  EXPECT_FLOAT_EQ(first.y, p.baseY - p.height * v);
  // Scatter from -55 to 55 is added to a push of 40 to 140 times the strength. At strength 2 that
  // gives 25 to 335, the limits checked in the loop below.
  EXPECT_FLOAT_EQ(first.vx, (110 * u[3] - 55) + 2 * (40 + 100 * u[2]));
  EXPECT_FLOAT_EQ(first.vy, -85 + 110 * u[4]);
  EXPECT_FLOAT_EQ(first.radius, 3.6f + 2.8f * u[5]);
  EXPECT_FLOAT_EQ(first.lifetime, 0.7f + 0.75f * u[6]);
  EXPECT_FLOAT_EQ(first.spin, 9 * u[7] - 4.5f);

  for (std::size_t i = 0; i < bursts.size(); ++i) {
    SCOPED_TRACE(i);
    const BurstEmitSpec& b = bursts[i];
    // Counting starts at 0, so the first particle is golden, and 13 of the 78 are. Golden ones are
    // also larger, which is why the radius limits differ.
    const bool golden = i % 6 == 0;
    EXPECT_EQ(b.kind, golden ? 1 : 0);
    EXPECT_EQ(b.color, golden ? (Float4{1, 0.88f, 0.44f, 0.92f}) : (Float4{0.95f, 0.98f, 1, 0.9f}));
    EXPECT_GE(b.radius, golden ? 3.6f : 2.4f);
    EXPECT_LT(b.radius, golden ? 6.4f : 4.8f);
    EXPECT_LE(b.y, p.baseY - 0.18f * p.height + 1e-3f);
    EXPECT_GT(b.y, p.baseY - 0.92f * p.height - 1e-3f);
    EXPECT_LE(std::fabs(b.x - p.baseX), p.maxHalfWidth);
    EXPECT_GE(b.vx, 25 - 1e-3f);
    EXPECT_LT(b.vx, 335);
    EXPECT_GE(b.vy, -85);
    EXPECT_LT(b.vy, 25);
    EXPECT_GE(b.lifetime, 0.7f);
    EXPECT_LT(b.lifetime, 1.45f);
  }
}

TEST(ChristmasTreeSystem, AZeroSeedUsesTheTreesConstant) {
  ChristmasTreeSystem zero(0, 1440, 900);
  ChristmasTreeSystem constant(0xC41571A5, 1440, 900);
  std::vector<BurstEmitSpec> a;
  std::vector<BurstEmitSpec> b;
  gather(zero.shake(1, 1), a);
  gather(constant.shake(1, 1), b);
  EXPECT_EQ(a, b);
}

TEST(ChristmasTreeSystem, DropAllSnowEmptiesTheBranches) {
  struct Case {
    float depth;
    int particles;
  };
  // Particles fall only when the depth is above 0.05, at about 26 for full branches: 0.5 gives 13.
  // Thinner snow disappears without any, yet the depth must still become 0.
  const std::vector<Case> cases = {{0, 0}, {0.04f, 0}, {0.05f, 0}, {0.06f, 2}, {0.5f, 13}, {1, 26}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    ChristmasTreeSystem tree(kSeed, 1440, 900);
    tree.setBranchSnowDepth(c.depth);
    std::vector<BurstEmitSpec> bursts;
    gather(tree.dropAllSnow(), bursts);
    EXPECT_EQ(static_cast<int>(bursts.size()), c.particles);
    EXPECT_EQ(tree.branchSnowDepth(), 0);
    // Dropped snow falls without a push to either side.
    for (const BurstEmitSpec& b : bursts) {
      // These limits are the scatter alone, without the push that a shake adds.
      EXPECT_GE(b.vx, -55);
      EXPECT_LT(b.vx, 55);
    }
    // Nothing sways or flares.
    EXPECT_EQ(tree.rustleVelocity(), 0);
    EXPECT_EQ(tree.starFlare(), 0);
  }
}

// --- Drawing ---------------------------------------------------------------------------------

int countStyle(std::span<const OverlayVertex> vertices, float style) {
  // The first component of params holds the shape's style as a small whole number, which a float
  // stores exactly, so comparing with == is sound.
  return static_cast<int>(
      std::count_if(vertices.begin(), vertices.end(),
                    [style](const OverlayVertex& v) { return v.params.x == style; }));
}

TEST(ChristmasTreeSystem, VertexCountsPerShapeGroup) {
  // Without snow: 4 quads (24), tiers of 2 + n triangles (90), 24 garland bands (144),
  // 12 ornaments (72), 34 light quads (204), 2 star glows and 10 star triangles (42).
  // Snow adds 25 puffs and 8 streaks (198).
  struct Case {
    float depth;
    int total;
    int glow;
    int disc;
    int crisp;
  };
  // The three styles add up to the total, 120 + 180 + 276 = 576, and all 198 snow vertices are of
  // style 4. Snow is drawn from a depth of 0.05 on, the same depth at which dropAllSnow still
  // sheds no particles.
  const std::vector<Case> cases = {{0, 576, 120, 180, 276},
                                   {0.04f, 576, 120, 180, 276},
                                   {0.05f, 774, 120, 378, 276},
                                   {1, 774, 120, 378, 276}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    ChristmasTreeSystem tree(kSeed, 1440, 900);
    tree.setBranchSnowDepth(c.depth);
    // The buffer has room for far more than the 774 vertices of a snowy tree, so no shape is
    // dropped and the counts are complete.
    std::vector<OverlayVertex> buffer(2048);
    OverlayVertexWriter writer(buffer);
    tree.appendGeometry(writer, 1.5f);
    EXPECT_EQ(writer.count, c.total);
    EXPECT_EQ(countStyle(writer.written(), 1), c.glow);
    EXPECT_EQ(countStyle(writer.written(), 4), c.disc);
    EXPECT_EQ(countStyle(writer.written(), 0), c.crisp);
  }
}

TEST(ChristmasTreeSystem, StillTreeShapesSitWhereThePlacementSays) {
  ChristmasTreeSystem tree(kSeed, 1440, 900);
  // Bare branches keep the vertex positions used below fixed; snow would add 198 vertices and move
  // the star away from 576 - 30.
  tree.setBranchSnowDepth(0);
  const Placement p = tree.currentPlacement();
  std::vector<OverlayVertex> buffer(2048);
  OverlayVertexWriter writer(buffer);
  tree.appendGeometry(writer, 0);

  // Ground shadow first: 0.88 of the half width, 6.5 points high, centred a point below.
  EXPECT_NEAR(buffer[0].position.x, p.baseX - 0.88f * p.maxHalfWidth, 1e-3f);
  EXPECT_NEAR(buffer[0].position.y, p.baseY + 1 - 6.5f, 1e-3f);
  EXPECT_EQ(buffer[0].params, (Float4{4, 0, 0, 0.08f}));
  // The warm halo around the body.
  EXPECT_NEAR(buffer[6].position.y, p.baseY - 0.42f * p.height - 0.68f * p.height, 1e-3f);
  EXPECT_EQ(buffer[6].params, (Float4{1, 2.8f, 0, 0}));

  // The bottom tier's left half, after the four quads: apex, left corner, centre notch.
  EXPECT_NEAR(buffer[24].position.x, p.baseX, 1e-3f);
  EXPECT_NEAR(buffer[24].position.y, p.baseY - 0.41f * p.height, 1e-3f);
  EXPECT_NEAR(buffer[25].position.x, p.baseX - p.maxHalfWidth, 1e-3f);
  EXPECT_NEAR(buffer[25].position.y, p.baseY - 0.11f * p.height, 1e-3f);
  EXPECT_NEAR(buffer[26].position.y, p.baseY - 0.11f * p.height + 4.5f, 1e-3f);
  EXPECT_EQ(buffer[24].uv, (Float2{0, 0}));
  EXPECT_EQ(buffer[24].params, (Float4{0, 0, 0, 0.04f}));

  // The star closes the tree; with no sway its first point stands straight up.
  const std::size_t starTriangles = 576 - 30;
  const Float2 centre{p.baseX, p.baseY - p.height - 5};
  EXPECT_NEAR(buffer[starTriangles].position.x, centre.x, 1e-3f);
  EXPECT_NEAR(buffer[starTriangles].position.y, centre.y, 1e-3f);
  EXPECT_EQ(buffer[starTriangles].color, (Float4{1, 0.97f, 0.84f, 0.99f}));
  // The third vertex of the first star triangle is the upper point, 11.5 points above the centre.
  EXPECT_NEAR(buffer[starTriangles + 2].position.x, centre.x, 1e-3f);
  EXPECT_NEAR(buffer[starTriangles + 2].position.y, centre.y - 11.5f, 1e-3f);
  EXPECT_EQ(buffer[starTriangles + 2].color, (Float4{1, 0.87f, 0.38f, 0.99f}));
}

TEST(ChristmasTreeSystem, TheTopSwaysMoreThanTheBottom) {
  ChristmasTreeSystem tree(kSeed, 1440, 900);
  tree.setBranchSnowDepth(0);
  std::vector<BurstEmitSpec> bursts;
  gather(tree.shake(1, 2), bursts);
  gather(tree.update({.dt = 0.05f, .density = 0.5f}), bursts);
  const float sway = std::sin(tree.rustleAngle());
  // Makes sure that there is a real sway to measure. The shake gives a velocity of 2.9, damping
  // brings it to 2.001, and 0.05 s of that turns the tree by about 0.1.
  ASSERT_GT(sway, 0.05f);
  const Placement p = tree.currentPlacement();
  std::vector<OverlayVertex> buffer(2048);
  OverlayVertexWriter writer(buffer);
  tree.appendGeometry(writer, 0);

  // Apexes of the bottom and top tiers; tiers 0 to 3 take 21, 21, 18 and 15 vertices.
  const float bottomApexShift = buffer[24].position.x - p.baseX;
  // The four lower tiers take 21 + 21 + 18 + 15 = 75 vertices, so the top tier's apex follows at
  // 24 + 75.
  const float topApexShift = buffer[24 + 75].position.x - p.baseX;
  // The shift grows with the square of the height above the ground. Apexes at 0.41 and 0.99 of the
  // height move by about 1.05 and 6.1 points here, so the tree bends instead of tilting as a
  // whole.
  EXPECT_NEAR(bottomApexShift, 0.34f * 0.41f * 0.41f * sway * p.height, 1e-3f);
  EXPECT_NEAR(topApexShift, 0.34f * 0.99f * 0.99f * sway * p.height, 1e-3f);
  EXPECT_GT(topApexShift, bottomApexShift);
}

TEST(ChristmasTreeSystem, ASqueezedTreeDrawsTheSameShapes) {
  ChristmasTreeSystem tree(kSeed, 1440, 900);
  // This Dock leaves 80 points free, which squeezes the half width to 35 and the height to 107.01.
  // The tree keeps its starting snow, so the full 774 vertices are expected.
  tree.updatePlacement(1440, 900, dock(DockPlacement::bottom, 300, 1360, 830));
  std::vector<OverlayVertex> buffer(2048);
  OverlayVertexWriter writer(buffer);
  tree.appendGeometry(writer, 0);
  EXPECT_EQ(writer.count, 774);
}

TEST(ChristmasTreeSystem, AFullWriterDropsWholeShapesAndNeverWritesPastItsCapacity) {
  ChristmasTreeSystem tree(kSeed, 1440, 900);
  const OverlayVertex sentinel{{-7, -7}, {-7, -7}, {-7, -7, -7, -7}, {-7, -7, -7, -7}};
  // The sizes sit around the limits: 5 is one short of a quad, 6 holds exactly one, and 773 is one
  // short of the whole snowy tree.
  for (const std::int64_t capacity : {0, 5, 6, 29, 100, 773}) {
    SCOPED_TRACE(capacity);
    // The 16 extra places lie beyond the capacity given to the writer. A write past the end
    // changes a sentinel there instead of going outside the vector.
    std::vector<OverlayVertex> buffer(static_cast<std::size_t>(capacity) + 16, sentinel);
    OverlayVertexWriter writer(buffer.data(), capacity);
    tree.appendGeometry(writer, 0.5f);
    EXPECT_LE(writer.count, capacity);
    // Every shape is a triangle or a quad, so the count is a multiple of 3.
    EXPECT_EQ(writer.count % 3, 0);
    for (std::size_t i = static_cast<std::size_t>(capacity); i < buffer.size(); ++i) {
      EXPECT_EQ(buffer[i], sentinel);
    }
  }
  // After the four quads 5 places are left: the next quad would not fit, a triangle does.
  std::vector<OverlayVertex> buffer(64);
  OverlayVertexWriter writer(buffer.data(), 29);
  tree.appendGeometry(writer, 0.5f);
  // The four quads and one triangle make 24 + 3 = 27, and the 2 places left are too few for any
  // shape.
  EXPECT_EQ(writer.count, 27);
}

// --- Allocation ------------------------------------------------------------------------------

TEST(ChristmasTreeSystem, FramesAllocateNothingAfterWarmUp) {
  ChristmasTreeSystem tree(kSeed, 1440, 900);
  const Placement p = tree.currentPlacement();
  std::vector<OverlayVertex> buffer(16384);
  std::vector<BurstEmitSpec> bursts;
  // Reserved before counting, so that growth of the test's own vector is not mistaken for an
  // allocation by the tree; clear() keeps this room from frame to frame.
  bursts.reserve(256);
  const auto frame = [&](int i) {
    bursts.clear();
    const float time = 0.016f * static_cast<float>(i);
    // A pointer brushing back and forth across the tree.
    const double vx = (i / 30) % 2 == 0 ? 600 : -600;
    gather(tree.update({.pointerX = p.baseX,
                        .pointerY = p.baseY - 50,
                        .pointerAbsent = false,
                        .dt = 0.016f,
                        .density = 0.7f,
                        .wind = 120,
                        .pointerVX = vx,
                        .time = time}),
           bursts);
    if (i % 97 == 0) gather(tree.shake(-1, 1.6f), bursts);
    // With frames numbered from 1, the first drop comes at frame 500, inside the counted part, so
    // dropAllSnow gets no warm-up call. The extra shake has one, at frame 97.
    if (i % 500 == 0) gather(tree.dropAllSnow(), bursts);
    OverlayVertexWriter writer(buffer);
    tree.appendGeometry(writer, time);
  };
  for (int i = 1; i < 100; ++i)
    frame(i);
  // The count is read after 99 warm-up frames and compared after 2900 more, so a single allocation
  // in any of those makes the test fail.
  const std::int64_t before = testing::allocationCount();
  for (int i = 100; i < 3000; ++i)
    frame(i);
  EXPECT_EQ(testing::allocationCount(), before);
}

}  // namespace
}  // namespace mistvale
