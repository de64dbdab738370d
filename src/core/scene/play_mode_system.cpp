#include "core/scene/play_mode_system.h"

#include "core/scene/icicle_system.h"

namespace mistvale {

namespace {

constexpr std::uint64_t kZeroSeedFallback = 0x5A0B4A11;
// Room for the snow one drag can carve: three particles for each bucket under the ball.
constexpr std::size_t kShedScratchCapacity = 64;

}  // namespace

PlayModeSystem::PlayModeSystem(std::uint64_t seed)
    : rngState_(seed != 0 ? seed : kZeroSeedFallback) {
  thrownSnowballs_.reserve(kMaxThrownSnowballs);
  placedSnowballs_.reserve(kMaxPlacedSnowballs);
  snowmen_.reserve(kMaxSnowmen);
  shedScratch_.reserve(kShedScratchCapacity);
}

// Play mode is not built yet: the stubs below keep the two flags and otherwise roll, throw,
// place, build and draw nothing.

bool PlayModeSystem::setStickyPlayMode(bool on) {
  const bool changed = isStickyPlayMode_ != on;
  isStickyPlayMode_ = on;
  return changed && !isHoldOptionActive_;
}

bool PlayModeSystem::setHoldOptionActive(bool on) {
  const bool wasActive = isActive();
  isHoldOptionActive_ = on;
  return wasActive != isActive();
}

bool PlayModeSystem::deactivate() {
  const bool wasActive = isActive();
  isHoldOptionActive_ = false;
  isStickyPlayMode_ = false;
  rollingSnowball_.reset();
  return wasActive;
}

void PlayModeSystem::beginRolling(float, float) {}

void PlayModeSystem::dragRollingSnowball(SnowHeightmapManager&, float, float, float,
                                         std::vector<BurstEmitSpec>&) {}

PlayModeRelease PlayModeSystem::releaseRollingSnowball(const SnowHeightmapManager&, float, float,
                                                       Size, std::vector<BurstEmitSpec>&) {
  return {};
}

bool PlayModeSystem::update(SnowHeightmapManager&, std::span<const Rect>, IcicleSystem&, float,
                            float, float, float, std::vector<BurstEmitSpec>&) {
  return false;
}

void PlayModeSystem::clearPlacedSnowballsAndSnowmen() {
  placedSnowballs_.clear();
  snowmen_.clear();
}

void PlayModeSystem::appendGeometry(OverlayVertexWriter&, bool, float, float) const {}

// Until snowmen are built the two creating operations answer a snowman with id 0, which no
// real snowman has, and store nothing.

DesktopSnowman PlayModeSystem::addSnowman(float, float) {
  return DesktopSnowman{};
}

DesktopSnowman PlayModeSystem::buildSnowman(std::optional<float>, const SnowHeightmapManager&,
                                            float, float, std::vector<BurstEmitSpec>&) {
  return DesktopSnowman{};
}

bool PlayModeSystem::pokeSnowman(float, float, std::vector<BurstEmitSpec>&) {
  return false;
}

void PlayModeSystem::brushSnowmen(double, double, bool, double, double, float,
                                  std::vector<BurstEmitSpec>&) {}

void PlayModeSystem::nudgeSnowman(int, float, float, std::vector<BurstEmitSpec>&) {}

void PlayModeSystem::applyGust(float, float, std::vector<BurstEmitSpec>&) {}

void PlayModeSystem::appendSpriteCommands(std::vector<SpriteDrawCommand>&) const {}

}  // namespace mistvale
