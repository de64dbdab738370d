/*
 * Runs a whole snow scene without drawing it and checks how it starts, steps, resizes and answers
 * the pointer, the ledges, timed effects and callbacks. Scenes are built from fixed seeds, so two
 * of them given equal input can be compared flake by flake, and a difference points to the one
 * input that was varied. The usual path is to stage a state through Access or the ledge helpers,
 * advance it with step, then read the result through the public accessors. Staging has to come
 * before the step, because the expected numbers count from that exact state.
 */
#include "core/scene/snow_simulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "snow_simulation_test_access.h"

namespace mistvale {
namespace {

using Access = SnowSimulationTestAccess;

// The defaults give one repeatable 1440 × 900 scene. Tests lean on this: two calls with equal
// arguments must yield equal scenes, and the anchors and flake ranges worked out below use these
// sizes.
SnowSimulation makeScene(const SnowSettings& settings = quietSettings(), std::uint32_t display = 1,
                         double width = 1440, double height = 900) {
  return SnowSimulation(settings, scene_seeds::forDisplay(display), std::nullopt, width, height);
}

// dt is the length of one frame, not the total, so (0.05, 100) runs five seconds. A frame above
// 0.05 s would be clamped, so a longer span needs more frames.
void stepIdle(SnowSimulation& s, float dt = 1.0f / 60.0f, int frames = 1) {
  for (int i = 0; i < frames; ++i)
    s.step({.dt = dt});
}

TEST(SnowSimulation, SameDisplayNumberGivesTheSameFlakePool) {
  const SnowSimulation a = makeScene(quietSettings(), 7);
  const SnowSimulation b = makeScene(quietSettings(), 7);
  const SnowSimulation other = makeScene(quietSettings(), 8);
  // The comparisons below pass std::equal only the first range's end, so they rely on the pools
  // having the same length.
  ASSERT_EQ(a.snowfall().ambient().size(), 3072u);
  EXPECT_TRUE(std::equal(a.snowfall().ambient().begin(), a.snowfall().ambient().end(),
                         b.snowfall().ambient().begin()));
  EXPECT_FALSE(std::equal(a.snowfall().ambient().begin(), a.snowfall().ambient().end(),
                          other.snowfall().ambient().begin()));
  // Equal pools are not enough: the generators must also stand at the same point, or the two
  // scenes would drift apart at the next random draw.
  EXPECT_EQ(a.rngState(), b.rngState());
}

TEST(SnowSimulation, PoolStartsFromTheSeedWithTheLayerPattern) {
  const SnowSimulation s = makeScene(quietSettings(), 1);
  // The first flake is a far flake made from the first nine draws of the scene's generator.
  FastRNG rng(scene_seeds::forDisplay(1), 1);
  // The draws must be taken in the scene's own order. The unnamed ones are thrown away but still
  // have to be made, or u5 to u7 would hold the wrong values.
  const float u1 = rng.nextFloat();
  rng.nextFloat();
  rng.nextFloat();
  rng.nextFloat();
  const float u5 = rng.nextFloat();
  const float u6 = rng.nextFloat();
  const float u7 = rng.nextFloat();
  const AmbientFlake& first = s.snowfall().ambient()[0];
  EXPECT_FLOAT_EQ(first.radius, 1.6f + 1.5f * u1);
  EXPECT_FLOAT_EQ(first.styleSample, u5);
  // Flakes start up to 10 points beyond the sides: a draw of 0 gives −10 and a draw near 1 gives
  // almost 1450 on a scene 1440 wide.
  EXPECT_FLOAT_EQ(first.x, u6 * 1460 - 10);
  EXPECT_FLOAT_EQ(first.y, u7 * 900);
  // Every 20 flakes hold 9 far (0), 7 mid (1) and 4 near (2) ones, interleaved so that a prefix of
  // the pool holds a mix of layers.
  const std::uint8_t pattern[20] = {0, 1, 0, 2, 1, 0, 1, 0, 2, 0, 1, 0, 1, 2, 0, 1, 0, 1, 2, 0};
  for (std::size_t i = 0; i < s.snowfall().ambient().size(); ++i) {
    // An assertion rather than an expectation, so a wrong pattern stops at the first bad flake
    // instead of reporting thousands.
    ASSERT_EQ(s.snowfall().ambient()[i].layer, pattern[i % 20]) << i;
    ASSERT_GE(s.snowfall().ambient()[i].y, 0.0f);
    ASSERT_LT(s.snowfall().ambient()[i].y, 900.0f);
  }
  const auto counts = s.snowfall().activeLayerCounts();
  // The layer counts cover the active flakes only, not the whole pool of 3072.
  EXPECT_EQ(counts.far + counts.mid + counts.near, s.snowfall().activeAmbientCount());
}

TEST(SnowSimulation, ZeroSeedUsesTheGoldenRatioFallback) {
  const SnowSimulation s(quietSettings(), 0, std::nullopt, 640, 480);
  // Seeding a generator with the fallback constant itself reproduces the first draw, which decides
  // the first flake's radius.
  FastRNG rng(0x9E3779B97F4A7C15ULL, 1);
  EXPECT_FLOAT_EQ(s.snowfall().ambient()[0].radius, 1.6f + 1.5f * rng.nextFloat());
}

struct DensityCase {
  const char* name;
  double density;
  int expected;
};

// The expected counts follow 800 + 2000 × density. 0.65 gives 2100, and 0.00025 gives 800.5, which
// must round up to 801 rather than be cut to 800.
constexpr DensityCase kDensityCases[] = {
    {"zero", 0, 800},
    {"half", 0.5, 1800},
    {"default", 0.65, 2100},
    {"full", 1, 2800},
    {"quarter rounds", 0.00025, 801},
};

TEST(SnowSimulation, ActiveFlakesFollowTheDensity) {
  for (const auto& c : kDensityCases) {
    SCOPED_TRACE(c.name);
    SnowSettings settings = quietSettings();
    settings.density = c.density;
    EXPECT_EQ(makeScene(settings).snowfall().activeAmbientCount(), c.expected);
  }
}

// The lower limit holds for each axis, both when the scene is built and when it is resized, so a
// tiny window cannot shrink the scene below 64 × 64.
TEST(SnowSimulation, SizesAreAtLeast64Points) {
  SnowSimulation s = makeScene(quietSettings(), 1, 30, 20);
  EXPECT_EQ(s.screenSize(), (Size{64, 64}));
  s.resize(1000, 500);
  EXPECT_EQ(s.screenSize(), (Size{1000, 500}));
  // Shrinking from a larger size shows that the limit is applied again and not just at the start.
  s.resize(30, 20);
  EXPECT_EQ(s.screenSize(), (Size{64, 64}));
}

TEST(SnowSimulation, SizesThatAreNotFiniteCountAsTheSmallest) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // The size has to be made finite before the pool is placed, since flake positions are products
  // of the size and would otherwise turn into NaN or infinity.
  SnowSimulation s = makeScene(quietSettings(), 1, kNaN, kInf);
  EXPECT_EQ(s.screenSize(), (Size{64, 64}));
  for (const AmbientFlake& f : s.snowfall().ambient())
    ASSERT_TRUE(std::isfinite(f.x) && std::isfinite(f.y));
  s.resize(800, 600);
  // Each axis is judged by itself: the infinite width falls back to 64 while the valid height of
  // 600 stays. Starting from 800 makes the fallback visible.
  s.resize(kInf, 600);
  EXPECT_EQ(s.screenSize(), (Size{64, 600}));
}

TEST(SnowSimulation, PointerThatIsNotFiniteCountsAsAbsent) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  SnowSimulation absent = makeScene();
  SnowSimulation glitched = makeScene();
  // The ledge lies five points under the pointer's y, and 900 points per second is fast enough to
  // carve, so a pointer wrongly taken as present has both flakes and a ledge to act on.
  placeLedges(absent, {exposedLedge(1, 400, 800, 500)});
  placeLedges(glitched, {exposedLedge(1, 400, 800, 500)});
  for (int i = 0; i < 20; ++i) {
    absent.step({.dt = 1.0f / 60.0f});
    // Only x is bad. The valid y, the speed and cursorAbsent = false must then be ignored too, as
    // one unusable coordinate makes the whole pointer absent.
    glitched.step({.x = kNaN, .y = 495, .cursorAbsent = false, .dt = 1.0f / 60.0f, .vx = 900});
  }
  EXPECT_TRUE(std::equal(absent.snowfall().ambient().begin(), absent.snowfall().ambient().end(),
                         glitched.snowfall().ambient().begin()));
  EXPECT_EQ(absent.heightmaps().ledges()[0], glitched.heightmaps().ledges()[0]);
}

TEST(SnowSimulation, ResizeToTheCurrentSizeChangesNothing) {
  SnowSimulation s = makeScene();
  // A copy is needed because the accessor looks into the scene's own pool, which a resize would
  // change on both sides of the comparison.
  const std::vector<AmbientFlake> before(s.snowfall().ambient().begin(),
                                         s.snowfall().ambient().end());
  s.resize(1440, 900);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), s.snowfall().ambient().begin()));
}

TEST(SnowSimulation, ResizeStretchesEveryFlake) {
  SnowSimulation s = makeScene();
  const std::vector<AmbientFlake> before(s.snowfall().ambient().begin(),
                                         s.snowfall().ambient().end());
  // Width doubles and height halves, so a flake at (300, 600) must land at (600, 300). Different
  // factors on the two axes would expose a mix-up between them.
  s.resize(2880, 450);
  for (std::size_t i = 0; i < before.size(); ++i) {
    ASSERT_FLOAT_EQ(s.snowfall().ambient()[i].x, before[i].x * 2) << i;
    ASSERT_FLOAT_EQ(s.snowfall().ambient()[i].y, before[i].y * 0.5f) << i;
  }
}

struct StepCase {
  const char* name;
  float dt;
  float expected;
};

// The step is kept between 0.001 and 0.05 s. Not-a-number ends at the lower limit and infinity at
// the upper one, so a bad frame time can neither stop the clock nor make it leap.
const StepCase kStepCases[] = {
    {"a first frame", 1.0f / 60.0f, 1.0f / 60.0f},
    {"after a long pause", 3, 0.05f},
    {"zero", 0, 0.001f},
    {"negative", -1, 0.001f},
    {"not a number", std::numeric_limits<float>::quiet_NaN(), 0.001f},
    {"infinite", std::numeric_limits<float>::infinity(), 0.05f},
};

TEST(SnowSimulation, StepAdvancesTheClockByTheClampedStep) {
  for (const auto& c : kStepCases) {
    SCOPED_TRACE(c.name);
    // A fresh scene per case starts its clock at zero, so the elapsed time equals the single
    // clamped step.
    SnowSimulation s = makeScene();
    s.step({.dt = c.dt});
    EXPECT_FLOAT_EQ(s.clock().elapsedTime(), c.expected);
  }
}

TEST(SnowSimulation, AnimationsKeepMovingAfterAWeek) {
  SnowSimulation s = makeScene();
  SceneClock& clock = Access::clock(s);
  // Advances the clock alone, about 36 million times; stepping the full scene that often would
  // make the test far too slow.
  for (long i = 0; i < 7L * 24 * 3600 * 60; ++i)
    clock.advance(1.0f / 60.0f);
  Access::aimAt(s, 100, 100, 0.5f);

  // Room for the largest possible output, so that no record is cut off and the last one written is
  // the aimed ball.
  std::vector<ParticleInstance> a(SnowSimulation::maxParticleInstances);
  std::vector<ParticleInstance> b(SnowSimulation::maxParticleInstances);
  s.step({.dt = 1.0f / 60.0f});
  const float t0 = s.clock().elapsedTime();
  const RenderUniforms u0 = s.renderUniforms();
  const std::size_t n = s.writeParticleInstances(a);
  s.step({.dt = 1.0f / 60.0f});
  const RenderUniforms u1 = s.renderUniforms();
  // Both frames must write the same number of records, or the index comparisons below would pair
  // different things.
  ASSERT_EQ(s.writeParticleInstances(b), n);

  // The shader's phase advances by exactly one frame.
  EXPECT_NEAR(SceneClock::wrap(u1.time - u0.time, SceneClock::kShaderPeriod), 1.0f / 60.0f, 1e-4f);
  // Flake spins and the aimed ball's pulse move on from frame to frame.
  EXPECT_NEAR(b[1].sizeAndPhase.y - a[1].sizeAndPhase.y, 0.4f / 60.0f, 1e-3f);
  // No snowball is in flight, so the aimed ball is the last record and n − 1 picks it in both
  // frames.
  EXPECT_NE(a[n - 1].sizeAndPhase, b[n - 1].sizeAndPhase);
  // The single-precision time the feature systems get is coarse by now (1/16 s) but never
  // sticks: a few frames on it has moved.
  for (int i = 0; i < 8; ++i)
    s.step({.dt = 1.0f / 60.0f});
  // Nine steps have run since t0 was read, 0.15 s in all, which is more than two of the 1/16 s
  // units.
  EXPECT_GT(s.clock().elapsedTime(), t0);
}

TEST(SnowSimulation, FreezingSettlesAndThawingDrains) {
  SnowSimulation s = makeScene();
  Access::isTimeFrozen(s) = true;
  // Five seconds in the longest steps the scene accepts, enough for the time scale to settle and
  // the charge to fill.
  stepIdle(s, 0.05f, 100);
  EXPECT_NEAR(s.timedEffects().timeScale(), 0.004f, 1e-4f);
  EXPECT_FLOAT_EQ(s.timedEffects().freezeCharge(), 1.0f);

  // While frozen the flakes nearly stop but the clock runs in real time.
  const std::vector<AmbientFlake> before(s.snowfall().ambient().begin(),
                                         s.snowfall().ambient().end());
  const float t0 = s.clock().elapsedTime();
  stepIdle(s, 0.05f);
  EXPECT_NEAR(s.clock().elapsedTime() - t0, 0.05f, 1e-5f);
  for (std::size_t i = 0; i < 100; ++i) {
    EXPECT_NEAR(s.snowfall().ambient()[i].y, before[i].y, 0.05f) << i;
  }

  Access::isTimeFrozen(s) = false;
  // Seven frames are 0.35 s, by which time the charge has drained fully. The time scale takes
  // longer, hence the two further seconds before it is checked.
  stepIdle(s, 0.05f, 7);
  EXPECT_FLOAT_EQ(s.timedEffects().freezeCharge(), 0.0f);
  stepIdle(s, 0.05f, 40);
  EXPECT_NEAR(s.timedEffects().timeScale(), 1.0f, 1e-3f);
}

TEST(SnowSimulation, GestureWindDecaysAndSnapsToZero) {
  SnowSimulation s = makeScene();
  Access::gestureWindImpulseX(s) = 100;
  stepIdle(s, 0.05f);
  // One frame of decay multiplies the impulse by exp(−0.0925), about 0.912, so 100 becomes roughly
  // 91.2.
  EXPECT_NEAR(s.timedEffects().gestureWindImpulseX(), 100 * std::exp(-1.85f * 0.05f), 1e-3f);
  // Decay alone would leave about −0.957. An exact zero is expected instead, which also shows that
  // the snap works for wind to the left.
  Access::gestureWindImpulseX(s) = -1.05f;
  stepIdle(s, 0.05f);
  EXPECT_EQ(s.timedEffects().gestureWindImpulseX(), 0.0f);
}

TEST(SnowSimulation, AbsentPointerPushesNothing) {
  SnowSimulation still = makeScene();
  SnowSimulation moving = makeScene();
  for (int i = 0; i < 30; ++i) {
    still.step({.dt = 1.0f / 60.0f});
    // A speed is given but no position, and the pointer stays absent by default; the speed on its
    // own must have no effect.
    moving.step({.dt = 1.0f / 60.0f, .vx = 900, .vy = 400});
  }
  EXPECT_TRUE(std::equal(still.snowfall().ambient().begin(), still.snowfall().ambient().end(),
                         moving.snowfall().ambient().begin()));

  // The same sweep with the pointer present does push flakes.
  SnowSimulation swept = makeScene();
  for (int i = 0; i < 30; ++i)
    swept.step(
        {.x = 700, .y = 450, .cursorAbsent = false, .dt = 1.0f / 60.0f, .vx = 900, .vy = 400});
  EXPECT_FALSE(std::equal(still.snowfall().ambient().begin(), still.snowfall().ambient().end(),
                          swept.snowfall().ambient().begin()));
}

// Piles snow evenly on a fully exposed ledge by dropping it from above.
void pile(SnowSimulation& s, float minX, float maxX, float y, float depth) {
  SnowHeightmapManager& m = Access::heightmaps(s);
  // Ledge buckets are 4 points wide, so starting 2 points in and moving by 4 visits each bucket's
  // centre. Deposits spread to the neighbours, and the repeated rounds level the pile out.
  for (int round = 0; round < 40; ++round) {
    for (float x = minX + 2; x < maxX; x += 4)
      (void)m.deposit(x, y - 60, y + 1, depth, depth);
  }
}

// Reads the first ledge only, and x must lie on that ledge: the bucket index is used without a
// check.
float snowAt(const SnowSimulation& s, float x) {
  const LedgeHeightmap& ledge = s.heightmaps().ledges()[0];
  return ledge.heights[static_cast<std::size_t>(*ledge.bucketIndex(x))];
}

struct CarveCase {
  const char* name;
  double speed;
  bool cursorAbsent;
  bool carves;
};

// The first two rows pin the speed limit between 26 and 27 points per second. The third is far
// above it, so only the absent pointer can prevent carving there.
constexpr CarveCase kCarveCases[] = {
    {"26 points per second", 26, false, false},
    {"27 points per second", 27, false, true},
    {"fast but off the screen", 500, true, false},
};

TEST(SnowSimulation, OnlyASweepingPointerCarves) {
  for (const auto& c : kCarveCases) {
    SCOPED_TRACE(c.name);
    SnowSimulation s = makeScene();
    placeLedges(s, {exposedLedge(1, 400, 800, 500)});
    pile(s, 400, 800, 500, 10);
    const float before = snowAt(s, 600);
    // Without a real pile the 0.5 point drop tested below could not happen, and the rows that
    // expect no carving would pass for nothing.
    ASSERT_GT(before, 5.0f);
    s.step({.x = 600, .y = 495, .cursorAbsent = c.cursorAbsent, .dt = 1.0f / 60.0f, .vx = c.speed});
    // Comparing two booleans checks both directions: snow must go when the row carves and must
    // stay when it does not.
    EXPECT_EQ(snowAt(s, 600) < before - 0.5f, c.carves);
    // The reach is 0.8 × (68 + 0.055 × speed): 55.6 points at 27, so 680 is beyond it.
    EXPECT_NEAR(snowAt(s, 680), 10.0f, 1.0f);
  }
}

TEST(SnowSimulation, PilesRelaxTenTimesASecondWhileSnowCanSettle) {
  for (bool accumulation : {true, false}) {
    SCOPED_TRACE(accumulation ? "accumulating" : "accumulation off");
    SnowSettings settings = quietSettings();
    settings.accumulationEnabled = accumulation;
    SnowSimulation s = makeScene(settings);
    // With no active flakes nothing can land on the ledge, so a change in the heights can only
    // come from relaxation.
    Access::setActiveAmbientCount(s, 0);
    // 20 points give five buckets, matching the five heights set below.
    placeLedges(s, {exposedLedge(1, 400, 420, 500)});
    const std::vector<float> piled = {20, 0, 0, 0, 0};
    setHeights(s, piled);
    // The first frame reaches only half of the 0.1 s interval, so the pile must be untouched; the
    // second completes it.
    stepIdle(s, 0.05f);
    EXPECT_EQ(s.heightmaps().ledges()[0].heights, piled);
    stepIdle(s, 0.05f);
    // A relaxation rounds the end of the drift: min(20, 0.72 × 0 + 0.6).
    const bool relaxed = s.heightmaps().ledges()[0].heights[0] < 1;
    EXPECT_EQ(relaxed, accumulation);
  }
}

TEST(SnowSimulation, QueuedFireworksBurstLeftAndRight) {
  SnowSimulation s = makeScene();
  std::vector<WinterSoundEffect> cues;
  s.onSoundEffect = [&](WinterSoundEffect e) { cues.push_back(e); };
  // Two timers run out within the 0.02 s frame and burst 64 particles each, with one cue apiece.
  // The third must stay queued with the frame's time taken off.
  Access::pendingFireworkTimers(s) = {0.01f, 0.01f, 1.0f};
  stepIdle(s, 0.02f);
  EXPECT_EQ(s.particles().aliveBurstCount(), 128);
  EXPECT_EQ(cues, (std::vector<WinterSoundEffect>{WinterSoundEffect::sleighBells,
                                                  WinterSoundEffect::sleighBells}));
  ASSERT_EQ(s.timedEffects().pendingFireworkTimers().size(), 1u);
  EXPECT_FLOAT_EQ(s.timedEffects().pendingFireworkTimers()[0], 0.98f);
  // The first 64 particles start around the left anchor, the next 64 around the right one.
  // They have moved for one frame at most 310 points per second.
  const float left = 0.27f * 1440;
  const float right = 0.74f * 1440;
  for (int i = 0; i < 64; ++i) {
    // 310 points per second over 0.02 s is 6.2 points, so the tolerance of 12 also leaves room for
    // particles that start a little off the anchor.
    EXPECT_NEAR(s.particles().bursts()[static_cast<std::size_t>(i)].x, left, 12.0f) << i;
    EXPECT_NEAR(s.particles().bursts()[static_cast<std::size_t>(64 + i)].x, right, 12.0f) << i;
  }
}

TEST(SnowSimulation, HeartRainEmitsFourEvery75Milliseconds) {
  SnowSimulation s = makeScene();
  Access::heartRainRemaining(s) = 1;
  stepIdle(s, 0.05f);
  EXPECT_EQ(s.particles().aliveBurstCount(), 0);
  stepIdle(s, 0.05f);  // 0.1 s accumulated: one batch, 0.025 s left over
  EXPECT_EQ(s.particles().aliveBurstCount(), 4);
  EXPECT_EQ(s.particles().bursts()[0].kind, particle_kind::kHeart);
  EXPECT_FLOAT_EQ(s.timedEffects().heartRainRemaining(), 0.9f);
}

TEST(SnowSimulation, FestiveBurstEmitsSixEvery60Milliseconds) {
  SnowSimulation s = makeScene();
  // Traced in 0.05 s frames, the accumulator reads 0.05, then 0.10 (batch, 0.04 left), 0.09
  // (batch, 0.03 left) and 0.08 (batch). The remaining time goes 0.14, 0.09, 0.04 and then runs
  // out, so three batches make 18.
  Access::easterEggRemaining(s) = 0.19f;
  stepIdle(s, 0.05f);
  EXPECT_EQ(s.particles().aliveBurstCount(), 0);
  stepIdle(s, 0.05f);  // 0.1 s accumulated: one batch
  EXPECT_EQ(s.particles().aliveBurstCount(), 6);
  stepIdle(s, 0.05f, 2);  // the effect runs out during the fourth frame, after two more batches
  EXPECT_EQ(s.particles().aliveBurstCount(), 18);
  stepIdle(s, 0.05f, 3);  // nothing once its time is up
  EXPECT_EQ(s.particles().aliveBurstCount(), 18);
}

TEST(SnowSimulation, AuroraCountsDownInRealTimeEvenWhenFrozen) {
  SnowSimulation s = makeScene();
  // 0.12 falls to 0.07, 0.02 and then stops at exactly 0 instead of −0.03. If the frozen time
  // scale applied, it would hardly move.
  Access::auroraRibbonRemaining(s) = 0.12f;
  Access::isTimeFrozen(s) = true;
  stepIdle(s, 0.05f);
  EXPECT_FLOAT_EQ(s.timedEffects().auroraRibbonRemaining(), 0.07f);
  stepIdle(s, 0.05f, 2);
  EXPECT_EQ(s.timedEffects().auroraRibbonRemaining(), 0.0f);
}

TEST(SnowSimulation, CursorTrailMakesAtMostOneParticlePerInterval) {
  SnowSettings settings = quietSettings();
  settings.cursorTrailEnabled = true;
  SnowSimulation s = makeScene(settings);
  // One 0.016 s frame is shorter than the trail's interval and two together are longer, so the
  // particle appears on the second step.
  s.step({.x = 300, .y = 300, .cursorAbsent = false, .dt = 0.016f, .vx = 100});
  EXPECT_EQ(s.particles().aliveBurstCount(), 0);
  s.step({.x = 300, .y = 300, .cursorAbsent = false, .dt = 0.016f, .vx = 100});
  EXPECT_EQ(s.particles().aliveBurstCount(), 1);
  const BurstParticle& p = s.particles().bursts()[0];
  EXPECT_NEAR(p.x, 300, 4.5f);
  EXPECT_TRUE(p.kind == particle_kind::kSparkle || p.kind == particle_kind::kFlake);
  // A slow pointer leaves no trail.
  s.step({.x = 300, .y = 300, .cursorAbsent = false, .dt = 0.05f, .vx = 30});
  // That last frame alone was longer than the two that made a particle, so only the low speed can
  // have held the trail back.
  EXPECT_EQ(s.particles().aliveBurstCount(), 1);
}

TEST(SnowSimulation, CuesWithoutACallbackAreDropped) {
  SnowSimulation s = makeScene();
  // onSoundEffect is left unset here. The 64 particles show that a missing callback drops the cue
  // alone and not the burst.
  Access::pendingFireworkTimers(s) = {0.001f};
  stepIdle(s, 0.02f);
  EXPECT_EQ(s.particles().aliveBurstCount(), 64);
}

TEST(SnowSimulation, GiftCallbackReachesTheSleigh) {
  SnowSimulation s = makeScene();
  int calls = 0;
  s.setOnGiftPopped([&](const GiftPoppedEvent&) { ++calls; });
  ASSERT_TRUE(static_cast<bool>(s.santaSleigh().onGiftPopped));
  // Calling the sleigh's own callback directly proves the forwarding without having to fly a
  // sleigh and pop a gift.
  s.santaSleigh().onGiftPopped(GiftPoppedEvent{});
  EXPECT_EQ(calls, 1);
}

TEST(SnowSimulation, SyncingLedgesShedsTheSnowOfMovedOnes) {
  SnowSimulation s = makeScene();
  const std::vector<LedgeGeometry> first = {exposedLedge(1, 400, 1200, 500)};
  // Goes through the public command rather than placeLedges, because the command is what turns
  // shed snow into particles.
  s.commands().syncLedges(first);
  ASSERT_EQ(s.heightmaps().ledges().size(), 1u);
  pile(s, 400, 1200, 500, 10);
  EXPECT_EQ(s.particles().aliveBurstCount(), 0);
  // Dragged 17 points: the whole pile of 200 buckets falls, as at most 140 particles.
  const std::vector<LedgeGeometry> moved = {exposedLedge(1, 417, 1217, 500)};
  // The window number is unchanged, so this is the same ledge at a new place: it stays in the list
  // with new bounds and loses its snow.
  s.commands().syncLedges(moved);
  EXPECT_EQ(s.particles().aliveBurstCount(), 140);
  EXPECT_EQ(s.heightmaps().ledges()[0].totalSnow(), 0.0f);
  EXPECT_EQ(s.heightmaps().ledges()[0].minX, 417.0f);
}

TEST(SnowSimulation, SyncingWithAccumulationOffForgetsEveryLedge) {
  SnowSimulation s = makeScene();
  const std::vector<LedgeGeometry> ledges = {exposedLedge(1, 400, 1200, 500)};
  s.commands().syncLedges(ledges);
  pile(s, 400, 1200, 500, 10);
  // Flipped behind the scene's back so that snow is still lying when the next sync sees
  // accumulation off. The geometry is the same as before, so the snow falls because of the setting
  // and not because of a move.
  Access::settings(s).accumulationEnabled = false;
  s.commands().syncLedges(ledges);
  EXPECT_TRUE(s.heightmaps().ledges().empty());
  EXPECT_EQ(s.particles().aliveBurstCount(), 140);
  // Nothing left to forget: nothing more falls.
  s.commands().syncLedges(ledges);
  EXPECT_EQ(s.particles().aliveBurstCount(), 140);
}

}  // namespace
}  // namespace mistvale
