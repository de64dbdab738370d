#pragma once

#include "core/base/vector_types.h"

namespace mistvale {

// A feature system's request for one burst particle (shards, confetti, spray, steam). The
// simulation turns each into a particle of age 0 with a random start phase. Equality is
// field by field with floating-point equality, so a NaN field makes two specs unequal.
struct BurstEmitSpec {
  // Start position, screen-local points.
  float x = 0;
  float y = 0;
  // Start velocity, points per second (y down).
  float vx = 0;
  float vy = 0;
  // Particle radius, points.
  float radius = 0;
  // Seconds until the particle dies.
  float lifetime = 0;
  // Rotation rate, radians per second.
  float spin = 0;
  // Particle kind code of the particle instance format, carried as a float.
  float kind = 0;
  // Straight RGBA, 0…1.
  Float4 color;

  friend constexpr bool operator==(const BurstEmitSpec&, const BurstEmitSpec&) = default;
};

}  // namespace mistvale
