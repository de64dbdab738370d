/*
 * Runs two fixed-size rings of short-lived particles, bursts and snowballs. Spawning writes at a
 * cursor that advances by one and wraps, without searching for a dead slot; each frame step walks
 * the whole ring, skips dead entries and clears `alive` on those that expire. Code that changes
 * `alive` also adjusts the matching count, so the counts can be read without a scan. Ages advance
 * by `dt` but motion by `sdt`, so the two must not be swapped.
 */
#include "core/scene/burst_particles.h"

#include <algorithm>
#include <cmath>

#include "core/scene/frame_records.h"
#include "core/scene/snow_heightmap_manager.h"

namespace mistvale {

BurstParticles::BurstParticles() {
  bursts_.assign(kMaxBursts, BurstParticle{});
  snowballs_.assign(kMaxSnowballs, Snowball{});
}

void BurstParticles::write(const BurstParticle& particle) {
  BurstParticle& slot = bursts_[static_cast<std::size_t>(burstCursor_)];
  // The cursor moves on even when a dead particle is written. After slot 1023 it returns to 0, so
  // the 1025th write replaces the first.
  burstCursor_ = (burstCursor_ + 1) % kMaxBursts;
  // The count follows the slot's change, so a dead particle written over a live one cannot
  // leave the count too high.
  if (!slot.alive && particle.alive) ++aliveBurstCount_;
  if (slot.alive && !particle.alive) aliveBurstCount_ = std::max(aliveBurstCount_ - 1, 0);
  slot = particle;
}

void BurstParticles::emitSpecs(std::span<const BurstEmitSpec> specs, FastRNG& generator) {
  for (const BurstEmitSpec& spec : specs) {
    write({.x = spec.x,
           .y = spec.y,
           .vx = spec.vx,
           .vy = spec.vy,
           .radius = spec.radius,
           .lifetime = spec.lifetime,
           .phase = 6.28f * generator.nextFloat(),
           .spin = spec.spin,
           .kind = spec.kind,
           .color = spec.color,
           .alive = true});
  }
}

void BurstParticles::emitShed(std::span<const ShedParticleSpec> specs, Float4 color,
                              FastRNG& generator) {
  for (const ShedParticleSpec& spec : specs) {
    write({.x = spec.x,
           .y = spec.y,
           .vx = spec.vx,
           .vy = spec.vy,
           .radius = spec.size,
           .lifetime = 0.75f + 0.9f * generator.nextFloat(),
           .phase = 6.28f * generator.nextFloat(),
           .spin = 6 * generator.nextFloat() - 3,
           .kind = particle_kind::kFlake,
           .color = color,
           .alive = true});
  }
}

void BurstParticles::update(float wind, float sdt, float dt, float height) {
  // The exponential makes two half steps damp exactly as much as one whole step. Against the wind
  // push below, sideways speed settles near 0.25 × wind / 1.4, about 18 for a wind of 100.
  const float drag = std::exp(-1.4f * sdt);
  const float windPush = 0.25f * wind * sdt;
  const float fall = 190 * sdt;
  for (BurstParticle& p : bursts_) {
    if (!p.alive) continue;
    p.age += dt;
    if (p.age >= p.lifetime || p.y > height + 24) {
      p.alive = false;
      aliveBurstCount_ = std::max(aliveBurstCount_ - 1, 0);
      continue;
    }
    p.vx = p.vx * drag + windPush;
    p.vy += fall;
    p.x += p.vx * sdt;
    p.y += p.vy * sdt;
    p.phase += p.spin * sdt;
  }
}

void BurstParticles::spawnSnowball(float x, float y, float vx, float vy, float radius) {
  Snowball& slot = snowballs_[static_cast<std::size_t>(snowballCursor_)];
  snowballCursor_ = (snowballCursor_ + 1) % kMaxSnowballs;
  if (!slot.alive) ++aliveSnowballCount_;
  slot = Snowball{x, y, vx, vy, radius, 0, true};
}

SnowballImpacts BurstParticles::updateSnowballs(SnowHeightmapManager& heightmaps, float wind,
                                                float sdt, float dt, bool depositAllowed,
                                                float maxDepth, float width, float height) {
  // How much snow a landing ball adds to the pile, and how far above the bottom edge a ball
  // bursts when it lands nowhere.
  constexpr float kSnowballDeposit = 5.5f;
  constexpr float kBottomMargin = 6;
  SnowballImpacts result;
  for (Snowball& b : snowballs_) {
    if (!b.alive) continue;
    b.vx += 0.2f * wind * sdt;
    b.vy += 720 * sdt;
    const float oldY = b.y;
    b.x += b.vx * sdt;
    b.y += b.vy * sdt;
    b.age += dt;

    // A deposit changes the pile, so the tests for a falling ball and for allowed deposits must
    // come first. The call gets both ends of this step's fall, not just where the ball ended up.
    const bool landed = b.vy > 0 && depositAllowed &&
                        heightmaps.deposit(b.x, oldY, b.y, kSnowballDeposit, maxDepth).has_value();
    const bool hitBottom = !landed && b.y >= height - kBottomMargin;
    if (landed || hitBottom) {
      b.alive = false;
      aliveSnowballCount_ = std::max(aliveSnowballCount_ - 1, 0);
      // Each ball adds at most one impact, so `count` stays within the 32 entries. With a height
      // of 800, a ball that ended at 810 is reported at 794.
      result.impacts[static_cast<std::size_t>(result.count++)] =
          SnowballImpact{b.x, std::min(height - kBottomMargin, b.y), b.vx};
    } else if (b.x < -40 || b.x > width + 40 || b.age > 5) {
      b.alive = false;
      aliveSnowballCount_ = std::max(aliveSnowballCount_ - 1, 0);
    }
  }
  return result;
}

}  // namespace mistvale
