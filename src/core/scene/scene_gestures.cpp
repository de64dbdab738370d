// What the air gestures do to one screen's scene. The timed effects they start (the aurora,
// queued fireworks, heart rain, the festive burst, the freeze easing and the gust's decay)
// carry on in the frame step.
#include "core/scene/scene_gestures.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>
#include <variant>

namespace mistvale {

namespace {

// The sideways push of a gust of strength 1, points per second.
constexpr float kGustImpulse = 760;
// The delays of the two fireworks that follow the first one, seconds.
constexpr float kFollowingFireworks[] = {0.32f, 0.72f};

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

void SceneGestures::handleGesture(const GestureEvent& event) {
  if (!hasFinitePayload(event)) return;
  std::visit([this](const auto& gesture) { react(gesture); }, event);
}

Float2 SceneGestures::screenPoint(Float2 normalized) const {
  const auto w = static_cast<float>(parts_.screenSize.width);
  const auto h = static_cast<float>(parts_.screenSize.height);
  return {normalized.x * w, (1 - normalized.y) * h};
}

void SceneGestures::react(const WindGustGesture& gust) {
  const float d = gust.directionX;
  const float s = gust.strength;
  parts_.timedEffects.addWindImpulse(kGustImpulse * d * s);
  // Even a weak gust shakes the piles and the tree as firmly as a moderate one.
  const float shakeStrength = std::max(s, 1.1f);
  parts_.heightmaps.shake(150, d, shakeStrength, parts_.shedScratch);
  parts_.emitShedScratch();
  effects_.spawnWindGustFlakes(d, s);
  parts_.icicles.knockAllFromGust(d, s);
  parts_.shakeTree(d, shakeStrength);
  parts_.play(parts_.playMode.applyGust(d, s));
  parts_.play(parts_.santaSleigh.popAll(d));
}

void SceneGestures::react(const FreezeChangedGesture& freeze) {
  if (freeze.isFrozen) {
    parts_.timedEffects.freeze();
    effects_.spawnFreezeCrystals();
  } else {
    parts_.timedEffects.thaw();
  }
}

void SceneGestures::react(const BlizzardBurstGesture& blizzard) {
  const float c = blizzard.charge;
  parts_.timedEffects.thaw();
  effects_.spawnBlizzardBurst(c);
  parts_.heightmaps.shake(160, 1, 1.4f + 0.6f * c, parts_.shedScratch);
  parts_.emitShedScratch();
  parts_.icicles.knockAll(165);
  parts_.shakeTree(1, 1.6f);
  parts_.play(parts_.playMode.applyGust(1, 1.4f));
  parts_.raise(WinterSoundEffect::icicleShatter);
}

void SceneGestures::react(const SnowballAimGesture& aim) {
  const Float2 p = screenPoint(aim.normalizedPoint);
  parts_.particles.aimAt(p.x, p.y, aim.charge);
}

void SceneGestures::react(const SnowballTossGesture& toss) {
  // The charge of the last aim stays and sizes the ball.
  parts_.particles.stopAiming();
  const Float2 p = screenPoint(toss.normalizedOrigin);
  const auto w = static_cast<float>(parts_.screenSize.width);
  const auto h = static_cast<float>(parts_.screenSize.height);
  const float vx = std::clamp(toss.velocity.x * w * 0.9f, -1150.0f, 1150.0f);
  // The camera's y points up and the screen's down; every toss gets an extra lift of 180
  // points per second, and may fly up faster than it may fly down.
  const float vy = std::clamp(-180 - toss.velocity.y * h * 0.9f, -1050.0f, 600.0f);
  const float radius = 13.5f + 7.5f * parts_.particles.aimingSnowball().charge;
  effects_.spawnSnowball(p.x, p.y, vx, vy, radius);
  effects_.spawnImpactBurst(16, p.x, p.y);
  parts_.raise(WinterSoundEffect::snowballThump);
}

void SceneGestures::react(const FrostWipeGesture& wipe) {
  // The overlay controller wipes through wipeFrost itself; an event that arrives here does
  // the same, without a heads-up indication to decide.
  if (!parts_.settings.frostVignetteEnabled) return;
  const Float2 p = screenPoint(wipe.normalizedPoint);
  effects_.wipeFrost(p.x, p.y, 96);
}

void SceneGestures::react(const PeaceFireworksAuroraGesture&) {
  const auto w = static_cast<float>(parts_.screenSize.width);
  const auto h = static_cast<float>(parts_.screenSize.height);
  parts_.timedEffects.startAurora();
  effects_.spawnFirework(0.5f * w, 0.24f * h);
  // Two more bursts follow, left and right; a repeated gesture replaces the pending ones.
  parts_.timedEffects.queueFireworks(kFollowingFireworks);
  parts_.raise(WinterSoundEffect::sleighBells);
}

void SceneGestures::react(const HeartSnowRainGesture&) {
  parts_.timedEffects.startHeartRain();
  effects_.spawnHeartRain(34);
  parts_.shakeTree(1, 1.25f);
  parts_.raise(WinterSoundEffect::sleighBells);
}

void SceneGestures::react(const SnowballCancelledGesture&) {
  parts_.particles.stopAiming();
}

void SceneGestures::react(const EasterEggBurstGesture&) {
  // Santa comes unless he is already in the air; summoning rings the bells by itself.
  if (!parts_.santaSleigh.hasActiveFlight()) commands_.summonSanta();
  parts_.timedEffects.startEasterEgg();
  effects_.spawnEasterEggBurst(64);
  parts_.shakeTree(1, 1.4f);
  parts_.raise(WinterSoundEffect::sleighBells);
}

}  // namespace mistvale
