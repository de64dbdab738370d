#include "core/scene/icicle_system.h"

#include <algorithm>
#include <cmath>

namespace mistvale {

namespace {

constexpr std::uint64_t kZeroSeedFallback = 0x1C1C1E55;

}  // namespace

IcicleSystem::IcicleSystem(std::uint64_t seed, float stationaryThreshold, float snapMoveThreshold)
    : stationaryThreshold_(stationaryThreshold > 0 ? stationaryThreshold : 0),
      snapMoveThreshold_(snapMoveThreshold > 1 ? snapMoveThreshold : 1),
      rngState_(seed != 0 ? seed : kZeroSeedFallback) {
  fallingIcicles_.reserve(kMaxFallingIcicles);
}

// Growth, falling and shattering are not built yet: the stubs below track no window, set no
// icicle falling and draw nothing.

int IcicleSystem::syncLedges(std::span<const WindowBottomLedge>, bool) {
  return 0;
}

bool IcicleSystem::step(bool, std::span<const LedgeHeightmap>, float, float,
                        std::vector<BurstEmitSpec>&) {
  return false;
}

int IcicleSystem::hit(float, float, float, float) {
  return 0;
}

int IcicleSystem::knockAll(float) {
  return 0;
}

int IcicleSystem::knockAllFromGust(float direction, float strength) {
  const float impulse = std::max(strength, 0.5f) * 110;
  return knockAll(direction >= 0 ? impulse : -impulse);
}

void IcicleSystem::clearTrackedWindows() {
  trackedWindows_.clear();
}

void IcicleSystem::appendGeometry(OverlayVertexWriter&, float) const {}

int IcicleSystem::hangingIcicleCount() const {
  return 0;
}

}  // namespace mistvale
