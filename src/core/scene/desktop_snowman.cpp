/*
 * Hit-tests the snowman without regard to sway, squash or isHidden, and computes its pop-in size.
 */
#include "core/scene/desktop_snowman.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mistvale {

bool DesktopSnowman::contains(float x, float y) const {
  return std::fabs(x - baseX) <= 30 * scale && baseY - 96 * scale <= y && y <= baseY + 6;
}

float DesktopSnowman::popFactor() const {
  const float p = spawnProgress;
  if (p >= 1) return 1;
  const float rest = 1 - p;
  // At p = 0.5: 1 + 0.125 × 0.95, about 1.12.
  return std::max(0.1f, 1 - rest * rest * rest * std::cos(2.2f * std::numbers::pi_v<float> * p));
}

}  // namespace mistvale
