#pragma once

#include <algorithm>
#include <cmath>

#include "core/settings/snow_settings.h"

namespace mistvale {

// The steady wind of the wind setting at full strength, points per second; the gust swing and
// the gesture impulse come on top of it.
inline constexpr float kSteadyWindScale = 95;

// The wind setting as a 0…1 strength; a value that is not finite counts as the default.
[[nodiscard]] inline float windSetting(const SnowSettings& settings) {
  if (!std::isfinite(settings.wind)) return 0.3f;
  return static_cast<float>(std::clamp(settings.wind, 0.0, 1.0));
}

}  // namespace mistvale
