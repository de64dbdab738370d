#pragma once

#include <cstdint>

#include "core/base/vector_types.h"

namespace mistvale {

// The records of the simulation's three particle pools. All positions are screen-local points
// (y down), velocities points per second, times seconds, angles radians.

// The depth layers of the ambient snowfall.
enum class FlakeLayer : std::uint8_t { far = 0, mid = 1, near = 2 };

// One flake of the ambient snowfall. Flakes never die: a flake that lands or leaves the
// bottom of the screen is remade in place just above the top.
struct AmbientFlake {
  float x = 0;
  float y = 0;
  float vx = 0;
  float vy = 0;
  float baseFallSpeed = 0;  // the vertical speed the flake eases towards
  float radius = 0;
  float alpha = 0;         // multiplied into the colour's alpha when drawn
  float phase = 0;         // start of the sway cycle
  float swayFreq = 0;      // radians per second of the sway cycle
  float swayAmp = 0;       // sway speed amplitude
  std::uint8_t layer = 0;  // 0 far, 1 mid, 2 near
  float styleSample = 0;   // fixed per flake; picks petal, sparkle or plain flake when drawn

  friend constexpr bool operator==(const AmbientFlake&, const AmbientFlake&) = default;
};

// One short-lived particle of the burst ring: shed snow, sparkles, shards, confetti, hearts.
struct BurstParticle {
  float x = 0;
  float y = 0;
  float vx = 0;
  float vy = 0;
  float radius = 3;
  float age = 0;
  float lifetime = 1;
  float phase = 0;
  float spin = 0;
  float kind = 0;  // a particle kind, see particle_kind
  Float4 color{1, 1, 1, 1};
  bool alive = false;

  friend constexpr bool operator==(const BurstParticle&, const BurstParticle&) = default;
};

// One snowball thrown by an air gesture.
struct Snowball {
  float x = 0;
  float y = 0;
  float vx = 0;
  float vy = 0;
  float radius = 10;
  float age = 0;
  bool alive = false;

  friend constexpr bool operator==(const Snowball&, const Snowball&) = default;
};

// The snowball an air gesture is aiming; drawn as a pulsing ball at the aim point.
struct AimingSnowball {
  bool active = false;
  float x = 0;
  float y = 0;
  float charge = 0;

  friend constexpr bool operator==(const AimingSnowball&, const AimingSnowball&) = default;
};

// One wiped spot in the corner frost. A stamp stays fully clear for a while, then frosts
// over until it expires.
struct FrostWipeStamp {
  static constexpr float kLifetime = 6.5f;

  float x = 0;
  float y = 0;
  float radius = 0;
  float age = 0;  // since the stamp was made or last moved
  float maxAge = kLifetime;

  // How strongly the spot is cleared, 0…1, as the overlay shader receives it: full during
  // the first 35 % of its life, then falling quadratically to 0 at its end.
  [[nodiscard]] constexpr float wipeStrength() const {
    const float life = maxAge < 0.01f ? 0.01f : maxAge;
    const float p = age / life;
    // A negative or undefined progress counts as a fresh stamp.
    float s = 1;
    if (p >= 1) {
      s = 0;
    } else if (p >= 0.35f) {
      s = 1 - (p - 0.35f) / 0.65f;
    }
    return s * s;
  }

  friend constexpr bool operator==(const FrostWipeStamp&, const FrostWipeStamp&) = default;
};

}  // namespace mistvale
