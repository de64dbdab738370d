#include "core/scene/snowcat_system.h"

#include "core/scene/play_mode_system.h"

namespace mistvale {

namespace {

constexpr std::uint64_t kZeroSeedFallback = 0x5A0BCA70;
constexpr std::size_t kNudgedCapacity = 8;
constexpr std::size_t kShedScratchCapacity = 64;

}  // namespace

SnowcatSystem::SnowcatSystem(std::uint64_t seed) : rngState_(seed != 0 ? seed : kZeroSeedFallback) {
  nudgedSnowmanIDs_.reserve(kNudgedCapacity);
  shedScratch_.reserve(kShedScratchCapacity);
}

// The snowcat is not built yet: the stubs below start no run, so there is nothing to step
// or draw. summon() answers an empty record that is not stored.

ActiveSnowcat SnowcatSystem::summon(const SnowHeightmapManager&, float, float) {
  return {};
}

bool SnowcatSystem::update(SnowHeightmapManager&, PlayModeSystem&, float,
                           std::vector<BurstEmitSpec>&) {
  return false;
}

void SnowcatSystem::appendGeometry(OverlayVertexWriter&, bool, float) const {}

void SnowcatSystem::appendSpriteCommand(std::vector<SpriteDrawCommand>&) const {}

void SnowcatSystem::reset() {
  activeSnowcat_.reset();
  nudgedSnowmanIDs_.clear();
}

}  // namespace mistvale
