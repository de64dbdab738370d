/*
 * Drives the snowball play system through its public calls and compares outcomes, particles and
 * drawn vertices with values worked out by hand from its tuning numbers. The usual path is to put
 * a ball in hand, release it at a point, and then call update to move what was thrown; a slow ball
 * is set down or stacked instead. Heightmaps and icicles are separate objects passed into those
 * calls, so steps that must see each other's snow need the same instance. Release empties the
 * hand, and particles pile up in the caller's list until it is cleared, so the order of calls
 * decides the expected counts. Coordinates grow downwards: a smaller y is higher on the screen.
 */
#include "core/scene/play_mode_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "allocation_counter/allocation_counter.h"
#include "core/scene/fast_rng.h"
#include "core/scene/icicle_system.h"
#include "gather_bursts.h"
#include "play_mode_fixtures.h"

namespace mistvale {
namespace {

using testing::bareDesktop;
using testing::dockLedge;
using testing::snowTotal;
using testing::windowLedge;

// The ground line is 10 points above the bottom, so this height gives y = 890. The update calls
// pass 1000 and 900 as plain numbers and must agree with it.
constexpr Size kScreen{1000, 900};
// A fixed seed makes every run deal the same particles, which the test of the draw order relies
// on.
constexpr std::uint64_t kSeed = 0x1234ABCD;

// A ball in hand at (x, y) with the given radius and velocity.
PlayModeSystem systemHolding(float x, float y, float radius, float vx, float vy) {
  // The velocity is set directly rather than built up by dragging, because drags smooth it and the
  // threshold cases need exact values.
  PlayModeSystem system(kSeed);
  // The position given here does not decide where the ball ends up on release; the release point
  // passed later does. Several tests therefore hold the ball at (0, 0).
  system.setRollingSnowball({x, y, radius, vx, vy});
  return system;
}

// The choice between throwing and placing depends on the length of the velocity vector, with 180
// itself counting as a throw.
TEST(PlayModeSystem, ReleaseThrowsFromTheThrowSpeedUpAndPlacesBelowIt) {
  struct Case {
    const char* name;
    float vx, vy;
    bool thrown;
  };
  // The diagonals check that both components count together: sqrt(108² + 144²) = 180 throws, while
  // sqrt(107² + 144²) is about 179.4 and places.
  const std::vector<Case> cases{
      {"exactly the throw speed", 180, 0, true},
      {"just below it", 179.9f, 0, false},
      {"diagonal at the throw speed", 108, -144, true},
      {"diagonal below it", 107, -144, false},
      {"at rest", 0, 0, false},
  };
  SnowHeightmapManager heightmaps;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new system for each case keeps earlier balls out of the size checks and stops placed balls
    // from stacking on one another.
    PlayModeSystem system = systemHolding(300, 400, 12, c.vx, c.vy);
    std::vector<BurstEmitSpec> bursts;
    const PlayModeRelease release =
        system.releaseRollingSnowball(heightmaps, 310, 420, kScreen, bursts);
    EXPECT_FALSE(system.rollingSnowball().has_value());
    if (c.thrown) {
      ASSERT_TRUE(std::holds_alternative<ThrownOutcome>(release.outcome));
      // The origin is the release point, not the (300, 400) where the ball was held.
      EXPECT_EQ(std::get<ThrownOutcome>(release.outcome).origin, (Float2{310, 420}));
      EXPECT_EQ(std::get<ThrownOutcome>(release.outcome).radius, 12);
      // A throw makes no sound and no particles at release; those come from update when the ball
      // hits something.
      EXPECT_EQ(release.sound, std::nullopt);
      EXPECT_TRUE(bursts.empty());
      ASSERT_EQ(system.thrownSnowballs().size(), 1u);
      EXPECT_TRUE(system.placedSnowballs().empty());
    } else {
      EXPECT_TRUE(std::holds_alternative<StackedBallOutcome>(release.outcome));
      EXPECT_EQ(release.sound, WinterSoundEffect::snowballThump);
      // Setting a ball down emits a puff of 10 particles, a number that the stacking test also
      // counts on.
      EXPECT_EQ(bursts.size(), 10u);
      EXPECT_TRUE(system.thrownSnowballs().empty());
      EXPECT_EQ(system.placedSnowballs().size(), 1u);
    }
  }
}

// Each component is scaled by 0.95, then 90 is taken off vy as lift, and the limits are applied
// last: 1150 sideways, 1050 up and 680 down.
TEST(PlayModeSystem, ThrowVelocityIsScaledLiftedAndClamped) {
  struct Case {
    const char* name;
    float vx, vy;
    Float2 expected;
  };
  // Downwards, 2000 × 0.95 − 90 = 1810 is cut to 680; if the limit came before the lift, the
  // result would be 590. The gentle cases stay inside the limits: 200 × 0.95 = 190 and 400 × 0.95
  // − 90 = 290.
  const std::vector<Case> cases{
      {"straight up, hard", 0, -2000, {0, -1050}}, {"straight down, hard", 0, 2000, {0, 680}},
      {"right, hard", 2000, 0, {1150, -90}},       {"left, hard", -2000, 0, {-1150, -90}},
      {"gentle to the right", 200, 0, {190, -90}}, {"gentle down", 0, 400, {0, 290}},
  };
  SnowHeightmapManager heightmaps;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayModeSystem system = systemHolding(0, 0, 10, c.vx, c.vy);
    std::vector<BurstEmitSpec> bursts;
    const PlayModeRelease release =
        system.releaseRollingSnowball(heightmaps, 500, 300, kScreen, bursts);
    ASSERT_TRUE(std::holds_alternative<ThrownOutcome>(release.outcome));
    const Float2 velocity = std::get<ThrownOutcome>(release.outcome).velocity;
    EXPECT_FLOAT_EQ(velocity.x, c.expected.x);
    EXPECT_FLOAT_EQ(velocity.y, c.expected.y);
    ASSERT_EQ(system.thrownSnowballs().size(), 1u);
    // The stored ball must carry the very velocity that the outcome reported, so this compares
    // exactly; the last two fields are the radius and an age of zero.
    EXPECT_EQ(system.thrownSnowballs()[0],
              (PlayThrownSnowball{500, 300, velocity.x, velocity.y, 10, 0}));
  }
}

// Releasing with an empty hand is a valid call that leaves no trace, so callers need not check for
// a ball first.
TEST(PlayModeSystem, ReleaseWithoutABallDoesNothing) {
  PlayModeSystem system(kSeed);
  SnowHeightmapManager heightmaps;
  std::vector<BurstEmitSpec> bursts;
  const PlayModeRelease release = system.releaseRollingSnowball(heightmaps, 1, 2, kScreen, bursts);
  EXPECT_TRUE(std::holds_alternative<NoneOutcome>(release.outcome));
  EXPECT_EQ(release.sound, std::nullopt);
  EXPECT_TRUE(bursts.empty());
  EXPECT_FALSE(system.hasActiveObjects());
}

// On bare desktop the radius grows by 0.048 per point travelled, for example 40 × 0.048 = 1.92.
// Puffs start at 3 points of travel and number one per 8 points, truncated and held between 1 and
// 4.
TEST(PlayModeSystem, RollingOverBareDesktopGrowsWithDistanceAndLeavesATrail) {
  struct Case {
    const char* name;
    float dx;
    float growth;
    std::size_t puffs;
  };
  // Three points would give trunc(3 / 8) = 0 puffs, yet the minimum of one applies; at 2.9 the
  // move is too short and gives none, although the ball still grows.
  const std::vector<Case> cases{
      {"forty points", 40, 1.92f, 4},  // trunc(5) is limited to 4
      {"sixteen points", 16, 0.768f, 2},
      {"three points", 3, 0.144f, 1},
      {"just under three points", 2.9f, 0.1392f, 0},
      {"no movement", 0, 0, 0},
  };
  SnowHeightmapManager heightmaps = bareDesktop();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The starting velocity is nonzero so that the share of the old velocity kept by the smoothing
    // shows up in the checks below.
    PlayModeSystem system = systemHolding(200, 300, 10, 50, -20);
    std::vector<BurstEmitSpec> bursts;
    gather(system.dragRollingSnowball(heightmaps, 200 + c.dx, 300, 0.05f), bursts);
    ASSERT_TRUE(system.rollingSnowball().has_value());
    const RollingSnowball& ball = *system.rollingSnowball();
    EXPECT_NEAR(ball.radius, 10 + c.growth, 1e-4f);
    // The ball sits exactly at the pointer after a drag; only its velocity is smoothed.
    EXPECT_EQ(ball.x, 200 + c.dx);
    EXPECT_EQ(ball.y, 300);
    EXPECT_EQ(bursts.size(), c.puffs);
    // The new velocity is 55% of this drag's speed plus 45% of the old one. For 40 points in 0.05
    // s that is 0.55 × 800 + 22.5 = 462.5.
    EXPECT_NEAR(ball.vx, 0.55f * c.dx / 0.05f + 0.45f * 50, 1e-3f);
    EXPECT_NEAR(ball.vy, 0.45f * -20, 1e-5f);
    for (const BurstEmitSpec& puff : bursts) {
      EXPECT_EQ(puff.kind, 0);
      EXPECT_EQ(puff.color, (Float4{0.95f, 0.98f, 1.0f, 0.85f}));
      EXPECT_GE(puff.radius, 2);
      EXPECT_LT(puff.radius, 4.2f);
    }
  }
}

// The time step is held between 4 ms and 100 ms before the distance is divided by it, and the
// resulting speed is limited to 1400 before smoothing. Without the lower bound, two events
// arriving almost together would produce a huge throw.
TEST(PlayModeSystem, DragStepAndVelocityAreBounded) {
  struct Case {
    const char* name;
    float dx, dt;
    float expectedVx;
  };
  // Worked through: 2 / 0.004 = 500, 20 / 0.1 = 200, and 300 / 0.05 = 6000, which is cut to 1400.
  // The NaN row matters because a plain std::clamp passes NaN through, and it would then stick in
  // the ball's velocity.
  const std::vector<Case> cases{
      {"tiny step counts as 4 ms", 2, 0.0001f, 0.55f * 500},
      {"long step counts as 100 ms", 20, 2, 0.55f * 200},
      {"undefined step counts as 4 ms", 2, std::numeric_limits<float>::quiet_NaN(), 0.55f * 500},
      {"fast drag is limited", 300, 0.05f, 0.55f * 1400},
  };
  SnowHeightmapManager heightmaps;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayModeSystem system = systemHolding(0, 0, 8, 0, 0);
    std::vector<BurstEmitSpec> bursts;
    gather(system.dragRollingSnowball(heightmaps, c.dx, 0, c.dt), bursts);
    EXPECT_NEAR(system.rollingSnowball()->vx, c.expectedVx, 1e-2f);
  }
}

// Growth stops at a radius of 26, checked exactly so that a ball creeping just past the limit
// fails.
TEST(PlayModeSystem, RadiusNeverExceedsTheLargest) {
  PlayModeSystem system(kSeed);
  SnowHeightmapManager heightmaps;
  std::vector<BurstEmitSpec> bursts;
  system.beginRolling(0, 100);
  EXPECT_EQ(system.rollingSnowball()->radius, PlayModeSystem::kNewBallRadius);
  // Each drag covers 10 points. At the 0.048 per point seen on bare desktop that adds 0.48, so
  // going from 8 to 26 takes about 38 drags and the rest press against the limit.
  for (int i = 1; i <= 200; ++i) {
    gather(system.dragRollingSnowball(heightmaps, 10.0f * static_cast<float>(i), 100, 0.016f),
           bursts);
  }
  EXPECT_EQ(system.rollingSnowball()->radius, 26);
}

// A drag with an empty hand acts as the start of rolling: the ball appears at the pointer with
// radius 8 and no velocity. There is no earlier position to measure from, hence no growth and no
// puffs.
TEST(PlayModeSystem, DragWithoutABallStartsOne) {
  PlayModeSystem system(kSeed);
  SnowHeightmapManager heightmaps;
  std::vector<BurstEmitSpec> bursts;
  gather(system.dragRollingSnowball(heightmaps, 40, 50, 0.016f), bursts);
  EXPECT_EQ(system.rollingSnowball(), (RollingSnowball{40, 50, 8, 0, 0}));
  EXPECT_TRUE(bursts.empty());
}

// In piled snow the radius grows by 0.095 per point instead of 0.048, and the snow the ball cuts
// out of the ledge reappears as flying flakes.
TEST(PlayModeSystem, RollingThroughPiledSnowGrowsFasterAndThrowsThePickedUpSnow) {
  SnowHeightmapManager heightmaps = windowLedge(7, 100, 400, 500);
  testing::pileSnow(heightmaps, 100, 400, 500, 6);
  // The total is taken before the drag because carving changes the heightmaps in place.
  const float before = snowTotal(heightmaps, LedgeID::window(7));

  // What the ball's carve sheds, found on a copy of the same snow.
  SnowHeightmapManager copy = heightmaps;
  std::vector<ShedParticleSpec> expectedShed;
  // The drag's smoothed velocity from rest: 0.55 × 400 = 220. The carve receives 0.3 of it, which
  // is 66.
  const float vx = 0.55f * (20 / 0.05f);
  // These arguments must match what the drag passes: the new ball position, the radius before this
  // drag's growth plus 14, and the updated velocity. Using the grown radius of 11.9 would cut a
  // wider piece and shed different flakes.
  copy.carve(220, 496, 10 + 14, 0.3f * vx, 0, 0.75f, expectedShed);
  // With nothing shed, the loop below would compare nothing and the test would pass without
  // proving anything.
  ASSERT_FALSE(expectedShed.empty());

  PlayModeSystem system = systemHolding(200, 496, 10, 0, 0);
  std::vector<BurstEmitSpec> bursts;
  gather(system.dragRollingSnowball(heightmaps, 220, 496, 0.05f), bursts);
  EXPECT_NEAR(system.rollingSnowball()->radius, 10 + 0.095f * 20, 1e-4f);
  EXPECT_LT(snowTotal(heightmaps, LedgeID::window(7)), before);
  // At most six of the shed flakes become particles, taken from the front of the list, which caps
  // the cost of one drag.
  const std::size_t pickedUp = std::min<std::size_t>(6, expectedShed.size());
  // The trail puffs come first, trunc(20 / 8) = 2 of them, so the flakes start at index 2.
  ASSERT_EQ(bursts.size(), 2 + pickedUp);
  for (std::size_t i = 0; i < pickedUp; ++i) {
    const BurstEmitSpec& flake = bursts[2 + i];
    EXPECT_EQ(flake.x, expectedShed[i].x);
    EXPECT_EQ(flake.y, expectedShed[i].y);
    EXPECT_EQ(flake.vx, expectedShed[i].vx);
    EXPECT_EQ(flake.vy, expectedShed[i].vy);
    EXPECT_EQ(flake.radius, expectedShed[i].size);
    EXPECT_EQ(flake.color, (Float4{0.96f, 0.99f, 1.0f, 0.88f}));
  }
}

// Piles some 20 points of snow along a window top at 500 and a Dock at 860 across x 0…1000.
void pileOnWindowAndDock(SnowHeightmapManager& heightmaps) {
  // Each deposit is given a range of 40 points either side of its target, 460 to 540 around 500
  // and 820 to 900 around 860, so the two calls cannot reach each other's ledge. The results are
  // ignored because some x positions lie beyond the Dock's ends.
  for (int pass = 0; pass < 8; ++pass) {
    for (float x = 2; x < 1000; x += 4) {
      (void)heightmaps.deposit(x, 460, 540, 14, 14);
      (void)heightmaps.deposit(x, 820, 900, 14, 14);
    }
  }
}

// The Dock's top is chosen when x lies between its ends, both included, and y is no more than 160
// points above it; otherwise the answer is the ground. Windows play no part, so a ball over a
// window top still goes down to the ground.
TEST(PlayModeSystem, RestingSurfaceIsTheDockTopNearTheDockElseTheBottom) {
  // A Dock at 860 from 200 to 800 and window 3's top at 500 across the screen; the ground lies
  // at 890 on a 900-point screen.
  SnowHeightmapManager heightmaps = dockLedge(200, 800, 860);
  testing::addWindowLedge(heightmaps, 3, 0, 1000, 500);
  struct Case {
    const char* name;
    float x, y;
    float expected;
  };
  // The height limit falls at 860 − 160 = 700, so 700 gives the Dock and 699 the ground. A point
  // below the Dock's top, at 880, still gives the Dock.
  const std::vector<Case> cases{
      {"over the Dock", 500, 850, 860},
      {"left end included", 200, 850, 860},
      {"right end included", 800, 850, 860},
      {"left of the Dock", 199.9f, 850, 890},
      {"right of the Dock", 800.1f, 850, 890},
      {"160 points above the Dock", 500, 700, 860},
      {"161 points above it", 500, 699, 890},
      {"below the Dock top", 500, 880, 860},
      {"over a window only", 100, 480, 890},
      {"over the window's top and the Dock", 500, 480, 890},
  };
  // Both passes use the same heightmaps, so the bare pass has to run first: the snow stays once it
  // is piled.
  for (const bool piled : {false, true}) {
    // Snow piled on the Dock and the window does not raise either answer.
    if (piled) pileOnWindowAndDock(heightmaps);
    // Confirms that the setup is what the pass claims. If no snow had landed, the second pass
    // would silently repeat the first.
    ASSERT_EQ(snowTotal(heightmaps, LedgeID::dock(1)) > 0, piled);
    ASSERT_EQ(snowTotal(heightmaps, LedgeID::window(3)) > 0, piled);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (piled ? ", snow piled" : ", bare"));
      const RestingSurface surface = PlayModeSystem::restingSurface(heightmaps, c.x, c.y, 900);
      EXPECT_EQ(surface.y, c.expected);
      // The shorter form that returns just the height must agree with the full answer.
      EXPECT_EQ(PlayModeSystem::restingSurfaceY(heightmaps, c.x, c.y, 900), c.expected);
      // The surface names the Dock exactly when it is the one chosen. The expected height can
      // decide this because 860 and 890 differ.
      EXPECT_EQ(surface.dock, c.expected == 860 ? std::optional(LedgeID::dock(1)) : std::nullopt);
    }
  }
}

// A single ball's centre sits 0.85 of its radius above the surface, 860 − 10.2 = 849.8 on the Dock
// for radius 12. A snowman stands on the surface itself, at the mean x of its three balls, and
// both remember which Dock they stand on.
TEST(PlayModeSystem, BallsAndSnowmenRestOnTheDocksTopEdgeOrNearTheBottomWhateverSnowLiesThere) {
  // Balls let go one after another, at rest, on a 900-point screen with a Dock at 860 from 200
  // to 800 and window 3's top at 500 across the screen.
  struct Release {
    float x, y, radius;
  };
  struct Case {
    const char* name;
    std::vector<Release> releases;
    // What the last release gives.
    PlayModeReleaseOutcome outcome;
    bool onDock;
  };
  const float dockTop = 860;
  const float ground = 890;
  // For the stacked pair on the Dock, the first centre is 860 − 17 = 843; the second goes up by
  // 0.85 × 20 from the lower ball and 0.72 × 14 for itself, giving 815.92. The release heights 760
  // and 740 are within 160 points of the Dock, so the later balls find the same surface.
  const std::vector<Case> cases{
      {"160 points above the Dock's top",
       {{500, 700, 12}},
       StackedBallOutcome{{500, dockTop - 0.85f * 12}, 1},
       true},
      {"161 points above it",
       {{500, 699, 12}},
       StackedBallOutcome{{500, ground - 0.85f * 12}, 1},
       false},
      {"on the Dock's left end",
       {{200, 850, 12}},
       StackedBallOutcome{{200, dockTop - 0.85f * 12}, 1},
       true},
      {"just left of the Dock",
       {{199.9f, 850, 12}},
       StackedBallOutcome{{199.9f, ground - 0.85f * 12}, 1},
       false},
      {"over a window only",
       {{100, 480, 12}},
       StackedBallOutcome{{100, ground - 0.85f * 12}, 1},
       false},
      {"over a window's top high above the Dock",
       {{500, 480, 12}},
       StackedBallOutcome{{500, ground - 0.85f * 12}, 1},
       false},
      {"on a ball on the Dock",
       {{500, 850, 20}, {530, 760, 14}},
       StackedBallOutcome{{530, dockTop - 0.85f * 20 - 0.85f * 20 - 0.72f * 14}, 2},
       true},
      {"on a ball on the ground",
       {{100, 850, 20}, {130, 760, 14}},
       StackedBallOutcome{{130, ground - 0.85f * 20 - 0.85f * 20 - 0.72f * 14}, 2},
       false},
      {"a third ball on the Dock",
       {{500, 850, 20}, {530, 760, 14}, {510, 740, 10}},
       BuiltSnowmanOutcome{(500.0f + 530 + 510) / 3, dockTop},
       true},
      {"a third ball on the ground",
       {{100, 850, 20}, {130, 760, 14}, {110, 740, 10}},
       BuiltSnowmanOutcome{(100.0f + 130 + 110) / 3, ground},
       false},
  };
  for (const bool piled : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (piled ? ", snow piled" : ", bare"));
      // Built anew for each case so that nothing done to the snow by one case's releases reaches
      // the next.
      SnowHeightmapManager heightmaps = dockLedge(200, 800, dockTop);
      testing::addWindowLedge(heightmaps, 3, 0, 1000, 500);
      if (piled) {
        pileOnWindowAndDock(heightmaps);
        // A clear layer of snow is needed here; with almost none, the piled cases would hardly
        // differ from the bare ones.
        ASSERT_GT(heightmaps.ledge(LedgeID::dock(1))->heights[75], 10) << "too thin to tell";
      }
      PlayModeSystem system(kSeed);
      std::vector<BurstEmitSpec> bursts;
      PlayModeRelease release;
      // Each pass overwrites the outcome, so the comparison after the loop sees the last release.
      // Zero velocity keeps every ball below the throw speed.
      for (const Release& r : c.releases) {
        system.setRollingSnowball({r.x, r.y, r.radius, 0, 0});
        release = system.releaseRollingSnowball(heightmaps, r.x, r.y, kScreen, bursts);
      }
      EXPECT_EQ(release.outcome, c.outcome);
      const std::optional<LedgeID> dock = c.onDock ? std::optional(LedgeID::dock(1)) : std::nullopt;
      // The third ball uses up the pile, so the Dock is then checked on the snowman; in the other
      // cases it is checked on the newest ball, at the back of the list.
      if (std::holds_alternative<BuiltSnowmanOutcome>(c.outcome)) {
        ASSERT_EQ(system.snowmen().size(), 1u);
        EXPECT_EQ(system.snowmen()[0].dock, dock);
        EXPECT_TRUE(system.placedSnowballs().empty());
      } else {
        // Calling back on an empty list is undefined, so this has to stop the test first.
        ASSERT_FALSE(system.placedSnowballs().empty());
        EXPECT_EQ(system.placedSnowballs().back().dock, dock);
      }
    }
  }
}

// Placed things keep the position they were given. Later ledge changes can hide them, when their
// Dock is hidden, but do not move or remove them.
TEST(PlayModeSystem, WhatStandsOnTheDockHidesWithItAndNothingFallsWhenLedgesChange) {
  // Snow shed by the ledge change is collected and dropped, since this test looks at balls and
  // snowmen alone.
  const auto sync = [](SnowHeightmapManager& heightmaps, std::vector<LedgeGeometry> ledges) {
    std::vector<ShedParticleSpec> shed;
    heightmaps.sync(ledges, 0, shed);
  };
  const LedgeGeometry dock{LedgeID::dock(1), 200, 800, 860, {{200, 800}}};
  const LedgeGeometry window{LedgeID::window(3), 0, 1000, 500, {{0, 1000}}};
  // The hidden Dock keeps its place and extent and differs in visibility alone, so any change seen
  // can come from nothing else.
  LedgeGeometry hiddenDock = dock;
  hiddenDock.visibility = LedgeVisibility::hidden;
  LedgeGeometry movedWindow = window;
  movedWindow.y = 503;
  LedgeGeometry movedDock = dock;
  movedDock.y = 840;
  struct Case {
    const char* name;
    std::vector<LedgeGeometry> after;
    bool dockHidden;
  };
  // A Dock that is missing from the list is not the same as a hidden one: with no ledges at all,
  // the ball and the snowman stay visible.
  const std::vector<Case> cases{
      {"nothing changed", {dock, window}, false},
      {"the Dock hidden", {hiddenDock, window}, true},
      {"the window closed", {dock}, false},
      {"the window moved 3 points", {dock, movedWindow}, false},
      {"the Dock moved", {movedDock, window}, false},
      {"no ledges at all (snow piling off)", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SnowHeightmapManager heightmaps;
    sync(heightmaps, {dock, window});
    PlayModeSystem system(kSeed);
    std::vector<BurstEmitSpec> bursts;
    // A ball on the Dock, one on the ground under the window, and a snowman on the Dock.
    system.setRollingSnowball({300, 850, 12, 0, 0});
    (void)system.releaseRollingSnowball(heightmaps, 300, 850, kScreen, bursts);
    // Let go 400 points above the Dock's top and left of its end, this ball goes to the ground. It
    // is 200 points from the first, too far to stack.
    system.setRollingSnowball({100, 450, 12, 0, 0});
    (void)system.releaseRollingSnowball(heightmaps, 100, 450, kScreen, bursts);
    (void)system.buildSnowman(600, heightmaps, 1000, 900, bursts);
    // Copies taken now keep the old positions for comparison after the ledges change.
    const std::vector<PlacedSnowball> balls(system.placedSnowballs().begin(),
                                            system.placedSnowballs().end());
    const DesktopSnowman snowman = system.snowmen()[0];
    ASSERT_EQ(balls.size(), 2u);
    std::vector<OverlayVertex> vertices(8192);
    OverlayVertexWriter all(vertices);
    system.appendGeometry(all, true, 0, 0);
    // A placed ball takes two quads of 6 vertices, its shadow and the ball itself.
    const std::int64_t perBall = 12;
    // A snowman adds just its shadow here, 24 + 6 = 30 vertices in total; its body goes through
    // the sprite commands checked further down.
    ASSERT_EQ(all.count, 2 * perBall + 6) << "two balls and a snowman's shadow";

    sync(heightmaps, c.after);
    // Must follow the sync, because this call is what carries the Dock's new visibility over to
    // the things standing on it.
    system.followDockVisibility(heightmaps);
    // Nothing moved or went; only the hidden Dock's ball and snowman are hidden.
    ASSERT_EQ(system.placedSnowballs().size(), 2u);
    ASSERT_EQ(system.snowmen().size(), 1u);
    for (std::size_t i = 0; i < balls.size(); ++i) {
      EXPECT_EQ(system.placedSnowballs()[i].x, balls[i].x);
      EXPECT_EQ(system.placedSnowballs()[i].y, balls[i].y);
    }
    EXPECT_EQ(system.placedSnowballs()[0].isHidden, c.dockHidden);
    EXPECT_FALSE(system.placedSnowballs()[1].isHidden);
    EXPECT_EQ(system.snowmen()[0].baseY, snowman.baseY);
    EXPECT_EQ(system.snowmen()[0].isHidden, c.dockHidden);
    OverlayVertexWriter writer(vertices);
    system.appendGeometry(writer, true, 0, 0);
    // With the Dock hidden, the ball on the ground remains, so 12 of the 30 vertices are left.
    EXPECT_EQ(writer.count, c.dockHidden ? perBall : all.count);
    std::vector<SpriteDrawCommand> sprites;
    system.appendSpriteCommands(sprites);
    EXPECT_EQ(sprites.size(), c.dockHidden ? 0u : 1u);
    // A hidden ball is out of reach: a ball let go beside it on the ground does not stack.
    if (c.dockHidden) {
      // This ball lands 10 points beside the hidden one and about 40 points below its centre,
      // close enough to stack if hidden balls counted. The hidden Dock is no resting place either,
      // so it goes to the ground at 890 − 10.2 = 879.8 with a stack count of 1.
      system.setRollingSnowball({310, 850, 12, 0, 0});
      const PlayModeRelease release =
          system.releaseRollingSnowball(heightmaps, 310, 850, kScreen, bursts);
      EXPECT_EQ(release.outcome,
                PlayModeReleaseOutcome(StackedBallOutcome{{310, 890 - 0.85f * 12}, 1}));
    }

    // Shown again, they are back as they were.
    sync(heightmaps, {dock, window});
    // The extra ball from the hidden case was added at the back, so index 0 is still the first
    // ball on the Dock.
    system.followDockVisibility(heightmaps);
    EXPECT_FALSE(system.placedSnowballs()[0].isHidden);
    EXPECT_FALSE(system.snowmen()[0].isHidden);
  }
}

// Follows one pile through all three releases, with the particle list growing throughout: 10 for
// each of the first two balls and 32 for the snowman.
TEST(PlayModeSystem, BallsStackAndTheThirdBuildsASnowman) {
  PlayModeSystem system(kSeed);
  SnowHeightmapManager heightmaps;
  std::vector<BurstEmitSpec> bursts;

  system.beginRolling(400, 600);
  system.setRollingSnowball({400, 600, 20, 0, 0});
  PlayModeRelease first = system.releaseRollingSnowball(heightmaps, 400, 600, kScreen, bursts);
  // Ground line minus 0.85 of the radius: 890 − 17 = 873.
  const float firstY = 900 - 10 - 0.85f * 20;
  EXPECT_EQ(first.outcome, PlayModeReleaseOutcome(StackedBallOutcome{{400, firstY}, 1}));
  EXPECT_EQ(bursts.size(), 10u);

  system.setRollingSnowball({430, 500, 14, 0, 0});
  PlayModeRelease second = system.releaseRollingSnowball(heightmaps, 430, 500, kScreen, bursts);
  // The step up uses both radii: 873 − 17 − 10.08 = 845.92. The x stays where the ball was let go,
  // so piles can lean.
  const float secondY = firstY - 0.85f * 20 - 0.72f * 14;
  EXPECT_EQ(second.outcome, PlayModeReleaseOutcome(StackedBallOutcome{{430, secondY}, 2}));
  EXPECT_EQ(second.sound, WinterSoundEffect::snowballThump);
  EXPECT_EQ(bursts.size(), 20u);
  ASSERT_EQ(system.placedSnowballs().size(), 2u);

  system.setRollingSnowball({410, 450, 10, 0, 0});
  PlayModeRelease third = system.releaseRollingSnowball(heightmaps, 410, 450, kScreen, bursts);
  // The snowman stands at the plain mean of the three x positions, 1240 / 3, not weighted by ball
  // size.
  const float meanX = (400.0f + 430.0f + 410.0f) / 3;
  EXPECT_EQ(third.outcome, PlayModeReleaseOutcome(BuiltSnowmanOutcome{meanX, 890}));
  EXPECT_EQ(third.sound, WinterSoundEffect::snowballThump);
  // The third ball gives no puff of its own; the 32 new particles all belong to the snowman, as
  // the position check below confirms.
  EXPECT_EQ(bursts.size(), 52u);
  EXPECT_TRUE(system.placedSnowballs().empty());
  ASSERT_EQ(system.snowmen().size(), 1u);
  EXPECT_EQ(system.snowmen()[0].baseX, meanX);
  EXPECT_EQ(system.snowmen()[0].baseY, 890);
  EXPECT_EQ(system.snowmen()[0].id, 1);
  // The first snowman takes number 1 and the counter moves on to 2.
  EXPECT_EQ(system.nextSnowmanID(), 2);
  // The snowman's puff leaves from its middle.
  for (std::size_t i = 20; i < bursts.size(); ++i) {
    EXPECT_NEAR(bursts[i].x, meanX, 14);
    EXPECT_NEAR(bursts[i].y, 890 - 46, 14);
  }
}

// The vertical distance is measured from the new ball's resting surface to the centre of the
// placed ball, not from the height at which it was let go; both releases here use y = 700.
TEST(PlayModeSystem, NeighboursAreWithin44PointsAcrossAnd90PointsUpOrDown) {
  struct Case {
    const char* name;
    float secondX;
    float screenHeight;
    int stackCount;
  };
  // The first ball rests at 890 − 8.5 = 881.5 on a 900-point screen; the second is released
  // on screens of other heights to move its resting surface away.
  const std::vector<Case> cases{
      {"44 points to the right", 544, 900, 2},    {"44 points to the left", 456, 900, 2},
      {"44.5 points away", 544.5f, 900, 1},       {"surface 89.5 points lower", 500, 981, 2},
      {"surface 90.5 points lower", 500, 982, 1},
  };
  SnowHeightmapManager heightmaps;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayModeSystem system = systemHolding(500, 700, 10, 0, 0);
    std::vector<BurstEmitSpec> bursts;
    (void)system.releaseRollingSnowball(heightmaps, 500, 700, kScreen, bursts);
    system.setRollingSnowball({c.secondX, 700, 10, 0, 0});
    const PlayModeRelease release =
        system.releaseRollingSnowball(heightmaps, c.secondX, 700, {1000, c.screenHeight}, bursts);
    ASSERT_TRUE(std::holds_alternative<StackedBallOutcome>(release.outcome));
    EXPECT_EQ(std::get<StackedBallOutcome>(release.outcome).stackCount, c.stackCount);
  }
}

// Let go 80 points above a Dock whose top is at 840, the ball comes to rest at 840 − 8.5 = 831.5.
TEST(PlayModeSystem, BallsSetDownNearTheDockRestOnIt) {
  SnowHeightmapManager heightmaps = dockLedge(200, 800, 840);
  PlayModeSystem system = systemHolding(300, 760, 10, 0, 0);
  std::vector<BurstEmitSpec> bursts;
  const PlayModeRelease release =
      system.releaseRollingSnowball(heightmaps, 300, 760, kScreen, bursts);
  EXPECT_EQ(release.outcome, PlayModeReleaseOutcome(StackedBallOutcome{{300, 840 - 8.5f}, 1}));
}

// The thrown list holds 16 balls and the placed list 12. One more pushes out the oldest at the
// front, and the order of the rest is kept.
TEST(PlayModeSystem, FullListsEvictTheirOldestBall) {
  PlayModeSystem system(kSeed);
  SnowHeightmapManager heightmaps;
  std::vector<BurstEmitSpec> bursts;
  // No update runs in between, so the thrown balls stay where they were released and x tells which
  // throw each one was. After 17 throws the one at x = 0 is gone.
  for (int i = 0; i < 17; ++i) {
    system.setRollingSnowball({0, 0, 8, 400, 0});
    (void)system.releaseRollingSnowball(heightmaps, static_cast<float>(i), 100, kScreen, bursts);
  }
  ASSERT_EQ(system.thrownSnowballs().size(), 16u);
  EXPECT_EQ(system.thrownSnowballs().front().x, 1);
  EXPECT_EQ(system.thrownSnowballs().back().x, 16);

  for (int i = 0; i < 13; ++i) {
    // A spacing of 60 exceeds the 44-point stacking reach; closer balls would build snowmen and
    // empty the list before it could fill.
    const float x = 60.0f * static_cast<float>(i);
    system.setRollingSnowball({x, 500, 8, 0, 0});
    (void)system.releaseRollingSnowball(heightmaps, x, 500, kScreen, bursts);
  }
  ASSERT_EQ(system.placedSnowballs().size(), 12u);
  EXPECT_EQ(system.placedSnowballs().front().x, 60);
  EXPECT_EQ(system.placedSnowballs().back().x, 720);
  EXPECT_TRUE(system.snowmen().empty());
}

// The count is 42 plus 0.75 for each point of radius above 8, truncated, and held between 38 and
// 58.
TEST(PlayModeSystem, ImpactBurstSizeFollowsTheBallRadius) {
  struct Case {
    float radius;
    std::size_t count;
  };
  // Radius 20 gives 42 + 9 = 51 and 26 gives 42 + trunc(13.5) = 55. Radius 2 gives 42 − 4 = 38,
  // radius 0 would give 36 and is raised to 38, and 50 would give 73 and is cut to 58.
  const std::vector<Case> cases{{8, 42}, {20, 51}, {26, 55}, {2, 38}, {0, 38}, {50, 58}};
  SnowHeightmapManager heightmaps;
  IcicleSystem icicles(1, 10, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    // The throw leaves at 400 × 0.95 − 90 = 290 downwards. One frame of gravity makes it 328,
    // which carries the ball from 880 to 896.4, enough to hit the bottom even with radius 0.
    PlayModeSystem system = systemHolding(0, 0, c.radius, 0, 400);
    std::vector<BurstEmitSpec> bursts;
    (void)system.releaseRollingSnowball(heightmaps, 500, 880, kScreen, bursts);
    ASSERT_EQ(system.thrownSnowballs().size(), 1u);
    EXPECT_TRUE(gather(system.update(heightmaps, {}, icicles, 0.05f, 0, 1000, 900), bursts));
    EXPECT_TRUE(system.thrownSnowballs().empty());
    EXPECT_EQ(bursts.size(), c.count);
    for (std::size_t i = 0; i < bursts.size(); ++i) {
      // Every sixth particle, beginning with the first, is of kind 1.
      EXPECT_EQ(bursts[i].kind, i % 6 == 0 ? 1 : 0);
      // The burst starts from y = 896, 4 points above the bottom of the screen, with a jitter from
      // −6 up to but not including 4.
      EXPECT_GE(bursts[i].y, 896 - 6);
      EXPECT_LT(bursts[i].y, 896 + 4);
    }
  }
}

// Velocity changes first and the new velocity then moves the ball, so the position checks use the
// updated values. Here vy = −1050 + 38 = −1012 and y = 400 − 50.6 = 349.4.
TEST(PlayModeSystem, FlightFollowsGravityAndWind) {
  SnowHeightmapManager heightmaps;
  IcicleSystem icicles(1, 10, 4);
  PlayModeSystem system = systemHolding(0, 0, 10, 0, -2000);
  std::vector<BurstEmitSpec> bursts;
  (void)system.releaseRollingSnowball(heightmaps, 500, 400, kScreen, bursts);
  EXPECT_FALSE(gather(system.update(heightmaps, {}, icicles, 0.05f, 100, 1000, 900), bursts));
  ASSERT_EQ(system.thrownSnowballs().size(), 1u);
  const PlayThrownSnowball& ball = system.thrownSnowballs()[0];
  // Wind acts on the sideways speed alone: 0.16 × 100 × 0.05 = 0.8 points per second in this
  // frame.
  EXPECT_FLOAT_EQ(ball.vx, 0.16f * 100 * 0.05f);
  EXPECT_FLOAT_EQ(ball.vy, -1050 + 760 * 0.05f);
  EXPECT_FLOAT_EQ(ball.x, 500 + ball.vx * 0.05f);
  EXPECT_FLOAT_EQ(ball.y, 400 + ball.vy * 0.05f);
  EXPECT_FLOAT_EQ(ball.age, 0.05f);
  EXPECT_TRUE(bursts.empty());
}

// A ball that drifts off the sides or gets too old vanishes quietly, without a thump or a burst.
// There is no limit at the top, since a high throw has to come down again.
TEST(PlayModeSystem, BallsLeaveTheScreenAreaOrGrowOld) {
  struct Case {
    const char* name;
    float x, y, vx, vy;
    int frames;
    bool survives;
  };
  // Each throw's velocity is 0.95 × the given one, then 90 points per second upwards.
  const std::vector<Case> cases{
      {"far above the top keeps flying", 500, -500, 0, -1000, 1, true},
      {"past the right edge", 1055, 300, 400, 0, 1, false},
      {"just inside the right margin", 1040, 300, 200, 0, 1, true},
      {"past the left edge", -55, 300, -400, 0, 1, false},
      {"five seconds old", 500, -100000, 0, -2000, 101, false},
  };
  SnowHeightmapManager heightmaps;
  IcicleSystem icicles(1, 10, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayModeSystem system = systemHolding(0, 0, 8, c.vx, c.vy);
    std::vector<BurstEmitSpec> bursts;
    (void)system.releaseRollingSnowball(heightmaps, c.x, c.y, kScreen, bursts);
    bool thump = false;
    for (int i = 0; i < c.frames; ++i) {
      // The compound assignment runs update on each frame; a short-circuiting or would stop moving
      // the balls after the first thump.
      thump |= gather(system.update(heightmaps, {}, icicles, 0.05f, 0, 1000, 900), bursts);
    }
    EXPECT_EQ(system.thrownSnowballs().size(), c.survives ? 1u : 0u);
    EXPECT_FALSE(thump);
    EXPECT_TRUE(bursts.empty());
  }
}

// A ball stops at the window edge it crosses, bursts there and reports one thump. When a frame
// crosses both a top and a side, the top is taken.
TEST(PlayModeSystem, WindowTopsAndSidesStopThrownBalls) {
  // A window whose top edge is at y = 400, spanning x 300…700, 300 points tall.
  const std::vector<Rect> windows{{300, 400, 400, 300}};
  struct Case {
    const char* name;
    float x, y, vx, vy;
    Float2 hitPoint;
  };
  const float dt = 0.05f;
  // For the left side, x goes from 270 to 305 in one frame, past the edge at 300. In the last case
  // the ball ends at about (311, 408.9), beyond both edges, and the burst must lie on y = 400.
  const std::vector<Case> cases{
      // Falling onto the top: after one frame the ball is at y ≈ 402.
      {"onto the top", 500, 390, 0, 200, {500, 400}},
      // Moving right into the left side, well below the top.
      {"into the left side", 270, 550, 700, -200, {300, 0}},
      // Moving left into the right side.
      {"into the right side", 730, 550, -700, -200, {700, 0}},
      // Falling onto the top while moving right into the left side: the top wins.
      {"top before side", 296, 392, 300, 300, {0, 400}},
  };
  SnowHeightmapManager heightmaps;
  IcicleSystem icicles(1, 10, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes the scaling and lift of a throw, so that the ball flies with exactly the velocity in
    // the table.
    PlayModeSystem system = systemHolding(0, 0, 10, c.vx / 0.95f, (c.vy + 90) / 0.95f);
    std::vector<BurstEmitSpec> bursts;
    (void)system.releaseRollingSnowball(heightmaps, c.x, c.y, kScreen, bursts);
    // Copied before update, because the hit removes the ball and its path could not be recomputed
    // afterwards.
    const PlayThrownSnowball before = system.thrownSnowballs()[0];
    EXPECT_TRUE(gather(system.update(heightmaps, windows, icicles, dt, 0, 1000, 900), bursts));
    EXPECT_TRUE(system.thrownSnowballs().empty());
    ASSERT_EQ(bursts.size(), 43u);  // trunc(1.5) + 42
    // A zero in the expected hit point stands for the ball's own new coordinate.
    const float newVx = before.vx;
    // There is no wind, so vx stays as it was and gravity changes vy alone.
    const float newVy = before.vy + 760 * dt;
    const float hx = c.hitPoint.x != 0 ? c.hitPoint.x : before.x + newVx * dt;
    const float hy = c.hitPoint.y != 0 ? c.hitPoint.y : before.y + newVy * dt;
    for (const BurstEmitSpec& b : bursts) {
      // Burst particles start up to 6 points either side of the hit point, and from 6 above to 4
      // below it.
      EXPECT_GE(b.x, hx - 6);
      EXPECT_LT(b.x, hx + 6);
      EXPECT_GE(b.y, hy - 6);
      EXPECT_LT(b.y, hy + 4);
    }
  }
}

// Being level with a window is not enough for a hit on its side: the ball's height must overlap
// the window, and it must be moving towards that side.
TEST(PlayModeSystem, BallsPassingBesideAWindowMissIt) {
  // The window spans y 400…700; a ball of radius 10 reaches its sides from y 390 to 710.
  const std::vector<Rect> windows{{300, 400, 400, 300}};
  struct Case {
    const char* name;
    float x, y, vx, vy;
  };
  // The first ball passes at y ≈ 726.9, below 710, and the second at about 346.9, above 390. The
  // third already overlaps the left edge at the start but is moving away, so it flies on.
  const std::vector<Case> cases{
      {"below the window, moving right", 270, 730, 700, -100},
      {"above the window, moving left", 730, 360, -700, -300},
      {"moving away from the left side", 290, 550, -700, -200},
  };
  SnowHeightmapManager heightmaps;
  IcicleSystem icicles(1, 10, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayModeSystem system = systemHolding(0, 0, 10, c.vx / 0.95f, (c.vy + 90) / 0.95f);
    std::vector<BurstEmitSpec> bursts;
    (void)system.releaseRollingSnowball(heightmaps, c.x, c.y, kScreen, bursts);
    EXPECT_FALSE(gather(system.update(heightmaps, windows, icicles, 0.05f, 0, 1000, 900), bursts));
    EXPECT_EQ(system.thrownSnowballs().size(), 1u);
    EXPECT_TRUE(bursts.empty());
  }
}

// No window rectangles are passed in, so the ledge in the heightmaps is what stops the ball. It
// falls from 490 to about 506.9 in one frame, crossing the top at 500.
TEST(PlayModeSystem, BallLandingOnALedgeAddsSnowThere) {
  SnowHeightmapManager heightmaps = windowLedge(4, 200, 600, 500);
  IcicleSystem icicles(1, 10, 4);
  PlayModeSystem system = systemHolding(0, 0, 10, 0, (300 + 90) / 0.95f);
  std::vector<BurstEmitSpec> bursts;
  (void)system.releaseRollingSnowball(heightmaps, 400, 490, kScreen, bursts);
  EXPECT_TRUE(gather(system.update(heightmaps, {}, icicles, 0.05f, 0, 1000, 900), bursts));
  EXPECT_TRUE(system.thrownSnowballs().empty());
  // The ball's snow stays where it landed; a radius of 10 adds 6 in total, summed over the ledge.
  EXPECT_FLOAT_EQ(snowTotal(heightmaps, LedgeID::window(4)), 6);
  ASSERT_EQ(bursts.size(), 43u);  // trunc(1.5) + 42
}

// The result of update says whether anything hit during the frame, not how many did, so three
// landings give one sound while each still has its own burst.
TEST(PlayModeSystem, SeveralHitsInOneFrameGiveOneThump) {
  SnowHeightmapManager heightmaps;
  IcicleSystem icicles(1, 10, 4);
  PlayModeSystem system(kSeed);
  std::vector<BurstEmitSpec> bursts;
  for (int i = 0; i < 3; ++i) {
    system.setRollingSnowball({0, 0, 8, 0, 500});
    (void)system.releaseRollingSnowball(heightmaps, 100.0f + 200.0f * static_cast<float>(i), 885,
                                        kScreen, bursts);
  }
  EXPECT_TRUE(gather(system.update(heightmaps, {}, icicles, 0.02f, 0, 1000, 900), bursts));
  EXPECT_TRUE(system.thrownSnowballs().empty());
  EXPECT_EQ(bursts.size(), 3u * 42u);
  // The report covers a single frame: with no balls left, the next update gives no thump.
  EXPECT_FALSE(gather(system.update(heightmaps, {}, icicles, 0.02f, 0, 1000, 900), bursts));
}

// Age advances with update: 1790 frames of 0.05 s make 89.5 s, and 20 more reach 90.5 s. Stopping
// half a second either side of the limit leaves room for rounding in the running sum.
TEST(PlayModeSystem, PlacedBallsMeltAfterNinetySeconds) {
  SnowHeightmapManager heightmaps;
  IcicleSystem icicles(1, 10, 4);
  PlayModeSystem system = systemHolding(100, 100, 8, 0, 0);
  std::vector<BurstEmitSpec> bursts;
  (void)system.releaseRollingSnowball(heightmaps, 100, 100, kScreen, bursts);
  for (int i = 0; i < 1790; ++i) {
    (void)gather(system.update(heightmaps, {}, icicles, 0.05f, 0, 1000, 900), bursts);
  }
  ASSERT_EQ(system.placedSnowballs().size(), 1u);
  EXPECT_NEAR(system.placedSnowballs()[0].age, 89.5f, 1e-2f);
  for (int i = 0; i < 20; ++i) {
    (void)gather(system.update(heightmaps, {}, icicles, 0.05f, 0, 1000, 900), bursts);
  }
  EXPECT_TRUE(system.placedSnowballs().empty());
}

// Clearing removes what stands on the desktop and leaves moving balls alone.
TEST(PlayModeSystem, ClearingKeepsBallsInFlightAndInHand) {
  SnowHeightmapManager heightmaps;
  PlayModeSystem system(kSeed);
  std::vector<BurstEmitSpec> bursts;
  system.setRollingSnowball({0, 0, 8, 0, 0});
  (void)system.releaseRollingSnowball(heightmaps, 100, 100, kScreen, bursts);
  (void)system.addSnowman(500, 890);
  system.setRollingSnowball({0, 0, 8, 500, 0});
  (void)system.releaseRollingSnowball(heightmaps, 100, 100, kScreen, bursts);
  // Has to come after the last release, which would otherwise throw this ball and leave the hand
  // empty.
  system.beginRolling(30, 40);

  system.clearPlacedSnowballsAndSnowmen();
  EXPECT_TRUE(system.placedSnowballs().empty());
  EXPECT_TRUE(system.snowmen().empty());
  EXPECT_EQ(system.thrownSnowballs().size(), 1u);
  EXPECT_TRUE(system.rollingSnowball().has_value());
  // The snowman counter is not reset, so a number already given out is not used again after
  // clearing.
  EXPECT_EQ(system.nextSnowmanID(), 2);
}

// Play mode is on while either the sticky flag or the held key asks for it. The setters report
// whether that combined state changed, not whether their own flag did.
TEST(PlayModeSystem, SwitchingPlayModeReportsChangesAndLaunchesTheHeldBall) {
  PlayModeSystem system(kSeed);
  EXPECT_FALSE(system.isActive());
  EXPECT_TRUE(system.setStickyPlayMode(true));
  // Setting the same value again changes nothing and so reports false.
  EXPECT_FALSE(system.setStickyPlayMode(true));
  EXPECT_TRUE(system.setHoldOptionActive(false) == false);
  EXPECT_FALSE(system.setHoldOptionActive(true));  // already active through sticky
  // With Alt held, the sticky flag follows but play mode stays on.
  EXPECT_FALSE(system.setStickyPlayMode(false));
  EXPECT_FALSE(system.isStickyPlayMode());
  EXPECT_TRUE(system.isActive());

  // Letting go of Alt with a ball in hand throws it by its own momentum, even slowly.
  system.setRollingSnowball({200, 300, 12, 40, 0});
  EXPECT_TRUE(system.setHoldOptionActive(false));
  EXPECT_FALSE(system.rollingSnowball().has_value());
  ASSERT_EQ(system.thrownSnowballs().size(), 1u);
  // It leaves from where it was held, since there is no release point: 0.95 × 40 = 38 sideways and
  // 90 upwards from the lift.
  EXPECT_EQ(system.thrownSnowballs()[0], (PlayThrownSnowball{200, 300, 0.95f * 40, -90, 12, 0}));

  // Switching sticky play mode off does the same.
  EXPECT_TRUE(system.setStickyPlayMode(true));
  // Even a ball at rest is thrown, rising on the lift alone.
  system.setRollingSnowball({10, 20, 9, 0, 0});
  EXPECT_TRUE(system.setStickyPlayMode(false));
  EXPECT_EQ(system.thrownSnowballs().size(), 2u);

  // Deactivating discards the ball instead.
  EXPECT_FALSE(system.deactivate());
  EXPECT_TRUE(system.setStickyPlayMode(true));
  system.beginRolling(5, 5);
  EXPECT_TRUE(system.deactivate());
  EXPECT_FALSE(system.rollingSnowball().has_value());
  // Still the two earlier throws: the ball in hand was dropped without being launched.
  EXPECT_EQ(system.thrownSnowballs().size(), 2u);
  EXPECT_FALSE(system.isActive());
}

// The particles of a puff or an impact as the generator deals them: per particle the angle,
// speed, two jitters, radius, lifetime and spin, in that order.
struct RadialCase {
  // Most values come as a start and a span, and a draw r from 0 up to 1 gives start + span × r. A
  // jitter of −14 with span 28 thus covers −14 to 14.
  float angleFrom, angleSpan, speedFrom, speedSpan, jx, jxSpan, jy, jySpan;
  // Particles whose index divides evenly by this are sparkles, so the first one is always a
  // sparkle.
  int sparkleEvery;
  float sparkleRadius, snowRadius, radiusSpanSparkle, radiusSpanSnow;
  // Lift is taken off vy, which throws the whole burst upwards.
  float lifetime, lifetimeSpan, spin, spinSpan, lift;
};

// The generator is passed by reference, so a second call goes on where the first stopped, as the
// system's own generator does between events.
std::vector<BurstEmitSpec> dealRadial(FastRNG& rng, const RadialCase& c, int count, float x,
                                      float y) {
  std::vector<BurstEmitSpec> out;
  for (int i = 0; i < count; ++i) {
    // Each draw has its own statement because the order is what is being tested; several draws
    // among the arguments of one call would run in an unspecified order.
    const float angle = c.angleFrom + c.angleSpan * rng.nextFloat();
    const float speed = c.speedFrom + c.speedSpan * rng.nextFloat();
    const float jx = c.jx + c.jxSpan * rng.nextFloat();
    const float jy = c.jy + c.jySpan * rng.nextFloat();
    const bool sparkle = i % c.sparkleEvery == 0;
    // One branch runs, so each particle uses seven draws whichever kind it is, and the particles
    // after it stay in step.
    const float radius = sparkle ? c.sparkleRadius + c.radiusSpanSparkle * rng.nextFloat()
                                 : c.snowRadius + c.radiusSpanSnow * rng.nextFloat();
    const float lifetime = c.lifetime + c.lifetimeSpan * rng.nextFloat();
    const float spin = c.spin + c.spinSpan * rng.nextFloat();
    BurstEmitSpec b;
    b.x = x + jx;
    b.y = y + jy;
    b.vx = speed * std::cos(angle);
    b.vy = speed * std::sin(angle) - c.lift;
    b.radius = radius;
    b.lifetime = lifetime;
    b.spin = spin;
    b.kind = sparkle ? 1 : 0;
    out.push_back(b);
  }
  return out;
}

// Compares with tolerances, looser for velocities, whose larger values carry larger rounding
// errors. Colour is left out because the dealing helper does not set it.
void expectSameParticles(const std::vector<BurstEmitSpec>& actual,
                         const std::vector<BurstEmitSpec>& expected) {
  // Ends this helper alone, not the test that called it; it keeps the loop from reading past the
  // shorter list.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(actual[i].x, expected[i].x, 1e-3f);
    EXPECT_NEAR(actual[i].y, expected[i].y, 1e-3f);
    EXPECT_NEAR(actual[i].vx, expected[i].vx, 1e-2f);
    EXPECT_NEAR(actual[i].vy, expected[i].vy, 1e-2f);
    EXPECT_NEAR(actual[i].radius, expected[i].radius, 1e-5f);
    EXPECT_NEAR(actual[i].lifetime, expected[i].lifetime, 1e-5f);
    EXPECT_NEAR(actual[i].spin, expected[i].spin, 1e-5f);
    EXPECT_EQ(actual[i].kind, expected[i].kind);
  }
}

// Changing the order or number of random draws in the system shifts every later particle, and this
// test notices it.
TEST(PlayModeSystem, PuffsAndImpactsDrawInTheirFixedOrder) {
  // The angles run from −π to about 0.15, the upper half of the circle and slightly beyond on a
  // y-down screen, so a puff rises from the surface. Sparkles have radii from 5 to 8.5 and snow
  // from 2.5 to 5.2.
  const RadialCase puff{-std::numbers::pi_v<float>,
                        3.2915926f,
                        45,
                        175,
                        -14,
                        28,
                        -14,
                        28,
                        4,
                        5,
                        2.5f,
                        3.5f,
                        2.7f,
                        0.7f,
                        0.75f,
                        -4,
                        8,
                        35};
  // An impact sprays over the full circle, with a sparkle every sixth particle instead of every
  // fourth.
  const RadialCase impact{0,    2 * std::numbers::pi_v<float>,
                          55,   265,
                          -6,   12,
                          -6,   10,
                          6,    4.8f,
                          2.8f, 3.4f,
                          3.4f, 0.55f,
                          0.8f, -4.5f,
                          9,    45};
  SnowHeightmapManager heightmaps;
  IcicleSystem icicles(1, 10, 4);
  PlayModeSystem system = systemHolding(0, 0, 8, 0, 0);
  // Must be built just as the system builds its own generator, or not a single particle will
  // match.
  FastRNG rng(kSeed, 1);
  std::vector<BurstEmitSpec> bursts;
  (void)system.releaseRollingSnowball(heightmaps, 300, 100, kScreen, bursts);
  // The puff starts at the resting ball's centre, 0.85 × 8 = 6.8 above the ground at 890.
  expectSameParticles(bursts, dealRadial(rng, puff, 10, 300, 890 - 6.8f));

  // The list is emptied but the generator is not restarted, so the impact has to continue from the
  // draws after the puff.
  bursts.clear();
  system.setRollingSnowball({0, 0, 8, 0, 500});
  (void)system.releaseRollingSnowball(heightmaps, 600, 885, kScreen, bursts);
  (void)gather(system.update(heightmaps, {}, icicles, 0.02f, 0, 1000, 900), bursts);
  expectSameParticles(bursts, dealRadial(rng, impact, 42, 600, 896));
}

// A seed of zero is replaced with a fixed constant, so both systems must deal identical puffs.
TEST(PlayModeSystem, ZeroSeedTakesTheSystemsConstant) {
  SnowHeightmapManager heightmaps;
  PlayModeSystem zero(0);
  PlayModeSystem constant(0x5A0B4A11);
  std::vector<BurstEmitSpec> fromZero;
  std::vector<BurstEmitSpec> fromConstant;
  for (PlayModeSystem* system : {&zero, &constant}) {
    system->setRollingSnowball({50, 50, 8, 0, 0});
    (void)system->releaseRollingSnowball(heightmaps, 50, 50, kScreen,
                                         system == &zero ? fromZero : fromConstant);
  }
  EXPECT_EQ(fromZero, fromConstant);
  PlayModeSystem other(99);
  std::vector<BurstEmitSpec> fromOther;
  other.setRollingSnowball({50, 50, 8, 0, 0});
  (void)other.releaseRollingSnowball(heightmaps, 50, 50, kScreen, fromOther);
  // Shows that the seed matters at all; if every seed gave the same puff, the equality above would
  // prove nothing.
  EXPECT_NE(fromZero, fromOther);
}

// The order in the buffer is the order of drawing, so the ball in hand appears above the placed
// ones.
TEST(PlayModeSystem, DrawsPlacedBallsThenTheRollingBall) {
  PlayModeSystem system(kSeed);
  SnowHeightmapManager heightmaps;
  std::vector<BurstEmitSpec> bursts;
  system.setRollingSnowball({100, 0, 10, 0, 0});
  (void)system.releaseRollingSnowball(heightmaps, 100, 0, kScreen, bursts);
  system.beginRolling(300, 200);

  std::vector<OverlayVertex> buffer(64);
  OverlayVertexWriter writer(buffer);
  system.appendGeometry(writer, false, 0, 0);
  // Four quads of 6 vertices: two for the placed ball and two for the rolling one.
  ASSERT_EQ(writer.count, 24);
  const float ballY = 890 - 8.5f;
  // Shadow, ball, glow, rolling ball: centres are the mean of each quad's corners A and D.
  const auto centre = [&](int quad) {
    const OverlayVertex& a = buffer[static_cast<std::size_t>(6 * quad)];
    const OverlayVertex& d = buffer[static_cast<std::size_t>(6 * quad + 4)];
    return Float2{(a.position.x + d.position.x) / 2, (a.position.y + d.position.y) / 2};
  };
  // The shadow's centre lies 7.2 points below that of this radius-10 ball.
  EXPECT_FLOAT_EQ(centre(0).y, ballY + 7.2f);
  EXPECT_FLOAT_EQ(centre(1).y, ballY);
  EXPECT_EQ(buffer[6].params, (Float4{4, 0, 0.92f, 0.08f}));
  EXPECT_EQ(centre(2), (Float2{300, 200}));
  EXPECT_EQ(buffer[12].params.x, 1);
  // The difference between the same two corners gives the glow's full width, 2 × 1.55 × 8 = 24.8
  // for a new ball of radius 8.
  EXPECT_NEAR(buffer[16].position.x - buffer[12].position.x, 2 * 1.55f * 8, 1e-4f);
  EXPECT_EQ(buffer[18].params, (Float4{4, 0, 0.95f, 0.08f}));
}

// When the buffer runs out, a quad is left out completely; half a quad would draw as a stray
// triangle.
TEST(PlayModeSystem, ShapesThatDoNotFitAreDroppedWhole) {
  PlayModeSystem system(kSeed);
  SnowHeightmapManager heightmaps;
  std::vector<BurstEmitSpec> bursts;
  system.setRollingSnowball({100, 0, 10, 0, 0});
  (void)system.releaseRollingSnowball(heightmaps, 100, 0, kScreen, bursts);
  system.beginRolling(300, 200);
  // Each nonzero capacity is one vertex short of a full quad: 5 holds none, 11 holds one, 17 two
  // and 23 three of the four.
  for (std::int64_t capacity : {0, 5, 11, 17, 23}) {
    SCOPED_TRACE(capacity);
    // The 8 spare vertices beyond the stated capacity stay at their default value unless something
    // writes too far.
    std::vector<OverlayVertex> buffer(static_cast<std::size_t>(capacity) + 8);
    OverlayVertexWriter writer(buffer.data(), capacity);
    system.appendGeometry(writer, false, 0, 0);
    EXPECT_EQ(writer.count, capacity / 6 * 6);
    for (std::size_t i = static_cast<std::size_t>(capacity); i < buffer.size(); ++i) {
      EXPECT_EQ(buffer[i], OverlayVertex{});
    }
  }
}

// Icicles close to where a thrown ball strikes are knocked off, and the total number still hanging
// drops as well.
TEST(PlayModeSystem, KnocksIciclesNearTheHitPoint) {
  // A window that stands still grows icicles under its bottom edge at y = 600.
  IcicleSystem icicles(5, 0, 4);
  const std::vector<WindowBottomLedge> bottoms{testing::windowBottom(9, 300, 700, 600)};
  (void)icicles.syncLedges(bottoms, true);
  std::vector<BurstEmitSpec> scratch;
  // Runs 30 seconds of growth, so that there are icicles of useful length to hit.
  for (int i = 0; i < 600; ++i)
    (void)gather(icicles.step(IcicleGrowth::enabled, {}, 0.05f, 900), scratch);
  const auto nearHit = [&] {
    int count = 0;
    for (const HangingIcicle& icicle : icicles.hangingIcicles(9)) {
      // Offsets are counted from the window's left edge at 300. Icicles shorter than 3 are left
      // out of the count.
      if (std::abs(300 + icicle.offsetX - 500) < 40 && icicle.currentLength >= 3) ++count;
    }
    return count;
  };
  const int hanging = icicles.hangingIcicleCount();
  const int hangingNearHit = nearHit();
  // Growth is partly random; without an icicle near x = 500 the comparison below would have
  // nothing to show.
  ASSERT_GT(hangingNearHit, 0) << "the window grew no icicles where the ball strikes";
  SnowHeightmapManager heightmaps;
  PlayModeSystem system = systemHolding(0, 0, 10, 0, 0);
  std::vector<BurstEmitSpec> bursts;
  // Replaces the resting ball from the line above. It leaves at 600 × 0.95 − 90 = 480 downwards
  // and falls from 560 to about 585.9 in one frame.
  system.setRollingSnowball({0, 0, 10, 0, 600});
  (void)system.releaseRollingSnowball(heightmaps, 500, 560, kScreen, bursts);
  // The window is just 20 points tall, so the hit on its top at y = 580 is close to the icicles
  // under its bottom edge at 600.
  const std::vector<Rect> windows{{300, 580, 400, 20}};
  EXPECT_TRUE(gather(system.update(heightmaps, windows, icicles, 0.05f, 0, 1000, 900), bursts));
  EXPECT_LT(nearHit(), hangingNearHit);
  EXPECT_LT(icicles.hangingIcicleCount(), hanging);
}

// Mixes rolling through snow, releases, throws and flight, because an allocation in any of these
// would recur in every frame of play.
TEST(PlayModeSystem, FramesAfterWarmUpAllocateNothing) {
  SnowHeightmapManager heightmaps = dockLedge(100, 900, 860);
  testing::addWindowLedge(heightmaps, 2, 200, 500, 400);
  testing::pileSnow(heightmaps, 200, 500, 400, 5);
  IcicleSystem icicles(1, 10, 4);
  const std::vector<Rect> windows{{200, 400, 300, 200}};
  PlayModeSystem system(kSeed);
  std::vector<BurstEmitSpec> bursts;
  // Room is taken up front, so the test's own list does not grow and add to the count; clear keeps
  // that room.
  bursts.reserve(4096);
  const auto frame = [&](int i) {
    bursts.clear();
    // Each roll lasts 50 frames and moves 4 points per frame, from x = 250 to 446 along the piled
    // window top.
    const auto f = static_cast<float>(i % 50);
    if (i % 50 == 0) system.beginRolling(250, 395);
    gather(system.dragRollingSnowball(heightmaps, 250 + 4 * f, 395, 0.016f), bursts);
    if (i % 50 == 49) {
      (void)system.releaseRollingSnowball(heightmaps, 250 + 4 * f, 395, kScreen, bursts);
    }
    // Takes the place of the ball being rolled and throws at once, its speed of about 360 being
    // well over the limit. The next drag then finds the hand empty and starts a new ball.
    if (i % 7 == 0) system.setRollingSnowball({600, 300, 10, 200, -300});
    if (i % 7 == 0) (void)system.releaseRollingSnowball(heightmaps, 600, 300, kScreen, bursts);
    (void)gather(system.update(heightmaps, windows, icicles, 0.016f, 30, 1000, 900), bursts);
  };
  // Lets the containers reach their working size first; allocations made during these frames are
  // allowed.
  for (int i = 0; i < 400; ++i)
    frame(i);
  const std::int64_t before = mistvale::testing::allocationCount();
  // The frame number goes on from 400, so the cycles of 7 and 50 frames continue without a jump.
  for (int i = 400; i < 2400; ++i)
    frame(i);
  EXPECT_EQ(mistvale::testing::allocationCount() - before, 0);
}

}  // namespace
}  // namespace mistvale
