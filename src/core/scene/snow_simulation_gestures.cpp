// What the air gestures do to one screen's scene. The timed effects they start (the aurora,
// queued fireworks, heart rain, the festive burst, the freeze easing and the gust's decay)
// carry on in the frame step.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>
#include <variant>

#include "core/scene/snow_simulation.h"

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
  effects_.addWindImpulse(kGustImpulse * d * s);
  // Even a weak gust shakes the piles and the tree as firmly as a moderate one.
  const float shakeStrength = std::max(s, 1.1f);
  heightmaps_.shake(150, d, shakeStrength, shedScratch_);
  emitShedScratch();
  spawnWindGustFlakes(d, s);
  icicles_.knockAllFromGust(d, s);
  shakeTree(d, shakeStrength);
  play(playMode_.applyGust(d, s));
  play(santaSleigh_.popAll(d));
}

void SnowSimulation::react(const FreezeChangedGesture& freeze) {
  if (freeze.isFrozen) {
    effects_.freeze();
    spawnFreezeCrystals();
  } else {
    effects_.thaw();
  }
}

void SnowSimulation::react(const BlizzardBurstGesture& blizzard) {
  const float c = blizzard.charge;
  effects_.thaw();
  spawnBlizzardBurst(c);
  heightmaps_.shake(160, 1, 1.4f + 0.6f * c, shedScratch_);
  emitShedScratch();
  icicles_.knockAll(165);
  shakeTree(1, 1.6f);
  play(playMode_.applyGust(1, 1.4f));
  raise(WinterSoundEffect::icicleShatter);
}

void SnowSimulation::react(const SnowballAimGesture& aim) {
  const Float2 p = screenPoint(aim.normalizedPoint);
  particles_.aimAt(p.x, p.y, aim.charge);
}

void SnowSimulation::react(const SnowballTossGesture& toss) {
  // The charge of the last aim stays and sizes the ball.
  particles_.stopAiming();
  const Float2 p = screenPoint(toss.normalizedOrigin);
  const auto w = static_cast<float>(screenSize_.width);
  const auto h = static_cast<float>(screenSize_.height);
  const float vx = std::clamp(toss.velocity.x * w * 0.9f, -1150.0f, 1150.0f);
  // The camera's y points up and the screen's down; every toss gets an extra lift of 180
  // points per second, and may fly up faster than it may fly down.
  const float vy = std::clamp(-180 - toss.velocity.y * h * 0.9f, -1050.0f, 600.0f);
  const float radius = 13.5f + 7.5f * particles_.aimingSnowball().charge;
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
  effects_.startAurora();
  spawnFirework(0.5f * w, 0.24f * h);
  // Two more bursts follow, left and right; a repeated gesture replaces the pending ones.
  effects_.queueFireworks(kFollowingFireworks);
  raise(WinterSoundEffect::sleighBells);
}

void SnowSimulation::react(const HeartSnowRainGesture&) {
  effects_.startHeartRain();
  spawnHeartRain(34);
  shakeTree(1, 1.25f);
  raise(WinterSoundEffect::sleighBells);
}

void SnowSimulation::react(const SnowballCancelledGesture&) {
  particles_.stopAiming();
}

void SnowSimulation::react(const EasterEggBurstGesture&) {
  // Santa comes unless he is already in the air; summoning rings the bells by itself.
  if (!santaSleigh_.hasActiveFlight()) summonSanta();
  effects_.startEasterEgg();
  spawnEasterEggBurst(64);
  shakeTree(1, 1.4f);
  raise(WinterSoundEffect::sleighBells);
}

}  // namespace mistvale
