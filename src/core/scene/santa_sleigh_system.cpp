#include "core/scene/santa_sleigh_system.h"

#include <algorithm>

namespace mistvale {

namespace {

constexpr std::uint64_t kZeroSeedFallback = 0x5A1A7A51;
// The deck's seed is the system's seed with this constant mixed in; the deck itself replaces
// a zero.
constexpr std::uint64_t kDeckSeedSalt = 0xB1E55160;

}  // namespace

SantaSleighSystem::SantaSleighSystem(std::uint64_t seed, float autoSurpriseInterval)
    : autoSurpriseInterval_(autoSurpriseInterval >= 1 ? autoSurpriseInterval : 1),
      blessingDeck_(seed ^ kDeckSeedSalt),
      rngState_(seed != 0 ? seed : kZeroSeedFallback) {
  gifts_.reserve(kMaxGifts);
}

// Flights and gifts are not built yet: the stubs below launch nothing, so there is never a
// flight or a gift to step, pop or draw. launchFlight() answers an empty record that is not
// stored.

ActiveSantaFlight SantaSleighSystem::launchFlight(std::optional<float>, std::optional<int>,
                                                  const SnowHeightmapManager*, double, double) {
  return {};
}

bool SantaSleighSystem::update(bool, const SnowHeightmapManager&, float, double, double,
                               std::vector<BurstEmitSpec>&) {
  return false;
}

void SantaSleighSystem::reset() {
  activeFlight_.reset();
  gifts_.clear();
}

void SantaSleighSystem::dropGift(float, float) {}

bool SantaSleighSystem::popGift(double, double, float, std::vector<BurstEmitSpec>&) {
  return false;
}

bool SantaSleighSystem::handleCursor(std::optional<Point>, double, double, float,
                                     std::vector<BurstEmitSpec>&) {
  return false;
}

void SantaSleighSystem::popAll(float, std::vector<BurstEmitSpec>&) {}

void SantaSleighSystem::appendGeometry(OverlayVertexWriter&, bool, bool, float) const {}

void SantaSleighSystem::appendSpriteCommands(std::vector<SpriteDrawCommand>&, bool, bool) const {}

}  // namespace mistvale
