// The three particle pools of the scene: the ambient snowfall, the burst ring and the ring
// of gesture snowballs.
#include <algorithm>
#include <cmath>

#include "core/scene/snow_simulation.h"

namespace mistvale {

namespace {

constexpr float kTwoPi = 6.2831855f;

// How one depth layer of the snowfall looks and moves. Ranges are base + range × u.
struct FlakeLayerParams {
  float radiusBase, radiusRange;
  float fallBase, fallRange;
  float alphaBase, alphaRange;
  float swayBase, swayRange;
  float windFactor;
  float pushFactor;
  float depositAmount;  // 0: the layer is too far away to land on a ledge
};

constexpr FlakeLayerParams kFlakeLayers[3] = {
    {1.6f, 1.5f, 24, 22, 0.26f, 0.20f, 8, 10, 0.55f, 0.35f, 0},       // far
    {2.7f, 2.0f, 48, 34, 0.46f, 0.26f, 14, 16, 0.9f, 0.75f, 0.95f},   // mid
    {4.8f, 3.4f, 78, 44, 0.32f, 0.26f, 20, 22, 1.25f, 0.75f, 1.45f},  // near
};

// Any layer beyond mid is drawn and moved as a near flake.
const FlakeLayerParams& layerParams(std::uint8_t layer) {
  return kFlakeLayers[std::min<std::uint8_t>(layer, 2)];
}

// The flake loop asks the piles about a flake only where it could reach one: the screen is cut
// into rows this high, from kLandingTop down to the same margin below the bottom, and a row is
// marked when some ledge's band, from its deepest possible snow surface to 2 points below
// its line, overlaps it. Coordinates beyond the rows count as the first or last row, so the
// test never misses a landing.
constexpr float kLandingRowHeight = 8;
constexpr float kLandingTop = -64;

// A triangle wave in −1…1 shaped towards a sine: sin(2π × cycles) without trigonometry.
// The cycle count is formed in double precision so that the sway keeps moving however long
// the scene has run.
float cheapSway(double cycles) {
  const auto q = static_cast<float>(cycles - std::floor(cycles)) * 4.0f;
  const float s = q < 1 ? q : (q < 3 ? 2 - q : q - 4);
  return s * (1.5f - 0.5f * s * s);
}

}  // namespace

AmbientFlake SnowSimulation::makeAmbientFlake(std::uint8_t layer, Placement placement,
                                              FastRNG& generator, double width, double height) {
  const FlakeLayerParams& p = layerParams(layer);
  const auto w = static_cast<float>(width);
  const auto h = static_cast<float>(height);
  AmbientFlake flake;
  flake.radius = p.radiusBase + p.radiusRange * generator.nextFloat();
  const float fall = p.fallBase + p.fallRange * generator.nextFloat();
  flake.alpha = p.alphaBase + p.alphaRange * generator.nextFloat();
  flake.swayAmp = p.swayBase + p.swayRange * generator.nextFloat();
  flake.styleSample = generator.nextFloat();
  flake.x = generator.nextFloat() * (w + 20) - 10;
  const float u7 = generator.nextFloat();
  // A recycled flake starts between 28 and 4 points above the top edge.
  flake.y = placement == Placement::scattered ? u7 * h : u7 * 24 - 28;
  flake.phase = kTwoPi * generator.nextFloat();
  flake.swayFreq = 0.7f + 1.1f * generator.nextFloat();
  flake.vx = 0;
  flake.vy = fall;
  flake.baseFallSpeed = fall;
  flake.layer = layer;
  return flake;
}

std::size_t SnowSimulation::landingRow(float y) const {
  const float last = static_cast<float>(landingRows_.size() - 1);
  float row = std::floor((y - kLandingTop) / kLandingRowHeight);
  if (!(row >= 0)) row = 0;  // also a value that is not a number
  if (row > last) row = last;
  return static_cast<std::size_t>(row);
}

void SnowSimulation::sizeLandingRows() {
  const double span = screenSize_.height - 2 * static_cast<double>(kLandingTop);
  landingRows_.assign(static_cast<std::size_t>(std::ceil(span / kLandingRowHeight)) + 1, 0);
}

void SnowSimulation::markLandingRows(float maxDepth) {
  std::fill(landingRows_.begin(), landingRows_.end(), std::uint8_t{0});
  // A deposit never raises a pile above maxDepth, so this bounds every surface of the frame.
  float deepest = maxDepth;
  for (const LedgeHeightmap& ledge : heightmaps_.ledges()) {
    for (float h : ledge.heights) {
      deepest = std::max(deepest, h);
    }
  }
  for (const LedgeHeightmap& ledge : heightmaps_.ledges()) {
    const std::size_t first = landingRow(ledge.y - deepest);
    const std::size_t last = landingRow(ledge.y + 2);
    for (std::size_t r = first; r <= last; ++r)
      landingRows_[r] = 1;
  }
}

bool SnowSimulation::mayLand(float yFrom, float yTo) const {
  const std::size_t last = landingRow(yTo);
  for (std::size_t r = landingRow(yFrom); r <= last; ++r) {
    if (landingRows_[r] != 0) return true;
  }
  return false;
}

void SnowSimulation::updateAmbientFlakes(const FlakeStepInputs& in) {
  // Just above 1/(2π) in single precision; the sway cycle is (freq × t + phase) × k turns.
  constexpr double k = static_cast<double>(0.15915495f);
  const double t = clock_.seconds();
  const float wrapWidth = in.width + 40;
  const int count = std::min(activeAmbientCount_, maxAmbientFlakes);
  if (in.depositAllowed) markLandingRows(in.maxDepth);
  for (int i = 0; i < count; ++i) {
    AmbientFlake& f = ambient_[static_cast<std::size_t>(i)];
    const FlakeLayerParams& p = layerParams(f.layer);

    const float sway = f.swayAmp * cheapSway((static_cast<double>(f.swayFreq) * t + f.phase) * k);
    f.vx += (p.windFactor * in.wind + sway - f.vx) * in.horizontalEasing;
    f.vy += (f.baseFallSpeed - f.vy) * in.verticalEasing;

    if (in.pointerSweeps) {
      const float dx = f.x - in.pointerX;
      const float dy = f.y - in.pointerY;
      const float d2 = dx * dx + dy * dy;
      if (d2 < in.reachSquared && d2 > 0.01f) {
        const float d = std::sqrt(d2);
        const float near = 1 - d / in.reach;
        const float falloff = near * near * p.pushFactor * in.dt * 10;
        f.vx += falloff * (dx / d * 90 + 0.45f * in.pointerVX);
        f.vy += falloff * (dy / d * 70 + 0.35f * in.pointerVY);
      }
    }

    f.x += f.vx * in.sdt;
    if (f.x < -20) {
      f.x += wrapWidth;
    } else if (f.x > in.width + 20) {
      f.x -= wrapWidth;
    }
    const float oldY = f.y;
    f.y += f.vy * in.sdt;

    bool recycle = false;
    if (in.depositAllowed && p.depositAmount > 0 && f.vy > 0 && in.sdt > 0.0001f &&
        mayLand(oldY, f.y)) {
      recycle = heightmaps_.deposit(f.x, oldY, f.y, p.depositAmount, in.maxDepth).has_value();
    }
    if (!recycle && f.y > in.height + 18) recycle = true;
    if (recycle) {
      f = makeAmbientFlake(f.layer, Placement::aboveTop, rng_, screenSize_.width,
                           screenSize_.height);
    }
  }
}

void SnowSimulation::writeBurst(const BurstParticle& particle) {
  BurstParticle& slot = bursts_[static_cast<std::size_t>(burstCursor_)];
  burstCursor_ = (burstCursor_ + 1) % maxBurstParticles;
  // The count follows the slot's change, so a dead particle written over a live one cannot
  // leave the count too high.
  if (!slot.alive && particle.alive) ++aliveBurstCount_;
  if (slot.alive && !particle.alive) aliveBurstCount_ = std::max(aliveBurstCount_ - 1, 0);
  slot = particle;
}

bool SnowSimulation::spawnBurstParticle(const BurstParticle& particle) {
  writeBurst(particle);
  return particle.alive;
}

void SnowSimulation::emitBursts(std::span<const BurstEmitSpec> specs) {
  for (const BurstEmitSpec& spec : specs) {
    writeBurst({.x = spec.x,
                .y = spec.y,
                .vx = spec.vx,
                .vy = spec.vy,
                .radius = spec.radius,
                .lifetime = spec.lifetime,
                .phase = 6.28f * draw(),
                .spin = spec.spin,
                .kind = spec.kind,
                .color = spec.color,
                .alive = true});
  }
}

void SnowSimulation::emitShedParticles(std::span<const ShedParticleSpec> specs) {
  if (specs.empty()) return;
  const Float4 color = palette(settings_.theme).primaryFlake;
  for (const ShedParticleSpec& spec : specs) {
    writeBurst({.x = spec.x,
                .y = spec.y,
                .vx = spec.vx,
                .vy = spec.vy,
                .radius = spec.size,
                .lifetime = 0.75f + 0.9f * draw(),
                .phase = 6.28f * draw(),
                .spin = 6 * draw() - 3,
                .kind = particle_kind::kFlake,
                .color = color,
                .alive = true});
  }
}

void SnowSimulation::updateBursts(float wind, float sdt, float dt, float height) {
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

void SnowSimulation::spawnSnowball(float x, float y, float vx, float vy, float radius) {
  Snowball& slot = snowballs_[static_cast<std::size_t>(snowballCursor_)];
  snowballCursor_ = (snowballCursor_ + 1) % maxSnowballs;
  if (!slot.alive) ++aliveSnowballCount_;
  slot = Snowball{x, y, vx, vy, radius, 0, true};
}

void SnowSimulation::updateSnowballs(float wind, float sdt, float dt, bool depositAllowed,
                                     float maxDepth) {
  const auto width = static_cast<float>(screenSize_.width);
  const auto height = static_cast<float>(screenSize_.height);
  for (Snowball& b : snowballs_) {
    if (!b.alive) continue;
    b.vx += 0.2f * wind * sdt;
    b.vy += 720 * sdt;
    const float oldY = b.y;
    b.x += b.vx * sdt;
    b.y += b.vy * sdt;
    b.age += dt;

    const bool landed = b.vy > 0 && depositAllowed &&
                        heightmaps_.deposit(b.x, oldY, b.y, 5.5f, maxDepth).has_value();
    const bool hitBottom = !landed && b.y >= height - 6;
    if (landed || hitBottom) {
      b.alive = false;
      aliveSnowballCount_ = std::max(aliveSnowballCount_ - 1, 0);
      const float impactY = std::min(height - 6, b.y);
      spawnImpactBurst(44, b.x, impactY);
      icicles_.hit(b.x, impactY, 110, 0.4f * b.vx);
      raise(WinterSoundEffect::snowballThump);
    } else if (b.x < -40 || b.x > width + 40 || b.age > 5) {
      b.alive = false;
      aliveSnowballCount_ = std::max(aliveSnowballCount_ - 1, 0);
    }
  }
}

SnowSimulation::LayerCounts SnowSimulation::activeLayerCounts() const {
  LayerCounts counts;
  const int count = std::min(activeAmbientCount_, maxAmbientFlakes);
  for (int i = 0; i < count; ++i) {
    switch (ambient_[static_cast<std::size_t>(i)].layer) {
      case 0: ++counts.far; break;
      case 1: ++counts.mid; break;
      default: ++counts.near; break;
    }
  }
  return counts;
}

}  // namespace mistvale
