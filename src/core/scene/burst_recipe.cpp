/*
 * Turns a recipe into particles: for each one it picks a style, samples position and velocity,
 * then size, timing and spin, and writes the result into the burst ring. All samples come from one
 * generator, so adding, dropping or moving a draw shifts the later values of a seeded scene.
 */
#include "core/scene/burst_recipe.h"

#include <cmath>
#include <numbers>

#include "core/scene/burst_particles.h"

namespace mistvale {

namespace {

constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;

std::size_t pickStyle(const BurstRecipe& recipe, int i, FastRNG& generator) {
  if (recipe.pick == BurstRecipe::Pick::chance) {
    // Under a forced first style the choice needs no draw.
    return recipe.forceFirst || generator.nextFloat() < recipe.chance ? 0 : 1;
  }
  // A length of 0 or less counts as 1, which keeps the modulo from dividing by zero. With length
  // 3, particle 4 takes entry 1.
  const int length = recipe.cycleLength > 0 ? recipe.cycleLength : 1;
  return recipe.cycle[static_cast<std::size_t>(i % length)];
}

Float4 styleColor(const BurstStyle& style, const ThemePalette& palette) {
  Float4 color = style.color;
  if (style.colorSource == BurstStyle::Color::themePrimary) color = palette.primaryFlake;
  if (style.colorSource == BurstStyle::Color::themeAccent) color = palette.accentFlake;
  if (style.alpha >= 0) color.w = style.alpha;
  return color;
}

}  // namespace

void spawnBurst(BurstParticles& particles, FastRNG& generator, const BurstRecipe& recipe, int count,
                Float2 origin, const ThemePalette& palette) {
  for (int i = 0; i < count; ++i) {
    const BurstStyle& style = recipe.styles[pickStyle(recipe, i, generator)];
    BurstParticle p;
    float theta = 0;
    if (recipe.motion == BurstRecipe::Motion::radial) {
      BurstRange angle = recipe.angle;
      if (recipe.evenAngles) {
        // Particle 2 of 8 starts at a quarter turn, straight down since y grows downward. The
        // range's span can still spread it from there.
        angle.base = kTwoPi * static_cast<float>(i) / static_cast<float>(count);
      }
      theta = angle.sample(generator);
      const float v = recipe.speed.sample(generator);
      if (recipe.ringRadius >= 0) {
        p.x = origin.x + recipe.ringRadius * std::cos(theta);
        p.y = origin.y + recipe.ringRadius * std::sin(theta);
      } else {
        BurstRange x = recipe.x;
        BurstRange y = recipe.y;
        // The origin joins the base before sampling, so a scale other than 1 would multiply the
        // origin as well.
        x.base = origin.x + x.base;
        y.base = origin.y + y.base;
        p.x = x.sample(generator);
        p.y = y.sample(generator);
      }
      p.vx = v * std::cos(theta);
      p.vy = v * std::sin(theta) - recipe.lift;
    } else {
      p.x = recipe.x.sample(generator);
      p.y = recipe.y.sample(generator);
      p.vx = recipe.vx.sample(generator);
      p.vy = recipe.vy.sample(generator);
    }
    p.radius = style.radius.sample(generator);
    p.lifetime = recipe.lifetime.sample(generator);
    // In a box burst theta is still 0 here; taking it as the phase draws nothing.
    p.phase = recipe.phaseFromAngle ? theta : recipe.phase.sample(generator);
    p.spin = recipe.spin.sample(generator);
    p.kind = style.kind;
    p.color = styleColor(style, palette);
    p.alive = true;
    particles.write(p);
  }
}

}  // namespace mistvale
