#include "core/scene/timed_effects.h"

#include <algorithm>
#include <cmath>

namespace mistvale {

namespace {

// The time scale a freeze eases towards, and how fast the scale follows its target.
constexpr float kFrozenTimeScale = 0.004f;
constexpr float kTimeScaleEasing = 10;
// Freeze charge gained per second while frozen and lost per second after a thaw.
constexpr float kFreezeChargeRate = 1.15f;
constexpr float kFreezeDrainRate = 3;
// The charge a fresh freeze shows at once.
constexpr float kFreezeInitialCharge = 0.15f;
// Decay rate of the gust impulse per second, and the impulse below which it stops.
constexpr float kWindImpulseDecay = 1.85f;
constexpr float kWindImpulseFloor = 1;
// The strongest sideways wind gusts may add up to, points per second either way.
constexpr float kMaxGestureWind = 1280;
// Seconds between two bursts of heart rain and of the festive burst.
constexpr float kHeartRainInterval = 0.075f;
constexpr float kEasterEggInterval = 0.06f;

}  // namespace

TimedEffects::TimedEffects() {
  pendingFireworkTimers_.reserve(TimedEffectsFrame::kMaxFireworks);
}

void TimedEffects::advanceClocks(float dt) {
  const float target = isTimeFrozen_ ? kFrozenTimeScale : 1.0f;
  timeScale_ += (target - timeScale_) * std::min(kTimeScaleEasing * dt, 1.0f);
  if (isTimeFrozen_) {
    freezeCharge_ = std::min(freezeCharge_ + kFreezeChargeRate * dt, 1.0f);
  } else if (freezeCharge_ > 0) {
    freezeCharge_ = std::max(freezeCharge_ - kFreezeDrainRate * dt, 0.0f);
  }
  gestureWindImpulseX_ *= std::exp(-kWindImpulseDecay * dt);
  if (std::abs(gestureWindImpulseX_) < kWindImpulseFloor) gestureWindImpulseX_ = 0;
}

TimedEffectsFrame TimedEffects::advance(float dt) {
  TimedEffectsFrame frame;
  if (auroraRibbonRemaining_ > 0)
    auroraRibbonRemaining_ = std::max(auroraRibbonRemaining_ - dt, 0.0f);

  // Each timer keeps the anchor of its place in the list as it was at the frame's start, so
  // two timers expiring together burst left and right.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < pendingFireworkTimers_.size(); ++i) {
    const float remaining = pendingFireworkTimers_[i] - dt;
    if (remaining > 0) {
      pendingFireworkTimers_[kept++] = remaining;
    } else if (frame.fireworkCount < TimedEffectsFrame::kMaxFireworks) {
      frame.fireworkSlots[frame.fireworkCount++] = i;
    }
  }
  pendingFireworkTimers_.resize(kept);

  if (heartRainRemaining_ > 0) {
    heartRainRemaining_ = std::max(heartRainRemaining_ - dt, 0.0f);
    heartRainEmitAccumulator_ += dt;
    while (heartRainEmitAccumulator_ >= kHeartRainInterval) {
      heartRainEmitAccumulator_ -= kHeartRainInterval;
      ++frame.heartRainBursts;
    }
  }

  if (easterEggRemaining_ > 0) {
    easterEggRemaining_ = std::max(easterEggRemaining_ - dt, 0.0f);
    easterEggEmitAccumulator_ += dt;
    while (easterEggEmitAccumulator_ >= kEasterEggInterval) {
      easterEggEmitAccumulator_ -= kEasterEggInterval;
      ++frame.easterEggBursts;
    }
  }
  return frame;
}

void TimedEffects::freeze() {
  isTimeFrozen_ = true;
  // The tint shows at once; the step charges it further while the freeze holds.
  freezeCharge_ = std::max(freezeCharge_, kFreezeInitialCharge);
}

void TimedEffects::thaw() {
  // The time scale eases back to 1 over the next frames on its own.
  isTimeFrozen_ = false;
  freezeCharge_ = 0;
}

void TimedEffects::addWindImpulse(float impulse) {
  gestureWindImpulseX_ =
      std::clamp(gestureWindImpulseX_ + impulse, -kMaxGestureWind, kMaxGestureWind);
}

void TimedEffects::queueFireworks(std::span<const float> delays) {
  pendingFireworkTimers_.clear();
  for (float delay : delays) {
    if (pendingFireworkTimers_.size() < TimedEffectsFrame::kMaxFireworks) {
      pendingFireworkTimers_.push_back(delay);
    }
  }
}

void TimedEffects::startHeartRain() {
  heartRainRemaining_ = kHeartRainDuration;
  heartRainEmitAccumulator_ = 0;
}

void TimedEffects::startEasterEgg() {
  easterEggRemaining_ = kEasterEggDuration;
  easterEggEmitAccumulator_ = 0;
}

}  // namespace mistvale
