// What the air gestures do to one screen's scene, and the three particle spawners only they
// use. The timed effects they start (the aurora, queued fireworks, heart rain, the festive
// burst, the freeze easing and the gust's decay) carry on in the frame step.
//
// Every particle draws its random numbers in a fixed order from the scene's generator, which
// the whole scene shares: the fields of a braced initializer are evaluated in the order
// written, which is the order of the draws; a value needed by two fields is drawn first.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>
#include <variant>

#include "core/scene/snow_simulation.h"

namespace mistvale {

namespace {

constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;

// The strongest sideways wind gusts may add up to, points per second either way.
constexpr float kMaxGestureWind = 1280;

constexpr Float4 kFreezeCrystalColor{0.8f, 0.94f, 1.0f, 0.92f};
constexpr Float4 kBlizzardGold{1.0f, 0.88f, 0.46f, 0.96f};
constexpr Float4 kBlizzardIce{0.78f, 0.94f, 1.0f, 0.94f};
constexpr Float4 kBlizzardSnow{0.96f, 0.99f, 1.0f, 0.92f};

bool isFinite(float value) {
  return std::isfinite(value);
}

bool isFinite(Float2 value) {
  return std::isfinite(value.x) && std::isfinite(value.y);
}

// Whether every number an event carries is finite. The recogniser clamps what it reports, so
// anything else is a fault upstream; such an event would poison the wind, a ball or the aim
// with NaN, and the piles index their buckets with positions.
bool hasFinitePayload(const GestureEvent& event) {
  return std::visit(
      [](const auto& g) {
        using G = std::decay_t<decltype(g)>;
        if constexpr (std::is_same_v<G, WindGustGesture>) {
          return isFinite(g.directionX) && isFinite(g.strength);
        } else if constexpr (std::is_same_v<G, BlizzardBurstGesture>) {
          return isFinite(g.charge);
        } else if constexpr (std::is_same_v<G, SnowballAimGesture>) {
          return isFinite(g.normalizedPoint) && isFinite(g.charge);
        } else if constexpr (std::is_same_v<G, SnowballTossGesture>) {
          return isFinite(g.normalizedOrigin) && isFinite(g.velocity);
        } else if constexpr (std::is_same_v<G, FrostWipeGesture>) {
          return isFinite(g.normalizedPoint);
        } else {
          return true;
        }
      },
      event);
}

}  // namespace

void SnowSimulation::handleGesture(const GestureEvent& event) {
  if (!hasFinitePayload(event)) return;
  std::visit([this](const auto& gesture) { react(gesture); }, event);
}

Float2 SnowSimulation::screenPoint(Float2 normalized) const {
  const auto w = static_cast<float>(screenSize_.width);
  const auto h = static_cast<float>(screenSize_.height);
  return {normalized.x * w, (1 - normalized.y) * h};
}

void SnowSimulation::react(const WindGustGesture& gust) {
  const float d = gust.directionX;
  const float s = gust.strength;
  gestureWindImpulseX_ =
      std::clamp(gestureWindImpulseX_ + 760 * d * s, -kMaxGestureWind, kMaxGestureWind);
  // Even a weak gust shakes the piles and the tree as firmly as a moderate one.
  const float shakeStrength = std::max(s, 1.1f);
  heightmaps_.shake(150, d, shakeStrength, shedScratch_);
  emitShedScratch();
  spawnWindGustFlakes(d, s);
  icicles_.knockAllFromGust(d, s);
  shakeTree(d, shakeStrength);
  playMode_.applyGust(d, s, burstScratch_);
  emitBurstScratch();
  santaSleigh_.popAll(d, burstScratch_);
  if (!burstScratch_.empty()) {
    emitBurstScratch();
    raise(WinterSoundEffect::sleighBells);
  }
}

void SnowSimulation::react(const FreezeChangedGesture& freeze) {
  isTimeFrozen_ = freeze.isFrozen;
  if (freeze.isFrozen) {
    // The tint shows at once; the step charges it further while the freeze holds.
    freezeCharge_ = std::max(freezeCharge_, 0.15f);
    spawnFreezeCrystals();
  } else {
    freezeCharge_ = 0;
  }
}

void SnowSimulation::react(const BlizzardBurstGesture& blizzard) {
  const float c = blizzard.charge;
  isTimeFrozen_ = false;
  freezeCharge_ = 0;
  spawnBlizzardBurst(c);
  heightmaps_.shake(160, 1, 1.4f + 0.6f * c, shedScratch_);
  emitShedScratch();
  icicles_.knockAll(165);
  shakeTree(1, 1.6f);
  playMode_.applyGust(1, 1.4f, burstScratch_);
  emitBurstScratch();
  raise(WinterSoundEffect::icicleShatter);
}

void SnowSimulation::react(const SnowballAimGesture& aim) {
  const Float2 p = screenPoint(aim.normalizedPoint);
  aimingSnowball_ = AimingSnowball{true, p.x, p.y, aim.charge};
}

void SnowSimulation::react(const SnowballTossGesture& toss) {
  // The charge of the last aim stays and sizes the ball.
  aimingSnowball_.active = false;
  const Float2 p = screenPoint(toss.normalizedOrigin);
  const auto w = static_cast<float>(screenSize_.width);
  const auto h = static_cast<float>(screenSize_.height);
  const float vx = std::clamp(toss.velocity.x * w * 0.9f, -1150.0f, 1150.0f);
  // The camera's y points up and the screen's down; every toss gets an extra lift of 180
  // points per second, and may fly up faster than it may fly down.
  const float vy = std::clamp(-180 - toss.velocity.y * h * 0.9f, -1050.0f, 600.0f);
  const float radius = 13.5f + 7.5f * aimingSnowball_.charge;
  spawnSnowball(p.x, p.y, vx, vy, radius);
  spawnImpactBurst(16, p.x, p.y);
  raise(WinterSoundEffect::snowballThump);
}

void SnowSimulation::react(const FrostWipeGesture& wipe) {
  // The overlay controller wipes through wipeFrost itself; an event that arrives here does
  // the same, without a heads-up indication to decide.
  if (!settings_.frostVignetteEnabled) return;
  const Float2 p = screenPoint(wipe.normalizedPoint);
  wipeFrost(p.x, p.y, 96);
}

void SnowSimulation::react(const PeaceFireworksAuroraGesture&) {
  const auto w = static_cast<float>(screenSize_.width);
  const auto h = static_cast<float>(screenSize_.height);
  auroraRibbonRemaining_ = 5.6f;
  spawnFirework(0.5f * w, 0.24f * h);
  // Two more bursts follow, left and right; a repeated gesture replaces the pending ones.
  pendingFireworkTimers_.clear();
  pendingFireworkTimers_.push_back(0.32f);
  pendingFireworkTimers_.push_back(0.72f);
  raise(WinterSoundEffect::sleighBells);
}

void SnowSimulation::react(const HeartSnowRainGesture&) {
  heartRainRemaining_ = 4.6f;
  heartRainEmitAccumulator_ = 0;
  spawnHeartRain(34);
  shakeTree(1, 1.25f);
  raise(WinterSoundEffect::sleighBells);
}

void SnowSimulation::react(const SnowballCancelledGesture&) {
  aimingSnowball_.active = false;
}

void SnowSimulation::react(const EasterEggBurstGesture&) {
  // Santa comes unless he is already in the air; summoning rings the bells by itself.
  if (!santaSleigh_.hasActiveFlight()) summonSanta();
  easterEggRemaining_ = 3.2f;
  easterEggEmitAccumulator_ = 0;
  spawnEasterEggBurst(64);
  shakeTree(1, 1.4f);
  raise(WinterSoundEffect::sleighBells);
}

void SnowSimulation::spawnWindGustFlakes(float directionX, float strength) {
  const auto w = static_cast<float>(screenSize_.width);
  const auto h = static_cast<float>(screenSize_.height);
  const ThemePalette colors = palette(settings_.theme);
  // The flakes start on the side the wind comes from.
  const float left = directionX > 0 ? -10.0f : 0.55f * w;
  const float push = 380 * directionX * std::max(strength, 0.8f);
  for (int i = 0; i < 44; ++i) {
    const bool sparkle = i % 4 == 0;
    spawnBurstParticle({.x = left + (0.45f * w + 10) * draw(),
                        .y = 40 + (std::max(h - 40, 60.0f) - 40) * draw(),
                        .vx = push * (1 + draw()),
                        .vy = -75 + 120 * draw(),
                        .radius = sparkle ? 4.8f + 3.4f * draw() : 2.8f + 2.8f * draw(),
                        .lifetime = 0.75f + 0.65f * draw(),
                        .phase = 6.28f * draw(),
                        .spin = -5 + 10 * draw(),
                        .kind = sparkle ? particle_kind::kSparkle : particle_kind::kFlake,
                        .color = sparkle ? colors.accentFlake : colors.primaryFlake,
                        .alive = true});
  }
}

void SnowSimulation::spawnFreezeCrystals() {
  const float cx = 0.5f * static_cast<float>(screenSize_.width);
  const float cy = 0.45f * static_cast<float>(screenSize_.height);
  constexpr int kCount = 36;
  for (int i = 0; i < kCount; ++i) {
    const float theta = kTwoPi * static_cast<float>(i) / kCount;
    const float v = 120 + 140 * draw();
    const bool shard = i % 2 == 0;
    spawnBurstParticle({.x = cx + 24 * std::cos(theta),
                        .y = cy + 24 * std::sin(theta),
                        .vx = v * std::cos(theta),
                        .vy = v * std::sin(theta) - 60,
                        .radius = 4.2f + 3.4f * draw(),
                        .lifetime = 0.55f + 0.4f * draw(),
                        .phase = theta,
                        .spin = -3 + 6 * draw(),
                        .kind = shard ? particle_kind::kIceShard : particle_kind::kSparkle,
                        .color = kFreezeCrystalColor,
                        .alive = true});
  }
}

void SnowSimulation::spawnBlizzardBurst(float charge) {
  const float cx = 0.5f * static_cast<float>(screenSize_.width);
  const float cy = 0.44f * static_cast<float>(screenSize_.height);
  constexpr int kCount = 96;
  for (int i = 0; i < kCount; ++i) {
    const float theta = kTwoPi * static_cast<float>(i) / kCount + 0.16f * draw() - 0.08f;
    const float v = (220 + 460 * draw()) * (0.85f + 0.65f * charge);
    // Every fifth is a gold sparkle and the next an ice shard; the rest are flakes.
    const int style = i % 5;
    const bool large = style <= 1;
    spawnBurstParticle({.x = cx + 14 * std::cos(theta),
                        .y = cy + 14 * std::sin(theta),
                        .vx = v * std::cos(theta),
                        .vy = v * std::sin(theta) - 40,
                        .radius = large ? 5 + 4.5f * draw() : 3.2f + 3.6f * draw(),
                        .lifetime = 0.95f + draw(),
                        .phase = theta,
                        .spin = -6 + 12 * draw(),
                        .kind = style == 0   ? particle_kind::kSparkle
                                : style == 1 ? particle_kind::kIceShard
                                             : particle_kind::kFlake,
                        .color = style == 0   ? kBlizzardGold
                                 : style == 1 ? kBlizzardIce
                                              : kBlizzardSnow,
                        .alive = true});
  }
}

}  // namespace mistvale
