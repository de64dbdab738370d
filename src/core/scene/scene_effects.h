#pragma once

#include <span>

#include "core/scene/burst_emit_spec.h"
#include "core/scene/burst_particles.h"
#include "core/scene/burst_recipe.h"
#include "core/scene/scene_parts.h"
#include "core/scene/shed_particle_spec.h"

namespace mistvale {

// The particle effects of one screen's scene: the bursts it spawns (fireworks, heart rain,
// the festive burst, snowball impacts, the gust's flakes, the freeze crystals, the blizzard,
// the pointer's trail), the snowballs and single particles written into the rings, and the
// wipes of the corner frost. It changes the burst particles and the frost only, and draws
// from the scene's one generator in the order each recipe fixes.
class SceneEffects {
public:
  explicit SceneEffects(SceneParts& parts) : parts_(parts) {}
  SceneEffects(const SceneEffects&) = delete;
  SceneEffects& operator=(const SceneEffects&) = delete;

  void spawnFirework(float x, float y);
  void spawnHeartRain(int count);
  void spawnImpactBurst(int count, float x, float y);
  void spawnEasterEggBurst(int count);
  void spawnWindGustFlakes(float directionX, float strength);
  void spawnFreezeCrystals();
  void spawnBlizzardBurst(float charge);
  // One faint trail particle near a moving pointer.
  void emitCursorTrail(float x, float y, float pointerVX);

  // Writes one particle into the burst ring as given, replacing the oldest when the ring is
  // full; returns the particle's alive flag.
  bool spawnBurstParticle(const BurstParticle& particle);
  // One burst particle per request, in order.
  void emitBursts(std::span<const BurstEmitSpec> specs);
  // One falling snow particle per request, in order, in the theme's flake colour.
  void emitShedParticles(std::span<const ShedParticleSpec> specs);
  // Writes one snowball into the gesture snowball ring.
  void spawnSnowball(float x, float y, float vx, float vy, float radius);

  // Wipes the frost at a local point when frost is on and the point lies in a corner zone
  // grown by the radius; a stroke drags its newest stamp along. Returns whether it wiped.
  bool wipeFrost(double x, double y, float radius);

private:
  // Spawns `count` particles of a burst recipe with the theme's palette.
  void spawnBurst(const BurstRecipe& recipe, int count, Float2 origin);
  void spawnFrostCrumbs(float x, float y);

  SceneParts& parts_;
};

}  // namespace mistvale
