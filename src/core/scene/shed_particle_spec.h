#pragma once

namespace mistvale {

// One particle of snow leaving a ledge; the simulation turns it into a falling flake.
struct ShedParticleSpec {
  // Start position, screen-local points.
  float x = 0;
  float y = 0;
  // Start velocity, points per second; y points down, so a negative vy moves upwards.
  float vx = 0;
  float vy = 0;
  // Particle size, points.
  float size = 0;

  friend constexpr bool operator==(const ShedParticleSpec&, const ShedParticleSpec&) = default;
};

}  // namespace mistvale
