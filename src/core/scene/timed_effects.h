#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace mistvale {

// What the timed effects ask of one frame: the queued fireworks that went off (each by its
// place in the queue, which picks the left or the right anchor), and how many bursts of heart
// rain and of the festive burst are due.
struct TimedEffectsFrame {
  static constexpr std::size_t kMaxFireworks = 8;

  std::array<std::size_t, kMaxFireworks> fireworkSlots{};
  std::size_t fireworkCount = 0;
  int heartRainBursts = 0;
  int easterEggBursts = 0;

  [[nodiscard]] std::span<const std::size_t> fireworks() const {
    return std::span<const std::size_t>(fireworkSlots).first(fireworkCount);
  }
};

// The effects air gestures start and the frame step keeps running: freezing time, the
// sideways gust impulse, the aurora ribbon, queued fireworks, heart rain and the festive
// burst. It keeps only clocks and levels; the conductor spawns the particles a frame asks for.
// Main thread only.
class TimedEffects {
public:
  static constexpr float kAuroraDuration = 5.6f;
  static constexpr float kHeartRainDuration = 4.6f;
  static constexpr float kEasterEggDuration = 3.2f;

  TimedEffects();

  // Eases the time scale towards frozen or normal, charges or drains the freeze, and lets the
  // gust impulse decay, over a step of dt seconds.
  void advanceClocks(float dt);
  // Runs the effect timers down by dt and reports what the frame has to spawn.
  [[nodiscard]] TimedEffectsFrame advance(float dt);

  void freeze();
  void thaw();
  // Adds a gust's push, clamped to the strongest wind gusts may add up to.
  void addWindImpulse(float impulse);
  void startAurora() { auroraRibbonRemaining_ = kAuroraDuration; }
  // Replaces the pending fireworks with the given delays.
  void queueFireworks(std::span<const float> delays);
  void startHeartRain();
  void startEasterEgg();

  [[nodiscard]] bool isTimeFrozen() const { return isTimeFrozen_; }
  [[nodiscard]] float timeScale() const { return timeScale_; }
  [[nodiscard]] float freezeCharge() const { return freezeCharge_; }
  [[nodiscard]] float gestureWindImpulseX() const { return gestureWindImpulseX_; }
  [[nodiscard]] float auroraRibbonRemaining() const { return auroraRibbonRemaining_; }
  [[nodiscard]] float heartRainRemaining() const { return heartRainRemaining_; }
  [[nodiscard]] float easterEggRemaining() const { return easterEggRemaining_; }
  [[nodiscard]] std::span<const float> pendingFireworkTimers() const {
    return pendingFireworkTimers_;
  }

private:
  friend struct SnowSimulationTestAccess;

  bool isTimeFrozen_ = false;
  float timeScale_ = 1;
  float freezeCharge_ = 0;
  float gestureWindImpulseX_ = 0;
  float auroraRibbonRemaining_ = 0;
  float heartRainRemaining_ = 0;
  float heartRainEmitAccumulator_ = 0;
  std::vector<float> pendingFireworkTimers_;
  float easterEggRemaining_ = 0;
  float easterEggEmitAccumulator_ = 0;
};

}  // namespace mistvale
