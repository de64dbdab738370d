/*
 * Exercises a seeded snow scene of 1440 by 900 points: how ambient flakes are made, moved, landed
 * and recycled, and how the fixed rings of burst particles and snowballs fill, wrap and empty. A
 * test builds its own scene, places ledges or a hand-set particle, runs short steps and reads the
 * result back from the scene. Tests of random values copy the generator, or its state, before the
 * scene draws from it and then repeat the draws, so the order of draws is part of the expected
 * behaviour. Tests of motion pick positions and speeds so that one step crosses, or just misses, a
 * limit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/scene/snow_simulation.h"
#include "snow_simulation_test_access.h"

namespace mistvale {
namespace {

using Access = SnowSimulationTestAccess;

// The seed is the same for every scene, so scenes built with equal settings start from the same
// random state and failures repeat.
SnowSimulation makeScene(const SnowSettings& settings = quietSettings()) {
  return SnowSimulation(settings, scene_seeds::forDisplay(3), std::nullopt, 1440, 900);
}

// Each pair gives a linear range: the value is the first number plus the second times a draw. A
// far flake's radius with a draw of 0.5 is 1.6 + 1.5 × 0.5 = 2.35.
struct LayerCase {
  const char* name;
  std::uint8_t layer;
  float radius[2];
  float fall[2];
  float alpha[2];
  float sway[2];
};

// Base and range of each drawn quantity, per layer.
constexpr LayerCase kLayerCases[] = {
    {"far", 0, {1.6f, 1.5f}, {24, 22}, {0.26f, 0.20f}, {8, 10}},
    {"mid", 1, {2.7f, 2.0f}, {48, 34}, {0.46f, 0.26f}, {14, 16}},
    {"near", 2, {4.8f, 3.4f}, {78, 44}, {0.32f, 0.26f}, {20, 22}},
    {"beyond near counts as near", 7, {4.8f, 3.4f}, {78, 44}, {0.32f, 0.26f}, {20, 22}},
};

TEST(AmbientFlakes, MakingAFlakeTakesNineDrawsInOrder) {
  for (const auto& c : kLayerCases) {
    for (auto placement :
         {AmbientSnowfall::Placement::scattered, AmbientSnowfall::Placement::aboveTop}) {
      SCOPED_TRACE(c.name);
      FastRNG generator(0xABCDEF12345ULL, 1);
      // The copy must be taken before makeFlake advances the generator, so both start from the
      // same state.
      FastRNG draws = generator;
      // Index 0 is skipped so that u[n] is the nth draw.
      float u[10];
      for (int i = 1; i <= 9; ++i)
        u[i] = draws.nextFloat();

      const AmbientFlake f = AmbientSnowfall::makeFlake(c.layer, placement, generator, 1000, 800);
      // Equal states show that makeFlake took nine draws, no more and no fewer. An extra draw
      // would shift every later random value in a scene.
      EXPECT_EQ(generator.state, draws.state);
      EXPECT_FLOAT_EQ(f.radius, c.radius[0] + c.radius[1] * u[1]);
      EXPECT_FLOAT_EQ(f.vy, c.fall[0] + c.fall[1] * u[2]);
      EXPECT_FLOAT_EQ(f.baseFallSpeed, f.vy);
      EXPECT_FLOAT_EQ(f.alpha, c.alpha[0] + c.alpha[1] * u[3]);
      EXPECT_FLOAT_EQ(f.swayAmp, c.sway[0] + c.sway[1] * u[4]);
      EXPECT_FLOAT_EQ(f.styleSample, u[5]);
      // On a width of 1000 this runs from -10 to 1010, so flakes can also start 10 points outside
      // either side.
      EXPECT_FLOAT_EQ(f.x, u[6] * 1020 - 10);
      if (placement == AmbientSnowfall::Placement::scattered) {
        EXPECT_FLOAT_EQ(f.y, u[7] * 800);
      } else {
        EXPECT_FLOAT_EQ(f.y, u[7] * 24 - 28);
        EXPECT_LE(f.y, -4.0f);
        EXPECT_GE(f.y, -28.0f);
      }
      EXPECT_FLOAT_EQ(f.phase, 6.2831855f * u[8]);
      EXPECT_FLOAT_EQ(f.swayFreq, 0.7f + 1.1f * u[9]);
      EXPECT_EQ(f.vx, 0.0f);
      EXPECT_EQ(f.layer, c.layer);
    }
  }
}

// Puts flake 0 at a place with no sway and no speed of its own and makes it the only one
// that moves.
AmbientFlake& isolateFirstFlake(SnowSimulation& s, std::uint8_t layer, float x, float y, float vy) {
  // With one active flake, no other flake can add snow to a ledge and disturb the totals the tests
  // compare.
  Access::setActiveAmbientCount(s, 1);
  // This refers to the scene's own flake, so the writes below, and any made through the returned
  // reference, change the scene directly.
  AmbientFlake& f = Access::ambient(s)[0];
  f.layer = layer;
  f.x = x;
  f.y = y;
  f.vx = 0;
  f.vy = vy;
  // Matches what makeFlake does, where both speeds start equal.
  f.baseFallSpeed = vy;
  f.swayAmp = 0;
  return f;
}

// A wrap shifts the flake by the width plus both margins, 1440 + 40 = 1480, and so keeps its
// overshoot: 1461 becomes -19 and -21 becomes 1459.
TEST(AmbientFlakes, WrapAroundTheSidesWithATwentyPointMargin) {
  SnowSettings settings = quietSettings();
  settings.wind = 0;
  SnowSimulation s = makeScene(settings);
  isolateFirstFlake(s, 1, 1440 + 21, 100, 0);
  s.step({.dt = 0.001f});
  // The gust alone moves it by far less than a thousandth of a point.
  EXPECT_NEAR(s.snowfall().ambient()[0].x, -19, 0.001f);

  isolateFirstFlake(s, 1, -21, 100, 0);
  s.step({.dt = 0.001f});
  EXPECT_NEAR(s.snowfall().ambient()[0].x, 1440 + 19, 0.001f);
}

TEST(AmbientFlakes, MidFlakeLandsOnALedgeAndStartsAgainAtTheTop) {
  SnowSimulation s = makeScene();
  placeLedges(s, {exposedLedge(1, 400, 800, 500)});
  // At 100 points per second for 0.05 s the flake falls about 5 points, from 499 to 504, and so
  // crosses the ledge at 500 within one step.
  isolateFirstFlake(s, 1, 600, 499, 100);
  s.step({.dt = 0.05f});
  const LedgeHeightmap& ledge = s.heightmaps().ledges()[0];
  EXPECT_NEAR(ledge.totalSnow(), 0.95f, 1e-5f);
  EXPECT_LT(s.snowfall().ambient()[0].y, 0.0f);
  EXPECT_EQ(s.snowfall().ambient()[0].layer, 1);
}

// The surface is the ledge's y less the snow on it, as smaller y is higher. A pile of 40 on a
// ledge at 500 has its surface at 460, so a flake at 459.5 that falls 1 point crosses it.
struct LandingCase {
  const char* name;
  float ledgeY;
  float snow;  // on every bucket
  double depthSetting;
  float flakeY;  // one frame of 0.01 s at 100 points per second before the surface
};

// Ledges beyond the screen's edges and piles deeper than the depth limit still catch flakes.
constexpr LandingCase kLandingCases[] = {
    {"ledge in the middle", 500, 0, 0.62, 499.5f},
    {"ledge above the top edge", -80, 0, 0.62, -80.5f},
    {"ledge far below the bottom", 2000, 0, 0.62, 1999.5f},
    {"pile deeper than the limit", 500, 40, 0, 459.5f},
    {"deep pile near the top", 30, 30, 1, -0.5f},
};

TEST(AmbientFlakes, FlakesLandWhereverTheSurfaceIs) {
  for (const auto& c : kLandingCases) {
    SCOPED_TRACE(c.name);
    SnowSettings settings = quietSettings();
    settings.accumulationDepth = c.depthSetting;
    SnowSimulation s = makeScene(settings);
    placeLedges(s, {exposedLedge(1, 400, 800, c.ledgeY)});
    setHeights(s, std::vector<float>(100, c.snow));
    isolateFirstFlake(s, 2, 602, c.flakeY, 100);
    s.step({.dt = 0.01f});
    // The flake became part of the pile (which is already full where it exceeds the limit)
    // and starts again between 28 and 4 points above the top.
    EXPECT_GE(s.snowfall().ambient()[0].y, -28.0f);
    EXPECT_LE(s.snowfall().ambient()[0].y, -4.0f);
    // The total may stay the same when the pile is already full, so the test asks only that
    // landing removes nothing: 100 buckets of 40 must still hold at least 4000.
    EXPECT_GE(s.heightmaps().ledges()[0].totalSnow(), 100 * c.snow);
  }
}

TEST(AmbientFlakes, FarFlakesFallThroughEveryLedge) {
  SnowSimulation s = makeScene();
  placeLedges(s, {exposedLedge(1, 400, 800, 500)});
  // The same start and speed that make a mid flake land, so only the layer differs.
  isolateFirstFlake(s, 0, 600, 499, 100);
  s.step({.dt = 0.05f});
  EXPECT_GT(s.snowfall().ambient()[0].y, 500.0f);
  EXPECT_EQ(s.heightmaps().ledges()[0].totalSnow(), 0.0f);
  // It is only recycled once it is 18 points below the bottom.
  isolateFirstFlake(s, 0, 600, 917, 100);
  // Moves the flake 0.1 points to 917.1, still short of 900 + 18 = 918.
  s.step({.dt = 0.001f});
  EXPECT_GT(s.snowfall().ambient()[0].y, 917.0f);
  isolateFirstFlake(s, 0, 600, 918, 100);
  // Moves the flake 1 point to 919, past the limit, so it goes back above the top.
  s.step({.dt = 0.01f});
  EXPECT_LT(s.snowfall().ambient()[0].y, 0.0f);
}

TEST(AmbientFlakes, NoFlakeLandsWithAccumulationOff) {
  SnowSettings settings = quietSettings();
  settings.accumulationEnabled = false;
  SnowSimulation s = makeScene(settings);
  placeLedges(s, {exposedLedge(1, 400, 800, 500)});
  // Uses the near layer, which does land when accumulation is on, so the setting alone lets the
  // flake through.
  isolateFirstFlake(s, 2, 600, 499, 100);
  s.step({.dt = 0.05f});
  EXPECT_GT(s.snowfall().ambient()[0].y, 500.0f);
  EXPECT_EQ(s.heightmaps().ledges()[0].totalSnow(), 0.0f);
}

TEST(AmbientFlakes, InactiveFlakesStayWhereTheyAre) {
  SnowSimulation s = makeScene();
  // A copy is needed because the scene changes its flakes in place during the step.
  const std::vector<AmbientFlake> before(s.snowfall().ambient().begin(),
                                         s.snowfall().ambient().end());
  s.step({.dt = 0.05f});
  const auto active = static_cast<std::size_t>(s.snowfall().activeAmbientCount());
  EXPECT_NE(s.snowfall().ambient()[0], before[0]);
  // Flakes from the active count onwards must be equal in every compared field, so lowering the
  // count pauses them rather than resetting them.
  EXPECT_TRUE(std::equal(before.begin() + static_cast<std::ptrdiff_t>(active), before.end(),
                         s.snowfall().ambient().begin() + static_cast<std::ptrdiff_t>(active)));
}

TEST(AmbientFlakes, PointerPushesFlakesAwayAndAlong) {
  SnowSettings settings = quietSettings();
  settings.wind = 0;
  SnowSimulation s = makeScene(settings);
  AmbientFlake& f = isolateFirstFlake(s, 1, 610, 400, 0);
  f.baseFallSpeed = 0;
  // 10 points right of a pointer moving right at 100 points per second.
  s.step({.x = 600, .y = 400, .cursorAbsent = false, .dt = 0.02f, .vx = 100});
  // The pointer's reach grows with its speed: 68 + 5.5 = 73.5 points here.
  const float reach = 68 + 0.055f * 100;
  // The push fades with the square of the remaining distance: (1 - 10 / 73.5)² × 0.75 is about
  // 0.56.
  const float falloff = (1 - 10 / reach) * (1 - 10 / reach) * 0.75f;
  // The flake is to the right of a pointer moving right, so the push away and the pull along add
  // up: 0.56 × 135 × 0.02 × 10 is about 15.1.
  const float expectedVX = falloff * (90 + 45) * 0.02f * 10;
  EXPECT_NEAR(s.snowfall().ambient()[0].vx, expectedVX, 0.05f);
  EXPECT_GT(s.snowfall().ambient()[0].x, 610.0f);
}

TEST(BurstRing, FullRingReplacesTheOldest) {
  SnowSimulation s = makeScene();
  BurstParticle p;
  p.alive = true;
  p.lifetime = 10;
  for (int i = 0; i < 1024; ++i) {
    p.x = static_cast<float>(i);
    EXPECT_TRUE(s.effects().spawnBurstParticle(p));
  }
  EXPECT_EQ(s.particles().aliveBurstCount(), 1024);
  // After 1024 writes the cursor is back at slot 0, which holds the oldest particle and is the
  // next to be overwritten.
  EXPECT_EQ(s.particles().burstCursor(), 0);
  p.x = 5000;
  s.effects().spawnBurstParticle(p);
  // One living particle took the place of another, so the count must not rise to 1025.
  EXPECT_EQ(s.particles().aliveBurstCount(), 1024);
  EXPECT_EQ(s.particles().burstCursor(), 1);
  EXPECT_EQ(s.particles().bursts()[0].x, 5000.0f);
  EXPECT_EQ(s.particles().bursts()[1].x, 1.0f);
}

TEST(BurstRing, ADeadParticleWrittenOverALiveOneLowersTheCount) {
  SnowSimulation s = makeScene();
  BurstParticle p;
  p.alive = true;
  s.effects().spawnBurstParticle(p);
  // Fills slots 1 to 1023 with dead particles, which brings the cursor back to the living one in
  // slot 0.
  for (int i = 1; i < 1024; ++i)
    s.effects().spawnBurstParticle(BurstParticle{});
  EXPECT_EQ(s.particles().aliveBurstCount(), 1);
  // The result tells whether the written particle is alive, not whether the write took place: this
  // one still replaces slot 0.
  EXPECT_FALSE(s.effects().spawnBurstParticle(BurstParticle{}));
  EXPECT_EQ(s.particles().aliveBurstCount(), 0);
}

TEST(BurstRing, EmitBurstsTakesTheSpecAndOneDrawForThePhase) {
  SnowSimulation s = makeScene();
  // Must be built before emitBursts, while the state is still the one the scene will draw from.
  FastRNG draws(s.rngState(), 1);
  // The values differ for nearly every field, so a swap of two neighbouring fields would show.
  const BurstEmitSpec spec{1, 2, 3, 4, 5, 6, 7, 4, {0.1f, 0.2f, 0.3f, 0.4f}};
  const BurstEmitSpec specs[] = {spec, spec};
  s.effects().emitBursts(specs);
  ASSERT_EQ(s.particles().aliveBurstCount(), 2);
  for (int i = 0; i < 2; ++i) {
    const BurstParticle& p = s.particles().bursts()[static_cast<std::size_t>(i)];
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.y, 2.0f);
    EXPECT_EQ(p.vx, 3.0f);
    EXPECT_EQ(p.vy, 4.0f);
    EXPECT_EQ(p.radius, 5.0f);
    EXPECT_EQ(p.lifetime, 6.0f);
    EXPECT_EQ(p.spin, 7.0f);
    EXPECT_EQ(p.kind, 4.0f);
    EXPECT_EQ(p.color, spec.color);
    EXPECT_EQ(p.age, 0.0f);
    // Each pass consumes one draw, so the specs must be emitted in order with a single draw each.
    EXPECT_FLOAT_EQ(p.phase, 6.28f * draws.nextFloat());
  }
  EXPECT_EQ(s.rngState(), draws.state);
}

TEST(BurstRing, ShedSnowFallsAsThemeFlakes) {
  SnowSettings settings = quietSettings();
  settings.theme = SnowTheme::christmasGold;
  SnowSimulation s = makeScene(settings);
  FastRNG draws(s.rngState(), 1);
  const ShedParticleSpec spec{10, 20, -5, 25, 3.5f};
  s.effects().emitShedParticles(std::span(&spec, 1));
  const BurstParticle& p = s.particles().bursts()[0];
  EXPECT_EQ(p.x, 10.0f);
  EXPECT_EQ(p.vy, 25.0f);
  EXPECT_EQ(p.radius, 3.5f);
  // The next three checks each take a draw, so their order must stay lifetime, phase, spin.
  // Lifetime runs from 0.75 to 1.65 seconds and spin from -3 to 3.
  EXPECT_FLOAT_EQ(p.lifetime, 0.75f + 0.9f * draws.nextFloat());
  EXPECT_FLOAT_EQ(p.phase, 6.28f * draws.nextFloat());
  EXPECT_FLOAT_EQ(p.spin, 6 * draws.nextFloat() - 3);
  EXPECT_EQ(p.kind, particle_kind::kFlake);
  EXPECT_EQ(p.color, palette(SnowTheme::christmasGold).primaryFlake);
}

TEST(BurstRing, ParticleDiesWhenItsAgeReachesItsLifetimeWithoutMoving) {
  SnowSimulation s = makeScene();
  s.effects().spawnBurstParticle(
      {.x = 100, .y = 100, .vx = 50, .age = 0.46f, .lifetime = 0.5f, .alive = true});
  // The age becomes 0.48, below the lifetime of 0.5, so the particle still moves. The second step
  // brings it to 0.5 and ends it.
  s.step({.dt = 0.02f});
  EXPECT_TRUE(s.particles().bursts()[0].alive);
  EXPECT_GT(s.particles().bursts()[0].x, 100.0f);
  // Saved by value, to show that the step in which the particle dies leaves its position alone.
  const float x = s.particles().bursts()[0].x;
  s.step({.dt = 0.02f});
  EXPECT_FALSE(s.particles().bursts()[0].alive);
  EXPECT_EQ(s.particles().bursts()[0].x, x);
  EXPECT_EQ(s.particles().aliveBurstCount(), 0);
}

TEST(BurstRing, ParticlesFallWithGravityAndDrag) {
  SnowSimulation s = makeScene();
  s.effects().spawnBurstParticle(
      {.x = 100, .y = 100, .vx = 100, .vy = 0, .lifetime = 5, .spin = 2, .alive = true});
  s.step({.dt = 0.05f});
  const BurstParticle& b = s.particles().bursts()[0];
  // The wind is at most 95 × 0.3 + 20.4 points per second at the default setting.
  EXPECT_NEAR(b.vx, 100 * std::exp(-1.4f * 0.05f), 0.25f * 49 * 0.05f);
  // Gravity adds 190 × 0.05 = 9.5, without the drag that takes vx from 100 to about 93.
  EXPECT_FLOAT_EQ(b.vy, 190 * 0.05f);
  // The fall uses the speed after gravity was added: 9.5 × 0.05 = 0.475. With the old speed of 0,
  // y would still be 100.
  EXPECT_FLOAT_EQ(b.y, 100 + 190 * 0.05f * 0.05f);
  EXPECT_FLOAT_EQ(b.phase, 2 * 0.05f);
  EXPECT_FLOAT_EQ(b.age, 0.05f);
}

TEST(BurstRing, FrozenParticlesBarelyMoveButStillAge) {
  SnowSimulation s = makeScene();
  Access::isTimeFrozen(s) = true;
  // Three seconds of steps let the freeze take hold before the particle appears.
  for (int i = 0; i < 60; ++i)
    s.step({.dt = 0.05f});
  s.effects().spawnBurstParticle({.x = 100, .y = 100, .vy = 200, .lifetime = 0.3f, .alive = true});
  // Five steps age it to 0.25 of its 0.3 seconds. Unfrozen, it would have fallen at least 200 ×
  // 0.25 = 50 points by then. The sixth step ends it.
  for (int i = 0; i < 5; ++i)
    s.step({.dt = 0.05f});
  EXPECT_TRUE(s.particles().bursts()[0].alive);
  EXPECT_NEAR(s.particles().bursts()[0].y, 100, 0.5f);
  s.step({.dt = 0.05f});
  EXPECT_FALSE(s.particles().bursts()[0].alive);
}

TEST(SnowballRing, ThirtyThirdThrowReplacesTheFirst) {
  SnowSimulation s = makeScene();
  for (int i = 0; i < 33; ++i)
    s.effects().spawnSnowball(static_cast<float>(i), 10, 0, 0, 12);
  EXPECT_EQ(s.particles().aliveSnowballCount(), 32);
  EXPECT_EQ(s.particles().snowballCursor(), 1);
  // The throw with x = 32 is the 33rd and lands in slot 0, over the one with x = 0.
  EXPECT_EQ(s.particles().snowballs()[0].x, 32.0f);
  EXPECT_EQ(s.particles().snowballs()[0].radius, 12.0f);
}

TEST(SnowballRing, BallThrownOntoAPileLandsWithAThump) {
  SnowSimulation s = makeScene();
  std::vector<WinterSoundEffect> cues;
  s.onSoundEffect = [&](WinterSoundEffect e) { cues.push_back(e); };
  Access::setActiveAmbientCount(s, 0);  // only the ball brings snow
  placeLedges(s, {exposedLedge(1, 400, 800, 500)});
  // At 300 points per second the ball falls at least 15 points in the step, from 495 past the
  // ledge at 500.
  s.effects().spawnSnowball(600, 495, 0, 300, 12);
  s.step({.dt = 0.05f});
  EXPECT_EQ(s.particles().aliveSnowballCount(), 0);
  // Half of 5.5 on the bucket under the ball, a quarter on each neighbour.
  EXPECT_NEAR(s.heightmaps().ledges()[0].totalSnow(), 5.5f, 1e-4f);
  EXPECT_EQ(s.particles().aliveBurstCount(), 44);
  // Comparing the whole list also catches a cue raised twice.
  EXPECT_EQ(cues, std::vector<WinterSoundEffect>{WinterSoundEffect::snowballThump});
}

TEST(SnowballRing, BallHittingTheBottomThumpsAtTheEdge) {
  SnowSimulation s = makeScene();
  int thumps = 0;
  s.onSoundEffect = [&](WinterSoundEffect) { ++thumps; };
  // The step carries the ball from 890 past the impact line at 900 - 6 = 894.
  s.effects().spawnSnowball(600, 890, 0, 300, 12);
  s.step({.dt = 0.05f});
  EXPECT_EQ(s.particles().aliveSnowballCount(), 0);
  EXPECT_EQ(thumps, 1);
  // The impact puff starts at most 4 points above and 2 below the impact line at H − 6.
  EXPECT_NEAR(s.particles().bursts()[0].y, 894, 12.0f);
}

TEST(SnowballRing, BallLeavingSidewaysDiesQuietly) {
  SnowSimulation s = makeScene();
  int cues = 0;
  s.onSoundEffect = [&](WinterSoundEffect) { ++cues; };
  // One step takes it 50 points, to about 1520, well outside the right side.
  s.effects().spawnSnowball(1470, 100, 1000, -300, 12);
  s.step({.dt = 0.05f});
  EXPECT_EQ(s.particles().aliveSnowballCount(), 0);
  EXPECT_EQ(cues, 0);
  EXPECT_EQ(s.particles().aliveBurstCount(), 0);
  EXPECT_GT(s.particles().snowballs()[0].x, 1480.0f);  // its last position is kept
}

TEST(SnowballRing, BallOlderThanFiveSecondsDies) {
  SnowSimulation s = makeScene();
  // Freezing keeps the ball nearly still, so it dies of age and not by leaving the screen or
  // hitting something.
  Access::isTimeFrozen(s) = true;
  for (int i = 0; i < 60; ++i)
    s.step({.dt = 0.05f});
  s.effects().spawnSnowball(600, 100, 0, -50, 12);
  // 99 steps of 0.05 make 4.95 seconds, just under the limit.
  for (int i = 0; i < 99; ++i)
    s.step({.dt = 0.05f});
  EXPECT_EQ(s.particles().aliveSnowballCount(), 1);
  // The 100th step ends at about 5 seconds, where rounding could decide either way, so another
  // follows to go clearly beyond.
  s.step({.dt = 0.05f});
  s.step({.dt = 0.05f});
  EXPECT_EQ(s.particles().aliveSnowballCount(), 0);
}

}  // namespace
}  // namespace mistvale
