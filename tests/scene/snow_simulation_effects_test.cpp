/*
 * Checks the particle effects of a snow scene by running a second copy of its random generator
 * beside it. The copy is taken before the effect is spawned and then draws the same numbers, so a
 * test can predict exact values or count how many draws were used. Adding, removing or reordering
 * a draw in an effect therefore breaks these tests even if the picture looks the same.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/scene/snow_simulation.h"
#include "snow_simulation_test_access.h"

namespace mistvale {
namespace {

SnowSimulation makeScene(SnowTheme theme = SnowTheme::firstSnow) {
  SnowSettings settings = quietSettings();
  settings.theme = theme;
  return SnowSimulation(settings, scene_seeds::forDisplay(11), std::nullopt, 1000, 800);
}

TEST(SceneEffects, FireworkIsThreeRingsDrawnInOrder) {
  SnowSimulation s = makeScene();
  Draws u(s);
  s.effects().spawnFirework(300, 200);
  // The rings hold 28, 20 and 16 particles, so they start at indices 0, 28 and 48.
  ASSERT_EQ(s.particles().aliveBurstCount(), 64);
  // The first particle of the first ring: j = 0 of 28.
  const float theta = 0.2f * u() - 0.1f;
  // With both draws at 0.5, theta is 0 and v is 242.5, giving vx = 242.5 and vy = -65, which is
  // upwards.
  const float v = 175 + 135 * u();
  const BurstParticle& first = s.particles().bursts()[0];
  // Each macro evaluates its argument once, so a draw inside it advances the copy by one. These
  // lines must keep their order.
  EXPECT_FLOAT_EQ(first.x, 295 + 10 * u());
  EXPECT_FLOAT_EQ(first.y, 195 + 10 * u());
  EXPECT_FLOAT_EQ(first.vx, v * std::cos(theta));
  EXPECT_FLOAT_EQ(first.vy, v * std::sin(theta) - 65);
  EXPECT_FLOAT_EQ(first.radius, 5.5f + 5 * u());
  EXPECT_FLOAT_EQ(first.lifetime, 1.15f + u());
  EXPECT_FLOAT_EQ(first.phase, 6.28f * u());
  EXPECT_FLOAT_EQ(first.spin, -5 + 10 * u());
  EXPECT_EQ(first.color, (Float4{1.0f, 0.85f, 0.38f, 0.98f}));
  EXPECT_EQ(s.particles().bursts()[27].kind, particle_kind::kSparkle);
  EXPECT_EQ(s.particles().bursts()[28].color, (Float4{1.0f, 0.96f, 0.84f, 0.96f}));
  EXPECT_EQ(s.particles().bursts()[48].kind, particle_kind::kConfetti);
  EXPECT_EQ(s.particles().bursts()[63].color, (Float4{0.98f, 0.46f, 0.54f, 0.94f}));
}

TEST(SceneEffects, HeartsAlternatePinkAndGoldInTheTopOfTheScreen) {
  SnowSimulation s = makeScene();
  s.effects().spawnHeartRain(6);
  ASSERT_EQ(s.particles().aliveBurstCount(), 6);
  for (std::size_t i = 0; i < 6; ++i) {
    const BurstParticle& p = s.particles().bursts()[i];
    EXPECT_EQ(p.kind, particle_kind::kHeart);
    EXPECT_EQ(p.color.y, i % 2 == 0 ? 0.72f : 0.85f);
    EXPECT_GE(p.x, 28.0f);
    EXPECT_LT(p.x, 1000.0f);
    // Hearts may start up to 16 points above the screen.
    EXPECT_GE(p.y, -16.0f);
    EXPECT_LT(p.y, 0.3f * 800);
  }
}

TEST(SceneEffects, ImpactBurstHasASparkleInEveryFive) {
  SnowSimulation s = makeScene(SnowTheme::christmasGold);
  s.effects().spawnImpactBurst(0, 10, 10);
  EXPECT_EQ(s.particles().aliveBurstCount(), 0);
  s.effects().spawnImpactBurst(44, 500, 700);
  ASSERT_EQ(s.particles().aliveBurstCount(), 44);
  const ThemePalette colors = palette(SnowTheme::christmasGold);
  for (std::size_t i = 0; i < 44; ++i) {
    const BurstParticle& p = s.particles().bursts()[i];
    // Indices 0, 5 and so on up to 40 make 9 sparkles among 44.
    const bool sparkle = i % 5 == 0;
    EXPECT_EQ(p.kind, sparkle ? particle_kind::kSparkle : particle_kind::kFlake) << i;
    EXPECT_EQ(p.color, sparkle ? colors.accentFlake : colors.primaryFlake) << i;
    // Mostly upwards, and never faster than 290 points per second plus the lift.
    EXPECT_LE(p.vy, 290 * std::sin(0.15f) - 35 + 1e-3f) << i;
  }
}

TEST(SceneEffects, FestiveBurstUnderSakuraIsAllPetalsWithOneDrawFewer) {
  SnowSimulation sakura = makeScene(SnowTheme::sakuraFrost);
  Draws sakuraDraws(sakura);
  sakura.effects().spawnEasterEggBurst(10);
  // Ten petals at 8 draws each; the theme settles the kind without a draw.
  for (int i = 0; i < 80; ++i)
    sakuraDraws();
  EXPECT_EQ(sakura.rngState(), sakuraDraws.rng.state);
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(sakura.particles().bursts()[i].kind, particle_kind::kPetal);
    EXPECT_EQ(sakura.particles().bursts()[i].color, (Float4{1.0f, 0.74f, 0.84f, 0.95f}));
  }

  SnowSimulation gold = makeScene(SnowTheme::christmasGold);
  Draws goldDraws(gold);
  // Drawn from the copy, so the scene's own generator has not moved yet.
  const bool firstIsPetal = goldDraws() < 0.38f;
  gold.effects().spawnEasterEggBurst(10);
  // Starts at 1 because one draw is already taken: 10 particles at 9 draws make 90.
  for (int i = 1; i < 90; ++i)
    goldDraws();
  EXPECT_EQ(gold.rngState(), goldDraws.rng.state);
  EXPECT_EQ(gold.particles().bursts()[0].kind,
            firstIsPetal ? particle_kind::kPetal : particle_kind::kSparkle);
}

}  // namespace
}  // namespace mistvale
