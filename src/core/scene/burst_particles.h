#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "core/base/vector_types.h"
#include "core/scene/burst_emit_spec.h"
#include "core/scene/fast_rng.h"
#include "core/scene/scene_particles.h"
#include "core/scene/shed_particle_spec.h"

namespace mistvale {

class SnowHeightmapManager;

// Where one gesture snowball struck a pile or the bottom of the screen this frame.
struct SnowballImpact {
  float x = 0;
  float y = 0;
  float vx = 0;
};

// The snowballs that struck something in one frame, in ring order.
struct SnowballImpacts {
  std::array<SnowballImpact, 32> impacts{};
  int count = 0;

  [[nodiscard]] std::span<const SnowballImpact> list() const {
    return std::span<const SnowballImpact>(impacts).first(static_cast<std::size_t>(count));
  }
};

// The scene's short-lived particles: the burst ring (shed snow, sparkles, shards, confetti,
// hearts), the ring of snowballs thrown by air gestures and the snowball being aimed. Both
// rings are sized once; a full ring overwrites its oldest entry. Main thread only.
class BurstParticles {
public:
  static constexpr int kMaxBursts = 1024;
  static constexpr int kMaxSnowballs = 32;
  static_assert(kMaxSnowballs == std::tuple_size_v<decltype(SnowballImpacts::impacts)>);

  BurstParticles();

  // Writes one particle into the burst ring as given, replacing the oldest when the ring is
  // full.
  void write(const BurstParticle& particle);
  // One burst particle per request, in order, each with a start phase drawn from `generator`.
  // (Not called emit: Qt defines that word as a macro.)
  void emitSpecs(std::span<const BurstEmitSpec> specs, FastRNG& generator);
  // One falling snow particle per request, in order, in `color`.
  void emitShed(std::span<const ShedParticleSpec> specs, Float4 color, FastRNG& generator);
  // Ages, moves and retires the burst particles.
  void update(float wind, float sdt, float dt, float height);

  // Writes one snowball into the snowball ring.
  void spawnSnowball(float x, float y, float vx, float vy, float radius);
  // Moves the snowballs; a ball that lands on a pile (while deposits are allowed) or reaches
  // the bottom is retired and reported, one that leaves the sides or grows old just retired.
  [[nodiscard]] SnowballImpacts updateSnowballs(SnowHeightmapManager& heightmaps, float wind,
                                                float sdt, float dt, bool depositAllowed,
                                                float maxDepth, float width, float height);

  [[nodiscard]] const AimingSnowball& aimingSnowball() const { return aimingSnowball_; }
  void aimAt(float x, float y, float charge) {
    aimingSnowball_ = AimingSnowball{true, x, y, charge};
  }
  // Stops aiming; the last charge stays and sizes the next toss.
  void stopAiming() { aimingSnowball_.active = false; }
  void cancelAim() {
    aimingSnowball_.active = false;
    aimingSnowball_.charge = 0;
  }

  [[nodiscard]] std::span<const BurstParticle> bursts() const { return bursts_; }
  [[nodiscard]] std::span<const Snowball> snowballs() const { return snowballs_; }
  [[nodiscard]] int aliveBurstCount() const { return aliveBurstCount_; }
  [[nodiscard]] int aliveSnowballCount() const { return aliveSnowballCount_; }
  [[nodiscard]] int burstCursor() const { return burstCursor_; }
  [[nodiscard]] int snowballCursor() const { return snowballCursor_; }

private:
  std::vector<BurstParticle> bursts_;
  std::vector<Snowball> snowballs_;
  AimingSnowball aimingSnowball_;
  int burstCursor_ = 0;
  int snowballCursor_ = 0;
  int aliveBurstCount_ = 0;
  int aliveSnowballCount_ = 0;
};

}  // namespace mistvale
