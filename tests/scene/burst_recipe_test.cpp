/*
 * Checks how a burst recipe turns generator draws into particles, and which timed effects a single
 * frame reports. The recipe tests run spawnBurst with one generator and replay the same draws on a
 * second one with the same seed, so both the values and the order of draws are pinned. Comparing
 * the two generator states at the end catches a missing or an extra draw that no particle field
 * would show. The last test needs no generator: it advances queued fireworks, heart rain and the
 * Easter egg by one step and reads the frame that comes back.
 */
#include "core/scene/burst_recipe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/scene/burst_particles.h"
#include "core/scene/frame_records.h"
#include "core/scene/timed_effects.h"

namespace mistvale {
namespace {

constexpr std::uint64_t kSeed = 0x5eed;

// The palette's theme colours as a spawned particle should carry them.
ThemePalette testPalette() {
  ThemePalette p{};
  p.primaryFlake = {0.1f, 0.2f, 0.3f, 0.4f};
  p.accentFlake = {0.5f, 0.6f, 0.7f, 0.8f};
  return p;
}

// The particle the ring wrote last.
const BurstParticle& newest(const BurstParticles& particles) {
  // The cursor names the slot to be written next, so the newest particle is one step behind it.
  // Adding kMaxBursts - 1 before the remainder avoids a negative index: cursor 0 gives the last
  // slot.
  const int index =
      (particles.burstCursor() + BurstParticles::kMaxBursts - 1) % BurstParticles::kMaxBursts;
  return particles.bursts()[static_cast<std::size_t>(index)];
}

TEST(BurstRecipe, BoxBurstDrawsStyleThenPositionVelocityRadiusLifetimePhaseSpin) {
  BurstRecipe r;
  r.pick = BurstRecipe::Pick::chance;
  r.chance = 2;  // every draw picks style 0
  r.styles[0] = {{3, 2}, particle_kind::kSparkle, BurstStyle::Color::themeAccent, {}, 0.5f};
  // The four numbers work as base, span, factor and offset: (100 + 10u) × 1 - 4, so x runs from 96
  // up to 106.
  r.x = {100, 10, 1, -4};
  r.y = {50, 20};
  r.vx = {1, 1, 30};
  r.vy = {-12, 24};
  r.lifetime = {0.5f, 1};
  r.phase = {0, 6.28f};
  r.spin = {-2, 4};

  BurstParticles particles;
  FastRNG generator(kSeed, 1);
  FastRNG expected(kSeed, 1);
  spawnBurst(particles, generator, r, 1, {}, testPalette());

  const BurstParticle& p = newest(particles);
  expected.nextFloat();  // the style
  // The comparisons are exact, so the expected expressions must round just as the recipe does.
  // Each line takes one draw, which makes the order of these lines the order under test.
  EXPECT_EQ(p.x, (100 + 10 * expected.nextFloat()) - 4);
  EXPECT_EQ(p.y, 50 + 20 * expected.nextFloat());
  EXPECT_EQ(p.vx, (1 + expected.nextFloat()) * 30);
  EXPECT_EQ(p.vy, -12 + 24 * expected.nextFloat());
  EXPECT_EQ(p.radius, 3 + 2 * expected.nextFloat());
  EXPECT_EQ(p.lifetime, 0.5f + expected.nextFloat());
  EXPECT_EQ(p.phase, 6.28f * expected.nextFloat());
  EXPECT_EQ(p.spin, -2 + 4 * expected.nextFloat());
  EXPECT_EQ(p.kind, particle_kind::kSparkle);
  EXPECT_EQ(p.color, (Float4{0.5f, 0.6f, 0.7f, 0.5f}))
      << "the accent colour with the style's alpha";
  EXPECT_TRUE(p.alive);
  EXPECT_EQ(p.age, 0);
  EXPECT_EQ(generator.state, expected.state) << "no draw beyond the documented ones";
}

TEST(BurstRecipe, RadialBurstOnARingDrawsNoPositionAndTakesItsPhaseFromTheAngle) {
  BurstRecipe r;
  r.motion = BurstRecipe::Motion::radial;
  r.cycle = {0, 1};
  r.cycleLength = 2;
  r.styles[0] = {{4, 0}, particle_kind::kIceShard};
  r.styles[1] = {{4, 0}, particle_kind::kSparkle};
  r.evenAngles = true;
  // The final false turns off the draw for this range. The angle comes from the particle's index
  // instead, so the replay below has no draw for it.
  r.angle = {0, 0, 1, 0, false};
  r.speed = {100, 50};
  r.ringRadius = 24;
  r.lift = 60;
  r.lifetime = {1, 0};
  r.phaseFromAngle = true;
  r.spin = {0, 1};

  BurstParticles particles;
  FastRNG generator(kSeed, 1);
  FastRNG expected(kSeed, 1);
  constexpr int kCount = 4;
  spawnBurst(particles, generator, r, kCount, {500, 300}, testPalette());

  for (int i = 0; i < kCount; ++i) {
    SCOPED_TRACE(i);
    // A new ring fills from slot 0, so slot i holds the i-th particle of this burst.
    const BurstParticle& p = particles.bursts()[static_cast<std::size_t>(i)];
    // Four particles divide the circle into quarters: 0, π/2, π and 3π/2. Position, velocity and
    // phase all derive from this one angle.
    const float theta = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / kCount;
    const float v = 100 + 50 * expected.nextFloat();
    EXPECT_EQ(p.x, 500 + 24 * std::cos(theta));
    EXPECT_EQ(p.y, 300 + 24 * std::sin(theta));
    EXPECT_EQ(p.vx, v * std::cos(theta));
    // Lift is subtracted because y grows downwards, so a lift of 60 sends the particle upwards.
    EXPECT_EQ(p.vy, v * std::sin(theta) - 60);
    expected.nextFloat();  // radius (a span of 0 still draws)
    expected.nextFloat();  // lifetime
    EXPECT_EQ(p.phase, theta);
    expected.nextFloat();  // spin
    EXPECT_EQ(p.kind, i % 2 == 0 ? particle_kind::kIceShard : particle_kind::kSparkle);
  }
  EXPECT_EQ(generator.state, expected.state);
}

TEST(BurstRecipe, ForcedFirstStyleTakesNoDrawForTheChoice) {
  struct Case {
    const char* name;
    bool forceFirst;
    int drawsPerParticle;
  };
  // Per particle: the choice (unless forced), x, y, radius, lifetime, phase and spin; the
  // velocity ranges are not drawn.
  constexpr Case kCases[] = {{"by chance", false, 7}, {"forced", true, 6}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    BurstRecipe r;
    r.pick = BurstRecipe::Pick::chance;
    // A chance of 0 makes the choice fall on style 1, so a petal from style 0 can appear only when
    // forceFirst is set.
    r.chance = 0;
    r.forceFirst = c.forceFirst;
    r.styles[0].kind = particle_kind::kPetal;
    r.styles[1].kind = particle_kind::kSparkle;
    r.x = {0, 1};
    r.y = {0, 1};
    r.vx = {0, 0, 1, 0, false};
    r.vy = {0, 0, 1, 0, false};
    BurstParticles particles;
    FastRNG generator(kSeed, 1);
    FastRNG expected(kSeed, 1);
    spawnBurst(particles, generator, r, 3, {}, testPalette());
    // Three particles take 21 draws by chance and 18 when forced. Equal states afterwards prove
    // that forcing skips the draw instead of drawing and ignoring the result.
    for (int i = 0; i < 3 * c.drawsPerParticle; ++i)
      expected.nextFloat();
    EXPECT_EQ(generator.state, expected.state);
    EXPECT_EQ(newest(particles).kind,
              c.forceFirst ? particle_kind::kPetal : particle_kind::kSparkle);
  }
}

TEST(TimedEffects, AFrameReportsTheFireworksThatWentOffByTheirPlaceAndTheDueBursts) {
  TimedEffects effects;
  constexpr float kDelays[] = {0.1f, 0.1f, 0.5f};
  effects.queueFireworks(kDelays);
  effects.startHeartRain();
  effects.startEasterEgg();

  const TimedEffectsFrame frame = effects.advance(0.2f);
  ASSERT_EQ(frame.fireworks().size(), 2u);
  EXPECT_EQ(frame.fireworks()[0], 0u);
  EXPECT_EQ(frame.fireworks()[1], 1u);
  EXPECT_EQ(frame.heartRainBursts, 2) << "0.2 s holds two 0.075 s ticks";
  EXPECT_EQ(frame.easterEggBursts, 3) << "0.2 s holds three 0.06 s ticks";
  ASSERT_EQ(effects.pendingFireworkTimers().size(), 1u);
  // The firework left over has its delay reduced by the step: 0.5 - 0.2 = 0.3 s.
  EXPECT_FLOAT_EQ(effects.pendingFireworkTimers()[0], 0.3f);
}

}  // namespace
}  // namespace mistvale
