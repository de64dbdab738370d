/*
 * Drives the icicle system through its whole cycle and compares rows, speeds, shards and vertices
 * with values worked out here. Window edges enter through syncLedges, which lays out rows and
 * drops icicles whose window moved, was covered or vanished. Then step counts the waiting time,
 * grows the rows, moves what is falling and reports shatters as bursts with a cue. Hits and knocks
 * turn hanging icicles into falling ones, and appendGeometry draws both kinds. A row has to be
 * synced before it can grow, and grown before anything can fall, so most tests begin with a sync
 * and growFully.
 */
#include "core/scene/icicle_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "allocation_counter/allocation_counter.h"
#include "core/scene/fast_rng.h"
#include "core/scene/overlay_vertex.h"
#include "gather_bursts.h"

namespace mistvale {
namespace {

// Icicles that meet no ledge shatter 3 points above this, at y 897.
constexpr float kScreenHeight = 900;
constexpr std::uint64_t kSeed = 0x1234ABCDULL;

WindowBottomLedge bottomEdge(std::int64_t number, float minX, float maxX, float y,
                             std::vector<ExposedInterval> pieces) {
  // The pieces are in screen coordinates, unlike the icicles' offsets, which count from minX.
  return {number, minX, maxX, y, std::move(pieces)};
}

// A window whose whole bottom edge is exposed.
WindowBottomLedge openEdge(std::int64_t number, float minX, float maxX, float y) {
  return bottomEdge(number, minX, maxX, y, {{minX, maxX}});
}

// Windows must stand still for 10 seconds before growth starts, and a move of 4 points shakes the
// icicles off.
IcicleSystem makeSystem() {
  return IcicleSystem(kSeed, 10, 4);
}

// Lets every tracked window stand still long enough for its icicles to reach full length.
void growFully(IcicleSystem& icicles) {
  std::vector<BurstEmitSpec> bursts;
  gather(icicles.step(IcicleGrowth::enabled, {}, 10, kScreenHeight), bursts);
  // The first step reaches the 10-second threshold. This one makes sure of full length: even the
  // slowest rate, 3.8 points per second, gives 76 points in 20 seconds, more than the longest
  // target of under 42.
  gather(icicles.step(IcicleGrowth::enabled, {}, 20, kScreenHeight), bursts);
}

// Steps until nothing is falling any more; returns the shards of every shatter on the way.
std::vector<BurstEmitSpec> fallToTheEnd(IcicleSystem& icicles,
                                        std::span<const LedgeHeightmap> surfaces = {}) {
  std::vector<BurstEmitSpec> bursts;
  // The limit of 2000 steps, about 33 seconds, turns an icicle that never lands into a failed
  // expectation instead of an endless loop. Growth is paused so that the hanging rows stay as they
  // are meanwhile.
  for (int i = 0; i < 2000 && icicles.hasFallingIcicles(); ++i) {
    gather(icicles.step(IcicleGrowth::paused, surfaces, 1.0f / 60, kScreenHeight), bursts);
  }
  EXPECT_FALSE(icicles.hasFallingIcicles());
  return bursts;
}

// Counts with the system's own limit, because shorter icicles vanish without becoming falling
// ones.
int countLongEnoughToFall(std::span<const HangingIcicle> row) {
  return static_cast<int>(std::count_if(row.begin(), row.end(), [](const HangingIcicle& icicle) {
    return icicle.currentLength >= IcicleSystem::kShortestFallingLength;
  }));
}

// --- Laying out a window's row -------------------------------------------------------------

TEST(IcicleSystem, LayoutFollowsTheFirstDrawsOfTheWindowsOwnGenerator) {
  // The first cluster of window 7 on a piece 100…700, worked through by hand from the
  // generator seeded with the window number.
  const std::int64_t number = 7;
  // The row depends on the window number alone and not on the system's seed, so the draws can be
  // repeated here. Each statement below takes the next draw, and swapping two of them would shift
  // every value after.
  FastRNG rng((static_cast<std::uint64_t>(number) * 0x9E3779B97F4A7C15ULL) ^ 0xA5A55A5AF0F00F0FULL,
              1);
  const float x = 100 + 10 + 14 * rng.nextFloat();
  // The draw is below 1, so the cast gives 0, 1 or 2 and the cluster holds one to three icicles.
  const int size = static_cast<int>(3 * rng.nextFloat()) + 1;
  rng.nextFloat();  // The spacing draw of the first icicle, which it does not use.
  const float length = 20 + 22 * rng.nextFloat();
  // The width follows the length, from 11 to 15 % of it, but not below 2.2: a length of 30 with a
  // draw of 0.5 gives 0.13 × 30 = 3.9.
  const float halfWidth = std::max(2.2f, (0.11f + 0.04f * rng.nextFloat()) * length);
  const float growthRate = 3.8f + 3.4f * rng.nextFloat();
  const float glintPhase = 6.28318f * rng.nextFloat();

  const std::vector<HangingIcicle> row =
      IcicleSystem::generateIcicles(bottomEdge(number, 50, 750, 300, {{100, 700}}));
  // More clusters follow on a piece this wide, so the size of the first is only a lower bound.
  ASSERT_GE(static_cast<int>(row.size()), size);
  // The root lies between 110 and 124 on screen, but the offset counts from the window's left end
  // at 50, not from the start of the piece at 100.
  EXPECT_FLOAT_EQ(row[0].offsetX, x - 50);
  EXPECT_FLOAT_EQ(row[0].targetLength, length);
  EXPECT_FLOAT_EQ(row[0].baseHalfWidth, halfWidth);
  EXPECT_FLOAT_EQ(row[0].growthRate, growthRate);
  EXPECT_FLOAT_EQ(row[0].glintPhase, glintPhase);
  EXPECT_EQ(row[0].currentLength, 0);
}

TEST(IcicleSystem, LayoutOfAZeroSeedWindowUsesTheFallbackState) {
  // The window number whose spread equals the mixing constant gives a zero state; its row
  // must come from the fallback seed instead of a generator stuck at 0.
  std::uint64_t inverse = 0x9E3779B97F4A7C15ULL;  // Newton's iteration for the inverse mod 2^64.
  // An odd number is its own inverse in the lowest 3 bits, and each round doubles the correct
  // bits: 6, 12, 24, 48, 96. Five rounds cover 64 bits and the sixth changes nothing.
  for (int i = 0; i < 6; ++i)
    inverse *= 2 - 0x9E3779B97F4A7C15ULL * inverse;
  // Multiplying this number by the spreading factor cancels the inverse and leaves the mixing
  // constant, so the XOR of the two is 0.
  const auto number = static_cast<std::int64_t>(0xA5A55A5AF0F00F0FULL * inverse);
  ASSERT_EQ(static_cast<std::uint64_t>(number) * 0x9E3779B97F4A7C15ULL, 0xA5A55A5AF0F00F0FULL);

  FastRNG rng(0x0123456789ABCDEFULL, 1);
  // The piece starts at 0 here, so only the 10-point margin and the first draw remain.
  const float x = 10 + 14 * rng.nextFloat();
  const std::vector<HangingIcicle> row = IcicleSystem::generateIcicles(openEdge(number, 0, 600, 0));
  ASSERT_FALSE(row.empty());
  EXPECT_FLOAT_EQ(row[0].offsetX, x);
  // A stuck generator would draw 0 every time: every icicle the same and 20 points long.
  EXPECT_NE(row[0].targetLength, 20.0f);
}

// One window with its exposed pieces, and the least and most icicles its row may hold.
struct PatternCase {
  const char* name;
  std::int64_t windowNumber;
  std::vector<ExposedInterval> pieces;
  int minCount;
  int maxCount;
};

TEST(IcicleSystem, LayoutPerWindowNumberAndPieces) {
  // A root needs 10 points to the left end of its piece and more than 8 to the right. For 100 to
  // 118 that leaves nothing between 110 and 110. For 100 to 120 it leaves 110 to 112, which the
  // first draw of up to 14 points overshoots for window 11. The two short pieces each offer 42
  // points.
  const std::vector<PatternCase> cases = {
      {"no pieces", 3, {}, 0, 0},
      {"piece just under 18 points", 3, {{100, 117.9f}}, 0, 0},
      {"18-point piece leaves no room past its first 10 points", 3, {{100, 118}}, 0, 0},
      {"20-point piece still too short", 11, {{100, 120}}, 0, 0},
      {"wide piece fills up to the cluster limit", 3, {{0, 2000}}, 28, 30},
      {"wide piece of another window", 90210, {{0, 2000}}, 28, 30},
      {"negative window number", -42, {{0, 2000}}, 28, 30},
      {"two short pieces", 5, {{0, 60}, {200, 260}}, 2, 12},
  };
  for (const PatternCase& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowBottomLedge edge = bottomEdge(c.windowNumber, -20, 2100, 400, c.pieces);
    const std::vector<HangingIcicle> row = IcicleSystem::generateIcicles(edge);
    EXPECT_GE(static_cast<int>(row.size()), c.minCount);
    EXPECT_LE(static_cast<int>(row.size()), c.maxCount);
    for (const HangingIcicle& icicle : row) {
      const float rootX = edge.minX + icicle.offsetX;
      const bool inAPiece = std::any_of(c.pieces.begin(), c.pieces.end(), [&](auto piece) {
        // The right limit is exclusive, as the 18-point case needs.
        return piece.lower + 10 <= rootX && rootX < piece.upper - 8;
      });
      EXPECT_TRUE(inAPiece) << rootX;
      EXPECT_GE(icicle.targetLength, 12);
      EXPECT_LT(icicle.targetLength, 42);
      EXPECT_GE(icicle.baseHalfWidth, 2.2f);
      // A target of 12 would allow only 1.8, so the minimum of 2.2 applies there; a target of 40
      // allows up to 6.
      EXPECT_LE(icicle.baseHalfWidth, std::max(2.2f, 0.15f * icicle.targetLength));
      EXPECT_GE(icicle.growthRate, 3.8f);
      EXPECT_LT(icicle.growthRate, 7.2f);
      EXPECT_GE(icicle.glintPhase, 0);
      EXPECT_LT(icicle.glintPhase, 6.28318f);
      EXPECT_EQ(icicle.currentLength, 0);
    }
    // The same window always grows the same row.
    EXPECT_EQ(IcicleSystem::generateIcicles(edge), row);
  }
}

TEST(IcicleSystem, DifferentWindowNumbersGrowDifferentRows) {
  const auto rowOf = [](std::int64_t number) {
    return IcicleSystem::generateIcicles(openEdge(number, 0, 800, 100));
  };
  EXPECT_NE(rowOf(1), rowOf(2));
  EXPECT_NE(rowOf(1), rowOf(1001));
  // The row is relative to the window's left end: the same window moved keeps its pattern.
  const std::vector<HangingIcicle> here = rowOf(9);
  // The same width, moved 300 points right and 400 down, so the generator makes the same draws.
  const std::vector<HangingIcicle> moved =
      IcicleSystem::generateIcicles(openEdge(9, 300, 1100, 500));
  ASSERT_EQ(here.size(), moved.size());
  for (std::size_t i = 0; i < here.size(); ++i) {
    // Roots are placed in screen coordinates and then made relative again, which rounds
    // differently further from 0. The lengths involve no position and must match exactly.
    EXPECT_NEAR(here[i].offsetX, moved[i].offsetX, 1e-3f);
    EXPECT_EQ(here[i].targetLength, moved[i].targetLength);
  }
}

// --- Tracking and growth ---------------------------------------------------------------------

TEST(IcicleSystem, InitClampsThresholdsAndReplacesAZeroSeed) {
  struct Case {
    float stationary;
    float snap;
    float expectedStationary;
    float expectedSnap;
  };
  // Negative and NaN waiting times become 0. The movement threshold has a floor of 1, which NaN
  // takes too.
  const std::vector<Case> cases = {{10, 4, 10, 4}, {-3, 0.5f, 0, 1}, {NAN, NAN, 0, 1}};
  for (const Case& c : cases) {
    const IcicleSystem icicles(1, c.stationary, c.snap);
    EXPECT_EQ(icicles.stationaryThreshold(), c.expectedStationary);
    EXPECT_EQ(icicles.snapMoveThreshold(), c.expectedSnap);
  }

  // A zero seed behaves exactly like the system's constant.
  IcicleSystem zero(0, 10, 4);
  IcicleSystem constant(0x1C1C1E55, 10, 4);
  for (IcicleSystem* system : {&zero, &constant}) {
    const WindowBottomLedge edge = openEdge(4, 0, 600, 100);
    system->syncLedges({&edge, 1}, true);
    growFully(*system);
    // Knocking draws the falling speeds from the system's own generator. The rows would match for
    // any seed, so the comparison needs these draws.
    system->knockAll(0);
  }
  // The form with both ends also compares the lengths of the lists.
  EXPECT_TRUE(std::equal(zero.fallingIcicles().begin(), zero.fallingIcicles().end(),
                         constant.fallingIcicles().begin(), constant.fallingIcicles().end()));
  // Two empty lists would be equal as well and prove nothing about the seed.
  EXPECT_FALSE(zero.fallingIcicles().empty());
}

TEST(IcicleSystem, AWindowTooNarrowIsStillTrackedWithAnEmptyRow) {
  IcicleSystem icicles = makeSystem();
  // The pieces are 15 and 17 points wide, both too short for a root. The window must still be
  // known, so that later syncs compare against its position.
  const WindowBottomLedge edge = bottomEdge(12, 0, 300, 100, {{0, 15}, {100, 117}});
  icicles.syncLedges({&edge, 1}, true);
  EXPECT_EQ(icicles.trackedWindowCount(), 1);
  EXPECT_TRUE(icicles.hangingIcicles(12).empty());
}

TEST(IcicleSystem, IciclesWaitForTheStationaryThresholdThenGrowToTheirTargets) {
  IcicleSystem icicles = makeSystem();
  const WindowBottomLedge edge = openEdge(21, 0, 900, 200);
  icicles.syncLedges({&edge, 1}, true);
  std::vector<BurstEmitSpec> bursts;

  // 99 steps of 0.1 add up to 9.9 seconds, just short of the threshold.
  for (int i = 0; i < 99; ++i)
    gather(icicles.step(IcicleGrowth::enabled, {}, 0.1f, kScreenHeight), bursts);
  // The count leaves out icicles that have not grown, so it is 0 even though the row has already
  // been laid out.
  EXPECT_EQ(icicles.hangingIcicleCount(), 0);
  for (const HangingIcicle& icicle : icicles.hangingIcicles(21))
    EXPECT_EQ(icicle.currentLength, 0);

  // Without growth enabled the waiting time does not count either.
  gather(icicles.step(IcicleGrowth::paused, {}, 5, kScreenHeight), bursts);
  EXPECT_NEAR(*icicles.stationarySeconds(21), 9.9f, 1e-3f);

  // This step carries the wait from 9.9 to 10.1 seconds. Growth counts the whole step, not just
  // the 0.1 past the threshold, hence the factor 0.2 below.
  gather(icicles.step(IcicleGrowth::enabled, {}, 0.2f, kScreenHeight), bursts);
  for (const HangingIcicle& icicle : icicles.hangingIcicles(21)) {
    EXPECT_FLOAT_EQ(icicle.currentLength, icicle.growthRate * 0.2f);
  }
  growFully(icicles);
  const auto row = icicles.hangingIcicles(21);
  ASSERT_FALSE(row.empty());
  for (const HangingIcicle& icicle : row)
    EXPECT_EQ(icicle.currentLength, icicle.targetLength);
  EXPECT_EQ(icicles.hangingIcicleCount(), static_cast<int>(row.size()));
  // Waiting and growing shatter nothing, so all the steps so far must have left the list empty.
  EXPECT_TRUE(bursts.empty());
}

// How far the left end, the right end and the height of the edge shift, and whether that shakes
// the row off.
struct MoveCase {
  const char* name;
  float dMinX;
  float dMaxX;
  float dY;
  bool drops;
};

TEST(IcicleSystem, MovementAtTheSnapThresholdDropsTheGrownIcicles) {
  // The threshold is inclusive, so 4 points drop the row and 3.9 do not. Left end, right end and
  // height count separately: a resize that moves just the right end is enough.
  const std::vector<MoveCase> cases = {
      {"still", 0, 0, 0, false},
      {"3.9 points sideways", 3.9f, 3.9f, 0, false},
      {"4 points sideways", 4, 4, 0, true},
      {"4 points down", 0, 0, 4, true},
      {"3.9 points up", 0, 0, -3.9f, false},
      {"resized by 5 points", 0, 5, 0, true},
      {"moved 40 points left", -40, -40, 0, true},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    IcicleSystem icicles = makeSystem();
    const WindowBottomLedge before = openEdge(31, 100, 700, 300);
    icicles.syncLedges({&before, 1}, true);
    growFully(icicles);
    // A copy, because hangingIcicles shows the system's own row, which the next sync may replace.
    const std::vector<HangingIcicle> grown(icicles.hangingIcicles(31).begin(),
                                           icicles.hangingIcicles(31).end());

    const WindowBottomLedge after =
        bottomEdge(31, 100 + c.dMinX, 700 + c.dMaxX, 300 + c.dY, {{100 + c.dMinX, 700 + c.dMaxX}});
    const int dropped = icicles.syncLedges({&after, 1}, true);
    if (!c.drops) {
      EXPECT_EQ(dropped, 0);
      EXPECT_TRUE(std::equal(grown.begin(), grown.end(), icicles.hangingIcicles(31).begin(),
                             icicles.hangingIcicles(31).end()));
      continue;
    }
    EXPECT_EQ(dropped, static_cast<int>(grown.size()));
    ASSERT_EQ(icicles.fallingIcicles().size(), grown.size());
    for (std::size_t i = 0; i < grown.size(); ++i) {
      const FallingIcicle& falling = icicles.fallingIcicles()[i];
      // They fall from where they hung, carried along by 2.2 times the sideways move.
      EXPECT_FLOAT_EQ(falling.x, 100 + grown[i].offsetX);
      EXPECT_FLOAT_EQ(falling.y, 300);
      // A move of 40 points to the left adds 2.2 × −40 = −88, so the speeds then lie between −123
      // and −53.
      EXPECT_GE(falling.vx, -35 + 2.2f * c.dMinX);
      EXPECT_LT(falling.vx, 35 + 2.2f * c.dMinX);
      EXPECT_GE(falling.vy, 12);
      EXPECT_LT(falling.vy, 55);
      // The row was fully grown, so each icicle falls at its target length.
      EXPECT_EQ(falling.length, grown[i].targetLength);
      EXPECT_EQ(falling.angle, 0);
      EXPECT_GE(falling.angularVelocity, -4.5f);
      EXPECT_LT(falling.angularVelocity, 4.5f);
      EXPECT_EQ(falling.glintPhase, grown[i].glintPhase);
    }
    // The window is anchored afresh and its new row starts from nothing.
    EXPECT_EQ(*icicles.stationarySeconds(31), 0);
    EXPECT_EQ(icicles.hangingIcicleCount(), 0);
    // The new row is there but has length 0, which is why the count above is 0.
    EXPECT_FALSE(icicles.hangingIcicles(31).empty());
  }
}

TEST(IcicleSystem, ACreepingWindowDropsOnceItsMovementAddsUpToTheThreshold) {
  IcicleSystem icicles = makeSystem();
  const WindowBottomLedge start = openEdge(41, 100, 700, 300);
  icicles.syncLedges({&start, 1}, true);
  growFully(icicles);
  const int grown = icicles.hangingIcicleCount();
  ASSERT_GT(grown, 0);
  // Each sync moves the window 1 point further. The distance is measured from the place where the
  // row was anchored, not from the last sync, otherwise slow dragging would never shake anything
  // off.
  for (int step = 1; step <= 3; ++step) {
    const auto shift = static_cast<float>(step);
    const WindowBottomLedge edge = openEdge(41, 100 + shift, 700 + shift, 300);
    EXPECT_EQ(icicles.syncLedges({&edge, 1}, true), 0);
    EXPECT_EQ(icicles.hangingIcicleCount(), grown);
  }
  const WindowBottomLedge edge = openEdge(41, 104, 704, 300);
  EXPECT_EQ(icicles.syncLedges({&edge, 1}, true), grown);
  for (const FallingIcicle& falling : icicles.fallingIcicles()) {
    // The speed uses the whole 4 points since the anchor, 8.8 in all, and not the last single
    // point.
    EXPECT_GE(falling.vx, -35 + 2.2f * 4);
    EXPECT_LT(falling.vx, 35 + 2.2f * 4);
  }
}

TEST(IcicleSystem, CoveringPartOfTheEdgeDropsOnlyTheCoveredRoots) {
  IcicleSystem icicles = makeSystem();
  const WindowBottomLedge open = openEdge(51, 0, 800, 300);
  icicles.syncLedges({&open, 1}, true);
  growFully(icicles);
  const std::vector<HangingIcicle> grown(icicles.hangingIcicles(51).begin(),
                                         icicles.hangingIcicles(51).end());
  const auto rightHalf = std::count_if(grown.begin(), grown.end(),
                                       [](const HangingIcicle& i) { return i.offsetX >= 400; });
  ASSERT_GT(rightHalf, 0);
  // Both halves must hold icicles, or one side of the comparison below would check nothing.
  ASSERT_LT(rightHalf, static_cast<long>(grown.size()));

  // The edge itself has not moved, only its left half is covered, so the movement rule stays out
  // of play.
  const WindowBottomLedge half = bottomEdge(51, 0, 800, 300, {{400, 800}});
  const int dropped = icicles.syncLedges({&half, 1}, true);
  EXPECT_EQ(dropped, static_cast<int>(grown.size()) - static_cast<int>(rightHalf));
  for (const HangingIcicle& icicle : icicles.hangingIcicles(51))
    EXPECT_GE(icicle.offsetX, 400);
  for (const FallingIcicle& falling : icicles.fallingIcicles()) {
    EXPECT_LT(falling.x, 400);
    // Covered icicles fall more gently than shaken ones: up to 25 points per second sideways
    // instead of 35, and without any share of a window move.
    EXPECT_GE(falling.vx, -25);
    EXPECT_LT(falling.vx, 25);
    EXPECT_GE(falling.vy, 10);
    EXPECT_LT(falling.vy, 45);
  }

  // Uncovering the edge again adds nothing while icicles remain.
  EXPECT_EQ(icicles.syncLedges({&open, 1}, true), 0);
  // Laying out again while some icicles hang would place new ones over the old; the gap stays
  // until the row is empty.
  EXPECT_EQ(static_cast<long>(icicles.hangingIcicles(51).size()), rightHalf);
}

TEST(IcicleSystem, AFullyCoveredEdgeLaysItsRowOutAfreshWhenUncovered) {
  IcicleSystem icicles = makeSystem();
  const WindowBottomLedge open = openEdge(52, 0, 600, 300);
  icicles.syncLedges({&open, 1}, true);
  growFully(icicles);
  const int grown = icicles.hangingIcicleCount();

  // No exposed pieces at all: the window is still listed and stays tracked, but its row loses
  // every root.
  const WindowBottomLedge covered = bottomEdge(52, 0, 600, 300, {});
  EXPECT_EQ(icicles.syncLedges({&covered, 1}, true), grown);
  EXPECT_TRUE(icicles.hangingIcicles(52).empty());

  icicles.syncLedges({&open, 1}, true);
  const auto row = icicles.hangingIcicles(52);
  // The row is the same as the first one, because it depends on the number and the pieces, and it
  // starts at length 0.
  EXPECT_EQ(std::vector<HangingIcicle>(row.begin(), row.end()),
            IcicleSystem::generateIcicles(open));
  EXPECT_EQ(icicles.hangingIcicleCount(), 0);
}

TEST(IcicleSystem, VanishedWindowsDropTheirIciclesAndAreForgotten) {
  IcicleSystem icicles = makeSystem();
  const std::vector<WindowBottomLedge> two = {openEdge(61, 0, 500, 200),
                                              openEdge(62, 600, 1200, 400)};
  icicles.syncLedges(two, true);
  growFully(icicles);
  // Taken before the sync, since afterwards the window and its row are gone.
  const int second = countLongEnoughToFall(icicles.hangingIcicles(62));

  // Leaving window 62 out of the list counts as closing it. That all the falling icicles start at
  // y 400 shows that window 61 lost none.
  EXPECT_EQ(icicles.syncLedges({&two[0], 1}, true), second);
  EXPECT_EQ(icicles.trackedWindowCount(), 1);
  for (const FallingIcicle& falling : icicles.fallingIcicles())
    EXPECT_EQ(falling.y, 400);

  // An empty list forgets every window.
  icicles.syncLedges({}, true);
  EXPECT_EQ(icicles.trackedWindowCount(), 0);
}

TEST(IcicleSystem, DisablingKnocksEverythingDownAndForgetsAllWindows) {
  IcicleSystem icicles = makeSystem();
  const std::vector<WindowBottomLedge> two = {openEdge(71, 0, 500, 200),
                                              openEdge(72, 600, 1200, 400)};
  icicles.syncLedges(two, true);
  growFully(icicles);
  const int grown = icicles.hangingIcicleCount();
  // Both windows are still listed, so the flag alone brings the icicles down. The count covers
  // both rows.
  EXPECT_EQ(icicles.syncLedges(two, false), grown);
  EXPECT_EQ(icicles.trackedWindowCount(), 0);
  EXPECT_EQ(static_cast<int>(icicles.fallingIcicles().size()), grown);
}

// --- Falling and shattering ------------------------------------------------------------------

TEST(IcicleSystem, ShardCountPerLength) {
  struct Case {
    float length;
    int shards;
  };
  // The counts fit the length divided by 3.5, rounded and held between 6 and 11: 22.7 gives 6.49
  // and so 6, 22.75 gives 6.5 and so 7, and 42 gives 12, cut to 11. NaN takes the minimum.
  const std::vector<Case> cases = {{3, 6},   {12, 6},  {22.7f, 6}, {22.75f, 7}, {24.5f, 7},
                                   {35, 10}, {38, 11}, {42, 11},   {100, 11},   {NAN, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(IcicleSystem::shardCount(c.length), c.shards);
  }
}

// Knocks the first grown icicle of window `number`, whose edge starts at x 0, loose and
// returns it as it starts to fall.
FallingIcicle knockOne(IcicleSystem& icicles, std::int64_t number, float edgeY) {
  const HangingIcicle first = icicles.hangingIcicles(number)[0];
  // Aims at the middle of the icicle, where hits are measured, with a radius of 1, too small to
  // take a neighbour along.
  EXPECT_EQ(icicles.hit(first.offsetX, edgeY + first.currentLength / 2, 1, 0), 1);
  // New falling icicles are added at the end, so the last one is the one just knocked.
  return icicles.fallingIcicles().back();
}

TEST(IcicleSystem, FallingFollowsGravityAndShattersOnTheBottomBand) {
  IcicleSystem icicles = makeSystem();
  const WindowBottomLedge edge = openEdge(81, 0, 800, 100);
  icicles.syncLedges({&edge, 1}, true);
  growFully(icicles);
  const FallingIcicle start = knockOne(icicles, 81, 100);

  std::vector<BurstEmitSpec> bursts;
  const float dt = 0.02f;
  // Nothing lands this early, so the call must not raise its cue.
  EXPECT_FALSE(gather(icicles.step(IcicleGrowth::paused, {}, dt, kScreenHeight), bursts));
  const FallingIcicle moved = icicles.fallingIcicles().back();
  // Gravity adds 720 × 0.02 = 14.4 points per second in this step.
  EXPECT_FLOAT_EQ(moved.vy, start.vy + 720 * dt);
  EXPECT_FLOAT_EQ(moved.x, start.x + start.vx * dt);
  // The fall uses the speed after gravity was added. From a speed of 10 the icicle moves 24.4 ×
  // 0.02 = 0.488 points, not 0.2.
  EXPECT_FLOAT_EQ(moved.y, start.y + moved.vy * dt);
  EXPECT_FLOAT_EQ(moved.angle, start.angularVelocity * dt);

  const int shattersBefore = icicles.totalShatterCount();
  bursts = fallToTheEnd(icicles);
  EXPECT_EQ(icicles.totalShatterCount(), shattersBefore + 1);
  ASSERT_EQ(static_cast<int>(bursts.size()), IcicleSystem::shardCount(start.length));
  constexpr float pi = std::numbers::pi_v<float>;
  for (std::size_t i = 0; i < bursts.size(); ++i) {
    SCOPED_TRACE(i);
    const BurstEmitSpec& shard = bursts[i];
    // Shards 0, 3, 6 and so on are the larger, brighter ones.
    const bool bright = i % 3 == 0;
    // The icicle breaks at 897 and its shards start 2 points above that, at 895.
    EXPECT_NEAR(shard.y, kScreenHeight - 3 - 2, 1e-3f);
    EXPECT_EQ(shard.kind, 4);
    EXPECT_EQ(shard.color,
              bright ? (Float4{0.95f, 0.99f, 1, 0.95f}) : (Float4{0.68f, 0.91f, 1, 0.88f}));
    EXPECT_GE(shard.radius, bright ? 3.2f : 2.4f);
    EXPECT_LT(shard.radius, bright ? 5.4f : 4.6f);
    EXPECT_GE(shard.lifetime, 0.45f);
    EXPECT_LT(shard.lifetime, 0.95f);
    EXPECT_GE(shard.spin, -9);
    EXPECT_LT(shard.spin, 9);
    // Always upwards, fanned between 0.08π and 0.92π above the horizontal.
    const float speed = std::hypot(shard.vx, shard.vy);
    // Speed is rebuilt from its two components, so the limits allow for rounding.
    EXPECT_GE(speed, 75 - 1e-3f);
    EXPECT_LT(speed, 240 + 1e-3f);
    // Upwards is negative y, so the sign is flipped to measure the angle above the horizontal.
    const float above = std::atan2(-shard.vy, shard.vx);
    EXPECT_GE(above, 0.08f * pi - 1e-4f);
    EXPECT_LE(above, 0.92f * pi + 1e-4f);
  }
}

TEST(IcicleSystem, SeveralShattersInOneFrameReportOnce) {
  IcicleSystem icicles = makeSystem();
  const WindowBottomLedge edge = openEdge(82, 0, 800, 100);
  icicles.syncLedges({&edge, 1}, true);
  growFully(icicles);
  const int knocked = icicles.knockAll(0);
  ASSERT_GT(knocked, 1);
  std::vector<BurstEmitSpec> bursts;
  // One long step takes every icicle past the bottom band at once.
  EXPECT_TRUE(gather(icicles.step(IcicleGrowth::paused, {}, 2, kScreenHeight), bursts));
  EXPECT_FALSE(icicles.hasFallingIcicles());
  EXPECT_EQ(icicles.totalShatterCount(), knocked);
  // Each icicle adds its own shards, 6 or more, although the cue is raised once for all.
  EXPECT_GE(static_cast<int>(bursts.size()), 6 * knocked);
  // The cue belongs to the frame of the shatter and must not repeat in the next one.
  EXPECT_FALSE(gather(icicles.step(IcicleGrowth::paused, {}, 0.016f, kScreenHeight), bursts));
}

struct SurfaceCase {
  const char* name;
  float snowDepth;
  bool exposed;
  float expectedShatterY;
};

TEST(IcicleSystem, FallingIciclesShatterOnSnowOrBareLedgesButNotOnCoveredParts) {
  // Snow raises the surface: a ledge at 500 with 10 points of snow catches at 490. A covered part
  // catches nothing, whatever its snow, so the icicle falls on to 897.
  const std::vector<SurfaceCase> cases = {
      {"bare uncovered ledge", 0, true, 500},
      {"ten points of snow", 10, true, 490},
      {"covered part of the ledge", 10, false, kScreenHeight - 3},
  };
  for (const SurfaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    IcicleSystem icicles = makeSystem();
    const WindowBottomLedge edge = openEdge(91, 0, 800, 100);
    icicles.syncLedges({&edge, 1}, true);
    growFully(icicles);
    const FallingIcicle start = knockOne(icicles, 91, 100);

    // A ledge well below the window and wide enough to catch the icicle wherever it drifts.
    std::vector<ExposedInterval> open = {{-400, 1200}};
    LedgeHeightmap ledge(LedgeID::window(5), -400, 1200, 500, 4,
                         std::span<const ExposedInterval>(open));
    std::fill(ledge.heights.begin(), ledge.heights.end(), c.snowDepth);
    // Overrides the mask for the whole ledge, so that the covered case differs from the snowy one
    // in this flag alone.
    std::fill(ledge.exposedMask.begin(), ledge.exposedMask.end(), c.exposed);
    const std::vector<LedgeHeightmap> surfaces = {ledge};

    const std::vector<BurstEmitSpec> bursts = fallToTheEnd(icicles, surfaces);
    ASSERT_EQ(static_cast<int>(bursts.size()), IcicleSystem::shardCount(start.length));
    // Shards start 2 points above the surface: at 498, 488 and 895 for the three cases.
    EXPECT_NEAR(bursts[0].y, c.expectedShatterY - 2, 1e-3f);
  }
}

TEST(IcicleSystem, TheFirstMatchingSurfaceInTheListCatchesTheIcicle) {
  IcicleSystem icicles = makeSystem();
  const WindowBottomLedge edge = openEdge(92, 0, 800, 100);
  icicles.syncLedges({&edge, 1}, true);
  growFully(icicles);
  knockOne(icicles, 92, 100);

  // A ledge that is only 1 point wide, away from the icicle, is skipped; the next one catches.
  const LedgeHeightmap elsewhere(LedgeID::window(1), 5000, 5001, 300, 4, std::nullopt);
  const LedgeHeightmap below(LedgeID::window(2), -400, 1200, 600, 4, std::nullopt);
  const LedgeHeightmap lower(LedgeID::window(3), -400, 1200, 700, 4, std::nullopt);
  // The ledge at 700 would give shards at 698, so the result also shows that the one at 600 was
  // not passed through.
  const std::vector<LedgeHeightmap> surfaces = {elsewhere, below, lower};
  const std::vector<BurstEmitSpec> bursts = fallToTheEnd(icicles, surfaces);
  ASSERT_FALSE(bursts.empty());
  EXPECT_NEAR(bursts[0].y, 598, 1e-3f);
}

TEST(IcicleSystem, TheFallingListKeepsTheNewest96) {
  IcicleSystem icicles = makeSystem();
  std::vector<WindowBottomLedge> edges;
  for (int i = 0; i < 5; ++i) {
    // Every window has its own height, so a root's y tells which window it came from.
    edges.push_back(openEdge(100 + i, 0, 2000, 50 + 10 * static_cast<float>(i)));
  }
  icicles.syncLedges(edges, true);
  growFully(icicles);

  // Roots in the order they will drop: windows by number, icicles in row order.
  std::vector<Float2> roots;
  for (const WindowBottomLedge& edge : edges) {
    for (const HangingIcicle& icicle : icicles.hangingIcicles(edge.windowNumber)) {
      roots.push_back({edge.minX + icicle.offsetX, edge.y});
    }
  }
  // With 96 or fewer icicles nothing would be pushed out of the list.
  ASSERT_GT(roots.size(), 96u);
  // The answer counts all that came loose, including those the list has no place for.
  EXPECT_EQ(icicles.knockAll(0), static_cast<int>(roots.size()));
  ASSERT_EQ(icicles.fallingIcicles().size(), 96u);
  for (std::size_t i = 0; i < 96; ++i) {
    // With 145 roots, for example, entry 0 is root 49: the oldest 49 are gone and the rest keep
    // their order.
    const Float2 root = roots[roots.size() - 96 + i];
    EXPECT_EQ(icicles.fallingIcicles()[i].x, root.x);
    EXPECT_EQ(icicles.fallingIcicles()[i].y, root.y);
  }
}

// --- Hits and knocks -------------------------------------------------------------------------

TEST(IcicleSystem, HitKnocksNearbyIciclesAwayFromTheImpact) {
  IcicleSystem icicles = makeSystem();
  const WindowBottomLedge edge = openEdge(111, 0, 1000, 200);
  icicles.syncLedges({&edge, 1}, true);
  growFully(icicles);
  const std::vector<HangingIcicle> grown(icicles.hangingIcicles(111).begin(),
                                         icicles.hangingIcicles(111).end());

  // A radius of zero, below zero or NaN hits nothing at all, not even an icicle exactly at the
  // point.
  EXPECT_EQ(icicles.hit(500, 210, 0, 0), 0);
  EXPECT_EQ(icicles.hit(500, 210, -5, 0), 0);
  EXPECT_EQ(icicles.hit(500, 210, NAN, 0), 0);
  EXPECT_FALSE(icicles.hasFallingIcicles());

  const float impulse = 100;
  const int knocked = icicles.hit(500, 210, 120, impulse);
  int expected = 0;
  for (const HangingIcicle& icicle : grown) {
    const float dx = icicle.offsetX - 500;
    const float dy = 200 + icicle.currentLength / 2 - 210;
    // Distance is measured to the middle of the icicle and the rim counts. With offset 560 and
    // length 30, dx is 60 and dy is 5, so 3625 is well within 14400.
    if (dx * dx + dy * dy <= 120 * 120) ++expected;
  }
  ASSERT_GT(expected, 0);
  EXPECT_EQ(knocked, expected);
  // A hit takes icicles out of the row, unlike knockAll, which keeps them to regrow.
  EXPECT_EQ(static_cast<int>(icicles.hangingIcicles(111).size()),
            static_cast<int>(grown.size()) - expected);
  for (const FallingIcicle& falling : icicles.fallingIcicles()) {
    const float away = falling.x >= 500 ? 1.0f : -1.0f;
    // Takes off the share of the impulse that all get, 0.35 × 100 = 35, and turns the rest so that
    // away from the impact is positive. An icicle on the left therefore flies at −60 to 10, one on
    // the right at 60 to 130.
    const float push = (falling.vx - 0.35f * impulse) * away;
    EXPECT_GE(push, 25);
    EXPECT_LT(push, 95);
    // Negative speeds go up, so a hit can toss an icicle briefly upwards.
    EXPECT_GE(falling.vy, -30);
    EXPECT_LT(falling.vy, 35);
  }
  // The window kept some icicles, so its waiting time runs on.
  EXPECT_GT(*icicles.stationarySeconds(111), 0);
}

TEST(IcicleSystem, AHitThatTakesTheLastIcicleRestartsTheWait) {
  IcicleSystem icicles = makeSystem();
  const WindowBottomLedge edge = openEdge(112, 0, 1000, 200);
  icicles.syncLedges({&edge, 1}, true);
  growFully(icicles);
  const int all = icicles.hangingIcicleCount();
  // The radius covers the whole row from any point of it.
  EXPECT_EQ(icicles.hit(500, 220, 5000, 0), all);
  EXPECT_TRUE(icicles.hangingIcicles(112).empty());
  // The emptied window has to stand still for the full 10 seconds again before its new row grows.
  EXPECT_EQ(*icicles.stationarySeconds(112), 0);

  // The next sync lays the row out afresh.
  icicles.syncLedges({&edge, 1}, true);
  EXPECT_EQ(icicles.hangingIcicles(112).size(), IcicleSystem::generateIcicles(edge).size());
}

TEST(IcicleSystem, ShortIciclesNeitherFallNorGetHit) {
  IcicleSystem icicles = makeSystem();
  const WindowBottomLedge edge = openEdge(113, 0, 1000, 200);
  icicles.syncLedges({&edge, 1}, true);
  std::vector<BurstEmitSpec> bursts;
  // Stops just short of the threshold, so that only the next, short step grows anything: 3.8 × 0.3
  // = 1.14 points at the slowest rate.
  gather(icicles.step(IcicleGrowth::enabled, {}, 9.95f, kScreenHeight), bursts);
  gather(icicles.step(IcicleGrowth::enabled, {}, 0.3f, kScreenHeight),
         bursts);  // 1.1 to 2.2 points long.
  // The radius reaches every icicle, so their length is the one thing that can spare them.
  EXPECT_EQ(icicles.hit(500, 201, 5000, 0), 0);
  EXPECT_EQ(icicles.knockAll(0), 0);
  EXPECT_FALSE(icicles.hasFallingIcicles());
}

TEST(IcicleSystem, KnockAllLeavesTheRowToRegrowFromNothing) {
  IcicleSystem icicles = makeSystem();
  const std::vector<WindowBottomLedge> edges = {openEdge(121, 0, 600, 100),
                                                openEdge(122, 700, 1400, 100)};
  icicles.syncLedges({&edges[0], 1}, true);
  growFully(icicles);
  // Window 122 is brand new and holds nothing long enough to fall, so it stays as it is.
  icicles.syncLedges(edges, true);
  // Read after the second sync, which leaves the row of window 121 alone because it has not moved.
  const std::size_t rowSize = icicles.hangingIcicles(121).size();

  const int knocked = icicles.knockAll(0);
  EXPECT_EQ(knocked, static_cast<int>(rowSize));
  for (const FallingIcicle& falling : icicles.fallingIcicles()) {
    EXPECT_GE(falling.vx, -35);
    EXPECT_LT(falling.vx, 35);
    EXPECT_GE(falling.vy, 12);
    EXPECT_LT(falling.vy, 55);
  }
  // The icicles stay in the row at length 0 and keep their places and targets.
  EXPECT_EQ(icicles.hangingIcicles(121).size(), rowSize);
  for (const HangingIcicle& icicle : icicles.hangingIcicles(121))
    EXPECT_EQ(icicle.currentLength, 0);
  EXPECT_EQ(*icicles.stationarySeconds(121), 0);

  // They grow again once the window has stood still for the threshold.
  std::vector<BurstEmitSpec> bursts;
  gather(icicles.step(IcicleGrowth::enabled, {}, 9.9f, kScreenHeight), bursts);
  for (const HangingIcicle& icicle : icicles.hangingIcicles(121))
    EXPECT_EQ(icicle.currentLength, 0);
  // Window 121 started over at the knock and window 122 had not waited yet, so both now stand at
  // 9.9 seconds.
  EXPECT_EQ(*icicles.stationarySeconds(122), *icicles.stationarySeconds(121));
  // The wait reaches 10.9 seconds, past the threshold.
  gather(icicles.step(IcicleGrowth::enabled, {}, 1, kScreenHeight), bursts);
  for (const HangingIcicle& icicle : icicles.hangingIcicles(121))
    EXPECT_GT(icicle.currentLength, 0);
}

TEST(IcicleSystem, GustImpulsePerDirectionAndStrength) {
  struct Case {
    const char* name;
    float direction;
    float strength;
    float impulse;
  };
  // The impulse is 110 times the strength, with the sign of the direction and a strength of at
  // least 0.5: 110 × 2 = 220, but 0.2 counts as 0.5 and gives 55.
  const std::vector<Case> cases = {{"right, strong", 1, 2, 220},
                                   {"left, weak gust counts as half", -1, 0.2f, -55},
                                   {"no direction counts as right", 0, 1, 110},
                                   {"NaN strength counts as half", 1, NAN, 55}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IcicleSystem icicles = makeSystem();
    const WindowBottomLedge edge = openEdge(131, 0, 600, 100);
    icicles.syncLedges({&edge, 1}, true);
    growFully(icicles);
    EXPECT_GT(icicles.knockAllFromGust(c.direction, c.strength), 0);
    for (const FallingIcicle& falling : icicles.fallingIcicles()) {
      // The random spread of 35 either way comes on top of the full impulse; a hit passes on only
      // part of its own.
      EXPECT_GE(falling.vx, c.impulse - 35);
      EXPECT_LT(falling.vx, c.impulse + 35);
    }
  }
}

// --- Drawing ---------------------------------------------------------------------------------

float shimmerAt(float time, float glintPhase) {
  // Maps the sine from −1…1 to 0…1. The glint phase keeps neighbours from shimmering in step.
  return 0.5f + 0.5f * std::sin(3.1f * time + glintPhase);
}

// Works out what appendGeometry should write for one hanging row: three vertices per icicle of 2
// points or more, and six for a glint. Falling icicles are left out, so it matches the writer only
// while nothing falls.
int expectedVertices(const IcicleSystem& icicles, std::int64_t number, float time) {
  int vertices = 0;
  for (const HangingIcicle& icicle : icicles.hangingIcicles(number)) {
    if (icicle.currentLength < 2) continue;
    vertices += 3;
    if (icicle.currentLength > 16 && shimmerAt(time, icicle.glintPhase) > 0.65f) vertices += 6;
  }
  return vertices;
}

TEST(IcicleSystem, AHangingIcicleIsOneTriangleUnderItsRootWithAGlintWhenLongAndShimmering) {
  IcicleSystem icicles = makeSystem();
  const WindowBottomLedge edge = openEdge(141, 50, 850, 300);
  icicles.syncLedges({&edge, 1}, true);
  growFully(icicles);
  const HangingIcicle icicle = icicles.hangingIcicles(141)[0];

  // A time at which the first icicle shimmers brightly, and one at which it does not.
  constexpr float pi = std::numbers::pi_v<float>;
  // Solves 3.1 × time + phase = π/2 + 8π, where the sine is 1 and the shimmer is 1. The four whole
  // turns do not change the sine and keep the time positive, since the phase is below 2π.
  const float bright = (pi / 2 + 8 * pi - icicle.glintPhase) / 3.1f;
  // Half a turn later the sine is −1, so the shimmer is 0.
  const float dull = bright + pi / 3.1f;
  for (const float time : {bright, dull}) {
    std::vector<OverlayVertex> buffer(4096);
    OverlayVertexWriter writer(buffer);
    icicles.appendGeometry(writer, time);
    EXPECT_EQ(writer.count, expectedVertices(icicles, 141, time));

    const float shimmer = shimmerAt(time, icicle.glintPhase);
    const float x = 50 + icicle.offsetX;
    const float w = icicle.baseHalfWidth;
    const float length = icicle.currentLength;
    const Float4 params{2, shimmer, icicle.glintPhase, 0};
    // The root starts 1 point above the window's edge, so no gap shows between the two.
    EXPECT_EQ(buffer[0].position, (Float2{x - w, 300 - 1}));
    EXPECT_EQ(buffer[1].position, (Float2{x + w, 300 - 1}));
    EXPECT_EQ(buffer[2].position, (Float2{x, 300 + length}));
    EXPECT_EQ(buffer[0].uv, (Float2{-1, 0}));
    EXPECT_EQ(buffer[1].uv, (Float2{1, 0}));
    EXPECT_EQ(buffer[2].uv, (Float2{0, 1}));
    EXPECT_EQ(buffer[0].color, (Float4{0.9f, 0.97f, 1, 0.86f}));
    EXPECT_EQ(buffer[2].color, (Float4{0.68f, 0.89f, 1, 0.78f}));
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(buffer[i].params, params);

    const bool glint = length > 16 && shimmer > 0.65f;
    // The first icicle of a row is at least 20 points long, so its length allows a glint at both
    // times and the shimmer decides.
    EXPECT_EQ(glint, time == bright);
    if (glint) {
      // The glint sits at 84 % of the length.
      EXPECT_EQ(buffer[3].params, (Float4{1, 3.2f, 0, 0}));
      EXPECT_NEAR(buffer[3].position.x, x - 3.4f, 1e-3f);
      EXPECT_NEAR(buffer[3].position.y, 300 + 0.84f * length - 3.4f, 1e-3f);
      // The opacity rises from 0 at the limit, so a glint fades in: a shimmer of 1 gives 1.4 ×
      // 0.35 = 0.49.
      EXPECT_NEAR(buffer[3].color.w, 1.4f * (shimmer - 0.65f), 1e-5f);
    }
  }
}

TEST(IcicleSystem, YoungIciclesAreNarrowerAndTheShortestAreNotDrawn) {
  IcicleSystem icicles = makeSystem();
  const WindowBottomLedge edge = openEdge(142, 0, 800, 300);
  icicles.syncLedges({&edge, 1}, true);
  std::vector<BurstEmitSpec> bursts;
  gather(icicles.step(IcicleGrowth::enabled, {}, 9.95f, kScreenHeight), bursts);
  // 0.4 seconds of growth leave the row on both sides of the 2-point limit for drawing.
  gather(icicles.step(IcicleGrowth::enabled, {}, 0.4f, kScreenHeight),
         bursts);  // 1.5 to 2.9 points.

  std::vector<OverlayVertex> buffer(4096);
  OverlayVertexWriter writer(buffer);
  icicles.appendGeometry(writer, 0);
  int drawn = 0;
  for (const HangingIcicle& icicle : icicles.hangingIcicles(142)) {
    if (icicle.currentLength < 2) continue;
    // All icicles are too short for a glint, so each drawn one takes exactly three vertices and
    // skipped ones take none.
    const OverlayVertex* v = &buffer[static_cast<std::size_t>(3 * drawn)];
    const float grown = icicle.currentLength / icicle.targetLength;
    // The width starts at 45 % and reaches 100 % at full length. At a tenth of its length an
    // icicle with half width 3 gets 3 × 0.505 = 1.515, raised to 1.6.
    const float expectedHalfWidth = std::max(1.6f, icicle.baseHalfWidth * (0.45f + 0.55f * grown));
    EXPECT_NEAR((v[1].position.x - v[0].position.x) / 2, expectedHalfWidth, 1e-3f);
    ++drawn;
  }
  EXPECT_EQ(drawn, icicles.hangingIcicleCount());
  // At least one icicle must have been skipped, or the limit would go untested.
  EXPECT_LT(drawn, static_cast<int>(icicles.hangingIcicles(142).size()));
  EXPECT_EQ(writer.count, 3 * drawn);
}

TEST(IcicleSystem, AFallingIcicleIsDrawnTurnedAboutItsRoot) {
  IcicleSystem icicles = makeSystem();
  const WindowBottomLedge edge = openEdge(143, 0, 800, 100);
  icicles.syncLedges({&edge, 1}, true);
  growFully(icicles);
  icicles.knockAll(0);
  std::vector<BurstEmitSpec> bursts;
  gather(icicles.step(IcicleGrowth::paused, {}, 0.05f, kScreenHeight), bursts);
  const FallingIcicle falling = icicles.fallingIcicles()[0];
  // With an angle of 0 the turned and unturned shapes are the same.
  ASSERT_NE(falling.angle, 0);

  std::vector<OverlayVertex> buffer(4096);
  OverlayVertexWriter writer(buffer);
  icicles.appendGeometry(writer, 0);
  // Hanging rows are all at length 0 now, so the first shape is the first falling icicle.
  const float s = std::sin(falling.angle);
  const float c = std::cos(falling.angle);
  const float w = falling.baseHalfWidth;
  // The corner (−w, −1), seen from the root, turned by the angle: x is −w × c + s and y is −w × s
  // − c.
  EXPECT_NEAR(buffer[0].position.x, falling.x - w * c + s, 1e-3f);
  EXPECT_NEAR(buffer[0].position.y, falling.y - w * s - c, 1e-3f);
  EXPECT_NEAR(buffer[1].position.x, falling.x + w * c + s, 1e-3f);
  EXPECT_NEAR(buffer[1].position.y, falling.y + w * s - c, 1e-3f);
  // The tip (0, length) turns to (−length × s, length × c), so a positive angle swings it to the
  // left.
  EXPECT_NEAR(buffer[2].position.x, falling.x - falling.length * s, 1e-3f);
  EXPECT_NEAR(buffer[2].position.y, falling.y + falling.length * c, 1e-3f);
}

TEST(IcicleSystem, AFullWriterTakesWhatFitsAndNeverWritesPastItsCapacity) {
  IcicleSystem icicles = makeSystem();
  const std::vector<WindowBottomLedge> edges = {
      openEdge(151, 0, 1400, 300), openEdge(152, 0, 1400, 400), openEdge(153, 0, 1400, 500)};
  icicles.syncLedges(edges, true);
  growFully(icicles);
  const float time = 1.3f;
  // The first row alone must overfill the largest capacity below, otherwise the writer would not
  // be full.
  ASSERT_GT(expectedVertices(icicles, 151, time), 60);

  // A value that no drawn vertex has, so any write past the end shows.
  const OverlayVertex sentinel{{-7, -7}, {-7, -7}, {-7, -7, -7, -7}, {-7, -7, -7, -7}};
  for (const std::int64_t capacity : {0, 2, 3, 5, 8, 31, 60}) {
    SCOPED_TRACE(capacity);
    std::vector<OverlayVertex> buffer(static_cast<std::size_t>(capacity) + 16, sentinel);
    // The writer is told less than the buffer really holds; the 16 extra places catch what would
    // run over.
    OverlayVertexWriter writer(buffer.data(), capacity);
    icicles.appendGeometry(writer, time);
    EXPECT_LE(writer.count, capacity);
    // Triangles keep fitting into the last free places, so at most two are left over.
    EXPECT_GE(writer.count, capacity - 2);
    for (std::size_t i = static_cast<std::size_t>(capacity); i < buffer.size(); ++i) {
      EXPECT_EQ(buffer[i], sentinel);
    }
  }
}

// --- Allocation ------------------------------------------------------------------------------

TEST(IcicleSystem, FramesAllocateNothingAfterWarmUp) {
  IcicleSystem icicles = makeSystem();
  std::vector<WindowBottomLedge> edges;
  for (int i = 0; i < 4; ++i)
    edges.push_back(openEdge(200 + i, 0, 1400, 100 + 50.0f * i));
  icicles.syncLedges(edges, true);
  const LedgeHeightmap ledge(LedgeID::window(9), 0, 1440, 700, 4, std::nullopt);
  const std::vector<LedgeHeightmap> surfaces = {ledge};
  std::vector<OverlayVertex> buffer(16384);
  std::vector<BurstEmitSpec> bursts;
  // Room for the shards up front, so that the test's own list does not add to the count.
  bursts.reserve(2048);

  // One frame of 0.05 seconds in the order of use: step, knocks and hits, then drawing. Syncing is
  // not part of it, so the count says nothing about syncLedges.
  const auto frame = [&](int i) {
    bursts.clear();
    gather(icicles.step(IcicleGrowth::enabled, surfaces, 0.05f, kScreenHeight), bursts);
    // Every 12 seconds, 2 more than the wait, so the rows have grown 7.6 points or more and there
    // is something to fall each time.
    if (i % 240 == 239) icicles.knockAll(0);
    if (i % 100 == 50) icicles.hit(700, 150, 200, 30);
    OverlayVertexWriter writer(buffer);
    icicles.appendGeometry(writer, 0.05f * static_cast<float>(i));
  };
  for (int i = 0; i < 600; ++i)
    frame(i);
  // The 600 warm-up frames include two full knocks and six hits, so the lists have been through
  // the same load before counting starts.
  const std::int64_t before = testing::allocationCount();
  for (int i = 600; i < 2400; ++i)
    frame(i);
  EXPECT_EQ(testing::allocationCount(), before);
  // Without a shatter the frames would have skipped the costliest path, and the equal counts would
  // mean little.
  EXPECT_GT(icicles.totalShatterCount(), 0);
}

}  // namespace
}  // namespace mistvale
