#pragma once

#include <array>
#include <cstdint>

#include "core/base/vector_types.h"
#include "core/scene/fast_rng.h"
#include "core/settings/snow_theme.h"

namespace mistvale {

class BurstParticles;

// One random quantity of a burst particle: (base + span × u) × scale + shift, u drawn from the
// scene's generator. A range that is not drawn takes no number from the generator.
struct BurstRange {
  float base = 0;
  float span = 0;
  float scale = 1;
  float shift = 0;
  bool drawn = true;

  [[nodiscard]] float sample(FastRNG& generator) const {
    if (!drawn) return base;
    return (base + span * generator.nextFloat()) * scale + shift;
  }
};

// One look of a burst's particles: their radius, kind and colour. A theme colour follows the
// scene's palette; `alpha`, when not negative, replaces the colour's alpha.
struct BurstStyle {
  enum class Color : std::uint8_t { fixed, themePrimary, themeAccent };

  BurstRange radius;
  float kind = 0;
  Color colorSource = Color::fixed;
  Float4 color{1, 1, 1, 1};
  float alpha = -1;
};

// How one burst of particles is spawned. Every burst of the scene (fireworks, heart rain,
// snowball impacts, the festive burst, frost crumbs, gust flakes, freeze crystals, the
// blizzard and the pointer's trail) is one of these, spawned by spawnBurst.
//
// The random numbers are drawn per particle in a fixed order, which seeded scenes depend on:
// the style (when picked by chance), then for a radial burst the angle and the speed, then the
// start position (x, then y; a radial burst on a ring draws none), then for a box burst the
// velocity (vx, then vy), then the radius, the lifetime, the phase (unless it is the angle)
// and the spin.
struct BurstRecipe {
  enum class Motion : std::uint8_t {
    // Position and velocity drawn from their own ranges.
    box,
    // Flying out at `angle` with `speed`; vy is lifted by `lift`.
    radial,
  };
  enum class Pick : std::uint8_t {
    // Style = cycle[i mod cycleLength].
    cycle,
    // Style 0 when a draw falls below `chance` (or without a draw when `forceFirst`), else 1.
    chance,
  };

  Motion motion = Motion::box;
  Pick pick = Pick::cycle;
  std::array<std::uint8_t, 5> cycle{};
  int cycleLength = 1;
  float chance = 0;
  bool forceFirst = false;
  std::array<BurstStyle, 3> styles{};

  // Box motion; x and y also place a radial burst's particles (relative to its origin) unless
  // `ringRadius` puts them on a ring around it.
  BurstRange x;
  BurstRange y;
  BurstRange vx;
  BurstRange vy;

  // Radial motion. With `evenAngles` particle i of n starts from 2π × i / n and the angle
  // range's base is ignored.
  bool evenAngles = false;
  BurstRange angle;
  BurstRange speed;
  float ringRadius = -1;
  float lift = 0;

  BurstRange lifetime;
  bool phaseFromAngle = false;
  BurstRange phase{0, 6.28f};
  BurstRange spin;
};

// Spawns `count` particles of `recipe` into the burst ring, a radial burst around `origin`.
void spawnBurst(BurstParticles& particles, FastRNG& generator, const BurstRecipe& recipe, int count,
                Float2 origin, const ThemePalette& palette);

}  // namespace mistvale
