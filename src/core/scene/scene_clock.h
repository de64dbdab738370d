#pragma once

#include <numbers>

namespace mistvale {

// The running time of one screen's scene, the clock of every animation.
//
// It is summed in double precision. A single-precision sum of 1/60 s steps stops advancing
// once the total reaches 2^19 s (about six days), because half a unit in the last place then
// exceeds the step, and every animation of the overlay froze. The single-precision values
// handed out below are derived from the double sum each frame, so they never stick; where a
// consumer only needs a phase, the value is wrapped into one common period so that it also
// keeps its full precision.
class SceneClock {
public:
  // The common period of the particle shader's time terms, sin(5.2 t) and sin(12 t):
  // 13 cycles of the first and 30 of the second.
  static constexpr double kShaderPeriod = 5 * std::numbers::pi;
  // The common period of the aurora shader's phase terms (1.4 z, 0.9 z and 2.2 z).
  static constexpr double kAuroraPeriod = 20 * std::numbers::pi;
  static constexpr double kTwoPi = 2 * std::numbers::pi;

  void advance(float dt) { seconds_ += static_cast<double>(dt); }

  // The exact running time.
  [[nodiscard]] double seconds() const { return seconds_; }
  // The running time as the feature systems and records take it.
  [[nodiscard]] float elapsedTime() const { return static_cast<float>(seconds_); }
  // The running time wrapped into [0, period), for values only used as a phase of functions
  // whose common period is `period`.
  [[nodiscard]] float wrapped(double period) const { return wrap(seconds_, period); }
  // rate × time as an angle wrapped into [0, 2π).
  [[nodiscard]] float angle(double rate) const { return wrap(rate * seconds_, kTwoPi); }
  // sin(rate × time), evaluated without losing the time's precision.
  [[nodiscard]] float sine(double rate) const;

  static float wrap(double value, double period);

private:
  double seconds_ = 0;
};

}  // namespace mistvale
