#include "core/scene/scene_clock.h"

#include <cmath>

namespace mistvale {

float SceneClock::sine(double rate) const {
  return static_cast<float>(std::sin(std::fmod(rate * seconds_, kTwoPi)));
}

float SceneClock::wrap(double value, double period) {
  double r = std::fmod(value, period);
  if (r < 0) r += period;
  // Rounding to single precision can land exactly on the period; keep the half-open range.
  const auto f = static_cast<float>(r);
  return f < static_cast<float>(period) ? f : 0.0f;
}

}  // namespace mistvale
