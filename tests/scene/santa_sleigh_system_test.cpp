#include "core/scene/santa_sleigh_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "allocation_counter/allocation_counter.h"
#include "gather_bursts.h"

namespace mistvale {
namespace {

constexpr std::uint64_t kSeed = 0x1234ABCDULL;
constexpr float kPi = 3.1415925f;

LedgeGeometry windowLedge(std::int64_t number, float minX, float maxX, float y) {
  return {LedgeID::window(number), minX, maxX, y, {{minX, maxX}}};
}

LedgeGeometry dockLedge(float minX, float maxX, float y) {
  return {LedgeID::dock(1), minX, maxX, y, {{minX, maxX}}};
}

SnowHeightmapManager managerWith(const std::vector<LedgeGeometry>& geometries) {
  SnowHeightmapManager manager;
  std::vector<ShedParticleSpec> shed;
  manager.sync(geometries, 0, shed);
  return manager;
}

// The same draws the system makes, from a generator seeded as the system seeds its own.
FastRNG replica(std::uint64_t seed) {
  return FastRNG(seed, 0x5A1A7A51);
}

// An evenly spread checkpoint: the k-th of n over a screen W wide.
float fillCheckpoint(int k, int n, float u, float w) {
  const float f = static_cast<float>(k + 1) / static_cast<float>(n + 1) + 0.14f * u - 0.07f;
  return f < 0.14f ? 0.14f * w : (f >= 0.86f ? 0.86f * w : f * w);
}

std::vector<float> checkpoints(const ActiveSantaFlight& flight) {
  const auto span = flight.dropCheckpoints();
  return {span.begin(), span.end()};
}

TEST(SantaSleighSystem, CreationClampsTheIntervalAndReplacesAZeroSeed) {
  EXPECT_EQ(SantaSleighSystem(kSeed, 1200).autoSurpriseInterval(), 1200);
  EXPECT_EQ(SantaSleighSystem(kSeed, 0.25f).autoSurpriseInterval(), 1);
  SantaSleighSystem zero(0, 1200);
  SantaSleighSystem fallback(0x5A1A7A51, 1200);
  EXPECT_EQ(zero.launchFlight(std::nullopt, std::nullopt, nullptr, 1440, 900),
            fallback.launchFlight(std::nullopt, std::nullopt, nullptr, 1440, 900));
  EXPECT_FALSE(zero.hasActiveFlight() && zero.surpriseElapsed() != 0);
  const SantaSleighSystem fresh(kSeed, 1200);
  EXPECT_FALSE(fresh.hasActiveFlight());
  EXPECT_FALSE(fresh.hasGifts());
  EXPECT_EQ(fresh.totalGiftsPopped(), 0);
  EXPECT_EQ(fresh.nextGiftID(), 1);
  EXPECT_FALSE(fresh.lastPoppedEvent().has_value());
}

TEST(SantaSleighSystem, DirectionIsDrawnBeforeTheGiftCount) {
  for (std::uint64_t seed = 1; seed <= 64; ++seed) {
    SCOPED_TRACE(seed);
    FastRNG rng = replica(seed);
    const float expectedDirection = rng.nextFloat() < 0.72f ? 1.0f : -1.0f;
    const int expectedCount = rng.nextFloat() < 0.3f ? 2 : 3;
    SantaSleighSystem system(seed, 1200);
    const ActiveSantaFlight flight =
        system.launchFlight(std::nullopt, std::nullopt, nullptr, 1440, 900);
    EXPECT_EQ(flight.direction, expectedDirection);
    EXPECT_EQ(flight.dropCheckpointCount, expectedCount);
  }
}

struct CountCase {
  const char* name;
  int given;
  int expected;
};

TEST(SantaSleighSystem, GivenGiftCountIsClampedToOneToThree) {
  const std::vector<CountCase> cases{
      {"below", -4, 1}, {"zero", 0, 1}, {"one", 1, 1}, {"three", 3, 3}, {"above", 9, 3}};
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    SantaSleighSystem system(kSeed, 1200);
    EXPECT_EQ(system.launchFlight(1.0f, c.given, nullptr, 1440, 900).dropCheckpointCount,
              c.expected);
  }
}

TEST(SantaSleighSystem, WithoutLedgesCheckpointsSpreadEvenly) {
  const float w = 1440;
  for (std::uint64_t seed = 1; seed <= 100; ++seed) {
    SCOPED_TRACE(seed);
    SantaSleighSystem system(seed, 1200);
    const SnowHeightmapManager empty;
    const auto flight = system.launchFlight(1.0f, 3, &empty, w, 900);
    FastRNG rng = replica(seed);
    std::vector<float> expected;
    for (int k = 0; k < 3; ++k)
      expected.push_back(fillCheckpoint(k, 3, rng.nextFloat(), w));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(checkpoints(flight), expected);
    const float quarters[] = {0.25f, 0.5f, 0.75f};
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(flight.dropCheckpointsX[k], quarters[k] * w, 0.07f * w + 0.01f);
      EXPECT_GE(flight.dropCheckpointsX[k], 0.14f * w);
      EXPECT_LE(flight.dropCheckpointsX[k], 0.86f * w);
    }
  }
}

struct DockCase {
  const char* name;
  float width;
  bool attractsGift;
};

TEST(SantaSleighSystem, OnlyADockAtLeast120PointsWideAttractsAGift) {
  const float w = 1440;
  const std::vector<DockCase> cases{{"100 points", 100, false},
                                    {"119.5 points", 119.5f, false},
                                    {"120 points", 120, true},
                                    {"600 points", 600, true}};
  for (const DockCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto manager = managerWith({dockLedge(400, 400 + c.width, 850)});
    SantaSleighSystem system(kSeed, 1200);
    const auto flight = system.launchFlight(1.0f, 1, &manager, w, 900);
    const float u = replica(kSeed).nextFloat();
    const float expected =
        c.attractsGift ? std::clamp(400 + c.width * (0.26f + 0.48f * u), 0.12f * w, 0.88f * w)
                       : fillCheckpoint(0, 1, u, w);
    EXPECT_EQ(checkpoints(flight), std::vector<float>{expected});
  }
}

TEST(SantaSleighSystem, DockCheckpointIsClampedToTheScreensMiddle) {
  const float w = 1440;
  const auto manager = managerWith({dockLedge(0, 130, 850)});
  SantaSleighSystem system(kSeed, 1200);
  const auto flight = system.launchFlight(1.0f, 1, &manager, w, 900);
  EXPECT_EQ(checkpoints(flight), std::vector<float>{0.12f * w});
}

TEST(SantaSleighSystem, WindowLedgesAreAimedAtWidestFirst) {
  const float w = 1440;
  // Window 1 is narrower than window 2, so window 2 takes the first draw.
  const auto manager = managerWith(
      {windowLedge(1, 900, 1100, 300), windowLedge(2, 100, 700, 500), windowLedge(3, 0, 139, 80)});
  SantaSleighSystem system(kSeed, 1200);
  const auto flight = system.launchFlight(-1.0f, 2, &manager, w, 900);
  FastRNG rng = replica(kSeed);
  const float wide = 100 + 600 * (0.24f + 0.52f * rng.nextFloat());
  const float narrow = 900 + 200 * (0.24f + 0.52f * rng.nextFloat());
  // Right to left: descending x.
  EXPECT_EQ(checkpoints(flight), (std::vector<float>{narrow, wide}));
}

TEST(SantaSleighSystem, WindowCheckpointsCloserThan90PointsMerge) {
  const float w = 1440;
  // Both ledges are 140 points wide, so their drawn points lie at most 10 + 72.8 points apart.
  const auto manager = managerWith({windowLedge(1, 500, 640, 300), windowLedge(2, 510, 650, 400)});
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    SantaSleighSystem system(seed, 1200);
    const auto flight = system.launchFlight(1.0f, 3, &manager, w, 900);
    FastRNG rng = replica(seed);
    const float first = 500 + 140 * (0.24f + 0.52f * rng.nextFloat());
    (void)rng.nextFloat();  // The second ledge still draws before it is skipped.
    std::vector<float> expected{first};
    for (int k = 1; k < 3; ++k)
      expected.push_back(fillCheckpoint(k, 3, rng.nextFloat(), w));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(checkpoints(flight), expected);
  }
}

TEST(SantaSleighSystem, FullPlanSkipsTheRemainingLedgesWithoutDrawing) {
  const float w = 1440;
  const auto manager = managerWith({windowLedge(1, 100, 700, 300), dockLedge(300, 1100, 850)});
  SantaSleighSystem system(kSeed, 1200);
  (void)system.launchFlight(1.0f, 1, &manager, w, 900);
  // The Dock filled the plan: the window ledge took no draw, so the next launch's fill uses
  // the second draw of the sequence.
  const auto next = system.launchFlight(1.0f, 1, nullptr, w, 900);
  FastRNG rng = replica(kSeed);
  (void)rng.nextFloat();
  EXPECT_EQ(checkpoints(next), std::vector<float>{fillCheckpoint(0, 1, rng.nextFloat(), w)});
}

struct PathCase {
  const char* name;
  double width;
  double height;
  float speed;
  float baseY;
  float pathWidth;
};

TEST(SantaSleighSystem, SpeedHeightAndPathFollowTheScreen) {
  const std::vector<PathCase> cases{
      {"1440 × 900", 1440, 900, 1440 / 6.8f, 121.5f, 1440},
      {"narrow and low", 800, 400, 165, 84, 800},
      {"wide and tall", 2560, 1200, 255, 132, 2560},
      {"tiny raised to 240", 100, 100, 165, 84, 240},
      {"not a number", std::nan(""), std::nan(""), 165, 84, 240},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    SantaSleighSystem system(kSeed, 1200);
    const auto right = system.launchFlight(1.0f, 1, nullptr, c.width, c.height);
    EXPECT_FLOAT_EQ(right.speed, c.speed);
    EXPECT_FLOAT_EQ(right.baseY, c.baseY);
    EXPECT_EQ(right.y, right.baseY);
    EXPECT_EQ(right.startX, -190);
    EXPECT_EQ(right.x, -190);
    EXPECT_EQ(right.endX, c.pathWidth + 210);
    EXPECT_EQ(right.gallopPhase, 0);
    EXPECT_EQ(right.droppedCount, 0);
    const auto left = system.launchFlight(-1.0f, 3, nullptr, c.width, c.height);
    EXPECT_EQ(left.direction, -1);
    EXPECT_EQ(left.startX, c.pathWidth + 190);
    EXPECT_EQ(left.endX, -210);
    const auto drops = checkpoints(left);
    EXPECT_TRUE(std::is_sorted(drops.rbegin(), drops.rend()));
  }
}

TEST(SantaSleighSystem, GivenDirectionKeepsOnlyItsSign) {
  SantaSleighSystem system(kSeed, 1200);
  EXPECT_EQ(system.launchFlight(0.25f, 1, nullptr, 1440, 900).direction, 1);
  EXPECT_EQ(system.launchFlight(0.0f, 1, nullptr, 1440, 900).direction, -1);
  EXPECT_EQ(system.launchFlight(std::nanf(""), 1, nullptr, 1440, 900).direction, -1);
}

TEST(SantaSleighSystem, CrossingA1440PointScreenTakesAbout8Point7Seconds) {
  SantaSleighSystem system(kSeed, 1200);
  const SnowHeightmapManager empty;
  std::vector<BurstEmitSpec> bursts;
  const auto flight = system.launchFlight(1.0f, 3, &empty, 1440, 900);
  const std::vector<float> plan = checkpoints(flight);
  float elapsed = 0;
  int bellFrames = 0;
  while (system.hasActiveFlight() && elapsed < 20) {
    bursts.clear();
    if (gather(system.update(false, empty, 0.01f, 1440, 900), bursts)) ++bellFrames;
    elapsed += 0.01f;
  }
  EXPECT_NEAR(elapsed, 1840 / (1440 / 6.8f), 0.011f);
  EXPECT_EQ(bellFrames, 3);
  // The gifts fell from the planned points, in flight order.
  ASSERT_EQ(system.gifts().size(), 3u);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(system.gifts()[i].anchorX, plan[i]);
}

TEST(SantaSleighSystem, AFrameMovesTheFlightAlongItsWave) {
  SantaSleighSystem system(kSeed, 1200);
  const SnowHeightmapManager empty;
  std::vector<BurstEmitSpec> bursts;
  const auto start = system.launchFlight(-1.0f, 1, &empty, 1440, 900);
  (void)gather(system.update(false, empty, 0.05f, 1440, 900), bursts);
  const ActiveSantaFlight& flight = *system.activeFlight();
  const float x1 = start.startX - start.speed * 0.05f;
  EXPECT_FLOAT_EQ(flight.x, x1);
  const float progress = std::fabs(x1 - start.startX) / std::fabs(start.endX - start.startX);
  EXPECT_FLOAT_EQ(flight.y, start.baseY + 24 * std::sin(progress * 2.4f * kPi));
  EXPECT_GT(flight.y, start.baseY) << "the wave dips downwards first";
  EXPECT_FLOAT_EQ(flight.gallopPhase, 9.8f * 0.05f);
}

TEST(SantaSleighSystem, ALongFrameDropsEveryCrossedCheckpointInOrder) {
  SantaSleighSystem system(kSeed, 1200);
  const SnowHeightmapManager empty;
  std::vector<BurstEmitSpec> bursts;
  const auto flight = system.launchFlight(1.0f, 3, &empty, 1440, 900);
  const float x1 = flight.startX + flight.speed * 5;
  const auto plan = checkpoints(flight);
  const auto crossed = static_cast<std::size_t>(
      std::count_if(plan.begin(), plan.end(), [&](float c) { return c <= x1; }));
  ASSERT_GE(crossed, 2u);
  EXPECT_TRUE(gather(system.update(false, empty, 5, 1440, 900), bursts));
  EXPECT_EQ(system.activeFlight()->droppedCount, static_cast<int>(crossed));
  ASSERT_EQ(system.gifts().size(), crossed);
  for (std::size_t i = 0; i < crossed; ++i) {
    EXPECT_EQ(system.gifts()[i].id, static_cast<int>(i) + 1);
    EXPECT_EQ(system.gifts()[i].anchorX, plan[i]);
    EXPECT_GT(system.gifts()[i].y, system.activeFlight()->y + 14);
  }
}

TEST(SantaSleighSystem, StardustEvery16MillisecondsCarriesTheRest) {
  SantaSleighSystem system(kSeed, 1200);
  const SnowHeightmapManager empty;
  std::vector<BurstEmitSpec> bursts;
  (void)system.launchFlight(1.0f, 1, &empty, 1440, 900);
  (void)gather(system.update(false, empty, 0.05f, 1440, 900), bursts);
  EXPECT_EQ(bursts.size(), 3u);
  bursts.clear();
  (void)gather(system.update(false, empty, 0.013f, 1440, 900), bursts);
  EXPECT_EQ(bursts.size(), 0u) << "0.002 carried + 0.013 is below 0.016";
  (void)gather(system.update(false, empty, 0.002f, 1440, 900), bursts);
  EXPECT_EQ(bursts.size(), 1u);
}

TEST(SantaSleighSystem, StardustTrailsBehindTheSleigh) {
  for (float direction : {1.0f, -1.0f}) {
    SCOPED_TRACE(direction);
    SantaSleighSystem system(kSeed, 1200);
    const SnowHeightmapManager empty;
    std::vector<BurstEmitSpec> bursts;
    const auto start = system.launchFlight(direction, 1, &empty, 1440, 900);
    (void)gather(system.update(false, empty, 0.02f, 1440, 900), bursts);
    ASSERT_EQ(bursts.size(), 1u);
    const ActiveSantaFlight& flight = *system.activeFlight();
    FastRNG rng = replica(kSeed);
    (void)rng.nextFloat();  // The launch's one fill checkpoint.
    const float u[10] = {rng.nextFloat(), rng.nextFloat(), rng.nextFloat(), rng.nextFloat(),
                         rng.nextFloat(), rng.nextFloat(), rng.nextFloat(), rng.nextFloat(),
                         rng.nextFloat(), rng.nextFloat()};
    const BurstEmitSpec& s = bursts[0];
    EXPECT_FLOAT_EQ(s.x, flight.x - direction * (92 + 36 * u[0]) + 20 * u[3] - 10);
    EXPECT_FLOAT_EQ(s.y, flight.y + 6 + 18 * u[1] + 14 * u[4] - 7);
    EXPECT_EQ(s.color,
              (u[2] < 0.42f ? Float4{1.0f, 0.96f, 0.85f, 0.92f} : Float4{1.0f, 0.82f, 0.36f, 0.96f}));
    EXPECT_FLOAT_EQ(s.vx, -direction * (24 + 58 * u[5]));
    EXPECT_FLOAT_EQ(s.vy, -18 + 46 * u[6]);
    EXPECT_FLOAT_EQ(s.radius, 3.6f + 4 * u[7]);
    EXPECT_FLOAT_EQ(s.lifetime, 0.85f + 0.9f * u[8]);
    EXPECT_FLOAT_EQ(s.spin, -3.4f + 6.8f * u[9]);
    EXPECT_EQ(s.kind, 1);
    EXPECT_LT(direction * (s.x - start.x), 0) << "behind the flight";
  }
}

struct SurpriseStep {
  const char* name;
  bool enabled;
  float dt;
  float expectedElapsed;
  bool expectLaunch;
};

TEST(SantaSleighSystem, AutomaticSurpriseCountsSceneTimeOnlyWhileItMayCome) {
  const std::vector<SurpriseStep> steps{
      {"counts", true, 500, 500, false},
      {"setting off keeps the count", false, 400, 500, false},
      {"counts on", true, 600, 1100, false},
      {"just short", true, 99.5f, 1199.5f, false},
      {"reaches 1200 and launches", true, 0.5f, 0, true},
      {"stands still during the flight", true, 3, 0, false},
  };
  SantaSleighSystem system(kSeed, 1200);
  const SnowHeightmapManager empty;
  std::vector<BurstEmitSpec> bursts;
  for (const SurpriseStep& step : steps) {
    SCOPED_TRACE(step.name);
    const bool hadFlight = system.hasActiveFlight();
    const bool bells = gather(system.update(step.enabled, empty, step.dt, 1440, 900), bursts);
    EXPECT_FLOAT_EQ(system.surpriseElapsed(), step.expectedElapsed);
    EXPECT_EQ(!hadFlight && system.hasActiveFlight(), step.expectLaunch);
    if (step.expectLaunch) {
      EXPECT_TRUE(bells);
    }
  }
  // After the flight has left, the next one comes 1200 scene seconds later.
  while (system.hasActiveFlight())
    (void)gather(system.update(true, empty, 0.05f, 1440, 900), bursts);
  EXPECT_EQ(system.surpriseElapsed(), 0);
  for (int i = 0; i < 11; ++i)
    (void)gather(system.update(true, empty, 100, 1440, 900), bursts);
  (void)gather(system.update(true, empty, 99, 1440, 900), bursts);
  EXPECT_FALSE(system.hasActiveFlight());
  EXPECT_TRUE(gather(system.update(true, empty, 1, 1440, 900), bursts));
  EXPECT_TRUE(system.hasActiveFlight());
}

TEST(SantaSleighSystem, ACommandedLaunchRestartsTheCount) {
  SantaSleighSystem system(kSeed, 1200);
  const SnowHeightmapManager empty;
  std::vector<BurstEmitSpec> bursts;
  (void)gather(system.update(true, empty, 700, 1440, 900), bursts);
  EXPECT_EQ(system.surpriseElapsed(), 700);
  (void)system.launchFlight(std::nullopt, std::nullopt, &empty, 1440, 900);
  EXPECT_EQ(system.surpriseElapsed(), 0);
}

TEST(SantaSleighSystem, SummoningDuringAFlightRestartsItAndKeepsDroppedGifts) {
  SantaSleighSystem system(kSeed, 1200);
  const SnowHeightmapManager empty;
  std::vector<BurstEmitSpec> bursts;
  const auto first = system.launchFlight(1.0f, 3, &empty, 1440, 900);
  while (system.gifts().empty())
    (void)gather(system.update(false, empty, 0.05f, 1440, 900), bursts);
  const auto restarted = system.launchFlight(1.0f, 2, &empty, 1440, 900);
  EXPECT_EQ(restarted.x, first.startX);
  EXPECT_EQ(restarted.droppedCount, 0);
  EXPECT_EQ(system.gifts().size(), 1u);
  EXPECT_EQ(*system.activeFlight(), restarted);
}

TEST(SantaSleighSystem, ResetDropsFlightAndGiftsAndKeepsTheRest) {
  SantaSleighSystem system(kSeed, 1200);
  const SnowHeightmapManager empty;
  std::vector<BurstEmitSpec> bursts;
  (void)system.launchFlight(1.0f, 3, &empty, 1440, 900);
  (void)gather(system.update(false, empty, 5, 1440, 900), bursts);
  ASSERT_TRUE(system.hasGifts());
  system.reset();
  EXPECT_FALSE(system.hasActiveFlight());
  EXPECT_FALSE(system.hasGifts());
  (void)gather(system.update(true, empty, 10, 1440, 900), bursts);
  system.reset();
  EXPECT_EQ(system.surpriseElapsed(), 10);
  EXPECT_GT(system.nextGiftID(), 1);
}

TEST(SantaSleighSystem, FlightsAndGiftsAllocateNothingAfterWarmUp) {
  const auto manager = managerWith(
      {windowLedge(1, 100, 700, 300), windowLedge(2, 800, 1300, 500), dockLedge(300, 1100, 850)});
  SantaSleighSystem system(kSeed, 30);
  std::vector<BurstEmitSpec> bursts;
  bursts.reserve(4096);
  (void)system.launchFlight(std::nullopt, std::nullopt, &manager, 1440, 900);
  const std::int64_t before = testing::allocationCount();
  for (int frame = 0; frame < 6000; ++frame) {
    bursts.clear();
    (void)gather(system.update(true, manager, 1.0f / 60, 1440, 900), bursts);
    const double x = frame % 2 == 0 ? 400.0 : 1000.0;
    (void)gather(system.handleCursor(Point{x, 290}, 0, 0, 1.0f / 60), bursts);
  }
  gather(system.popAll(1), bursts);
  EXPECT_EQ(testing::allocationCount() - before, 0);
  EXPECT_GT(system.totalGiftsPopped(), 0);
}

}  // namespace
}  // namespace mistvale
