/*
 * Keeps the snow piles in two lists sorted by LedgeID, one shown and one hidden, and finds ledges
 * in them by binary search. sync() moves ledges between the lists, reshapes or creates them, then
 * drops those it did not see. The other operations walk the shown list and leave the snow
 * arithmetic to each LedgeHeightmap. Where a cap applies, the ledges of one call share it in list
 * order.
 */
#include "core/scene/snow_heightmap_manager.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace mistvale {

namespace {

// Room for the ledges of a busy desktop; more only grows the list when the desktop changes,
// never inside a frame.
constexpr std::size_t kReservedLedges = 64;

// Spreads one call's cap over several ledges. It counts from the list's length at the start, so
// earlier particles are not charged: with maxShed 100 and a list grown from 20 to 90, 30 remain.
class ShedBudget {
public:
  ShedBudget(const std::vector<ShedParticleSpec>& out, int maxShed)
      : out_(out), start_(out.size()), maxShed_(maxShed) {}

  // maxShed minus the particles appended so far, never negative.
  int remaining() const { return std::max(maxShed_ - static_cast<int>(out_.size() - start_), 0); }

private:
  // A live reference, so it must be the very list the ledges append to.
  const std::vector<ShedParticleSpec>& out_;
  std::size_t start_;
  int maxShed_;
};

// Needs an ascending list. When the id is absent, the result is the place where inserting it keeps
// the order.
std::vector<LedgeHeightmap>::iterator lowerBoundIn(std::vector<LedgeHeightmap>& list, LedgeID id) {
  return std::lower_bound(list.begin(), list.end(), id,
                          [](const LedgeHeightmap& ledge, LedgeID key) { return ledge.id < key; });
}

const LedgeHeightmap* findIn(const std::vector<LedgeHeightmap>& list, LedgeID id) {
  const auto it =
      std::lower_bound(list.begin(), list.end(), id,
                       [](const LedgeHeightmap& ledge, LedgeID key) { return ledge.id < key; });
  if (it == list.end() || it->id != id) return nullptr;
  return &*it;
}

// A NaN or infinite width becomes the default and a finite one below 1 becomes 1, so the width is
// always positive.
float sanitizedBucketWidth(float bucketWidth) {
  if (!std::isfinite(bucketWidth)) return SnowHeightmapManager::kDefaultBucketWidth;
  return std::max(bucketWidth, 1.0f);
}

}  // namespace

SnowHeightmapManager::SnowHeightmapManager(float bucketWidth)
    : bucketWidth_(sanitizedBucketWidth(bucketWidth)) {
  ledges_.reserve(kReservedLedges);
  hiddenLedges_.reserve(kReservedLedges);
  seenScratch_.reserve(kReservedLedges);
}

std::vector<LedgeHeightmap>::iterator SnowHeightmapManager::moveLedge(
    LedgeID id, std::vector<LedgeHeightmap>& from, std::vector<LedgeHeightmap>& to) {
  const auto source = lowerBoundIn(from, id);
  if (source == from.end() || source->id != id) return to.end();
  // The two lists must be different vectors: inserting into `to` then leaves `source` valid, and
  // erasing from `from` leaves `target` valid.
  const auto target = to.insert(lowerBoundIn(to, id), std::move(*source));
  from.erase(source);
  return target;
}

// Compacts the list in place and keeps its order; seenScratch_ must already be sorted. With ledges
// 1, 2, 3 and 2 unseen, 2 goes to `drop`, 3 moves into its slot and the last slot is erased.
template <typename Drop>
void SnowHeightmapManager::dropUnseen(std::vector<LedgeHeightmap>& list, Drop drop) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (std::binary_search(seenScratch_.begin(), seenScratch_.end(), list[i].id)) {
      // Skips moving a ledge onto itself while nothing has been dropped yet.
      if (kept != i) list[kept] = std::move(list[i]);
      ++kept;
    } else {
      drop(list[i]);
    }
  }
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());
}

const LedgeHeightmap* SnowHeightmapManager::ledge(LedgeID id) const {
  return findIn(ledges_, id);
}

bool SnowHeightmapManager::isHidden(LedgeID id) const {
  return findIn(hiddenLedges_, id) != nullptr;
}

void SnowHeightmapManager::sync(std::span<const LedgeGeometry> geometries, int maxShed,
                                std::vector<ShedParticleSpec>& out) {
  const ShedBudget budget(out, maxShed);
  seenScratch_.clear();
  for (const LedgeGeometry& geometry : geometries) {
    // A geometry with a non-finite or absurd position or width describes no real surface;
    // sizing a map from it would convert a non-finite float to an integer. Its ledge is
    // treated as not named, so any snow it held falls.
    if (!LedgeHeightmap::isUsableGeometry(geometry.minX, geometry.maxX, geometry.y, bucketWidth_)) {
      continue;
    }
    seenScratch_.push_back(geometry.id);
    const bool hidden = geometry.visibility == LedgeVisibility::hidden;
    std::vector<LedgeHeightmap>& list = hidden ? hiddenLedges_ : ledges_;
    std::vector<LedgeHeightmap>& other = hidden ? ledges_ : hiddenLedges_;
    auto it = lowerBoundIn(list, geometry.id);
    // A ledge missing from its list may have changed visibility, so its pile is fetched from the
    // other one. If an id is named twice, the later geometry decides the list.
    if (it == list.end() || it->id != geometry.id) it = moveLedge(geometry.id, other, list);
    if (it != list.end()) {
      // A hidden pile stays exactly as it was; it is reshaped once it shows again.
      if (!hidden) it->reshape(geometry, budget.remaining(), out);
    } else {
      list.insert(lowerBoundIn(list, geometry.id),
                  LedgeHeightmap(geometry.id, geometry.minX, geometry.maxX, geometry.y,
                                 bucketWidth_, geometry.exposedIntervals));
    }
  }

  // Geometries may come in any order, and the binary search in dropUnseen needs sorted
  // identifiers.
  std::sort(seenScratch_.begin(), seenScratch_.end());
  // Runs after the reshaping, so dropped ledges get only what is left of the cap.
  dropUnseen(ledges_, [&](LedgeHeightmap& ledge) { ledge.shedAll(budget.remaining(), out); });
  dropUnseen(hiddenLedges_, [](LedgeHeightmap&) {});
}

void SnowHeightmapManager::removeAll(int maxShed, std::vector<ShedParticleSpec>& out) {
  // Must come before the lists are cleared, while there is still snow to shed.
  shedAllKeepLedges(maxShed, out);
  ledges_.clear();
  hiddenLedges_.clear();
}

void SnowHeightmapManager::shedAllKeepLedges(int maxShed, std::vector<ShedParticleSpec>& out) {
  const ShedBudget budget(out, maxShed);
  for (LedgeHeightmap& ledge : ledges_)
    ledge.shedAll(budget.remaining(), out);
  // A cap of 0 empties the hidden piles without adding particles.
  for (LedgeHeightmap& ledge : hiddenLedges_)
    ledge.shedAll(0, out);
}

void SnowHeightmapManager::shake(int maxShed, float direction, float strength,
                                 std::vector<ShedParticleSpec>& out) {
  // Written as a negation so that NaN is turned away along with zero and negative strengths.
  if (!(strength > 0)) return;
  const ShedBudget budget(out, maxShed);
  for (LedgeHeightmap& ledge : ledges_)
    ledge.shake(budget.remaining(), direction, strength, out);
}

void SnowHeightmapManager::relaxAll(float maxDepth) {
  for (LedgeHeightmap& ledge : ledges_)
    ledge.relax(1, maxDepth, kRelaxMaxSlope);
}

void SnowHeightmapManager::carve(float px, float py, float radius, float vx, float vy,
                                 float strength, std::vector<ShedParticleSpec>& out) {
  for (LedgeHeightmap& ledge : ledges_)
    ledge.carve(px, py, radius, vx, vy, strength, out);
}

// The first match in LedgeID order takes the whole deposit, even if a later ledge's surface is
// higher on the screen.
std::optional<float> SnowHeightmapManager::deposit(float px, float pyPrevious, float py,
                                                   float amount, float maxDepth) {
  // Rejects upward movement, a depth limit of zero or less, and NaN in these three values.
  if (!(pyPrevious <= py && maxDepth > 0)) return std::nullopt;
  for (LedgeHeightmap& ledge : ledges_) {
    const std::optional<int> bucket = ledge.bucketIndex(px);
    if (!bucket || !ledge.isExposed(*bucket)) continue;
    // y points down, so snow raises the surface by lowering its y. A ledge at 800 with 12 points
    // of snow has its surface at 788: a fall from 785 to 790 lands, one from 791 to 796 does not.
    const float surface = ledge.y - ledge.heights[static_cast<std::size_t>(*bucket)];
    // A flake that was already more than 2 points below the surface last frame passed
    // through it (it fell behind the window) and does not land.
    if (!(py >= surface && pyPrevious <= surface + 2)) continue;
    const float scaled = ledge.id.isDock() ? amount * kDockDepositFactor : amount;
    ledge.deposit(px, scaled, maxDepth);
    return surface;
  }
  return std::nullopt;
}

}  // namespace mistvale
