/*
 * Shuffles catalogue positions into a round and hands them out one by one. The constructor lays no
 * round; the first call to next() finds none remaining and does so, as does each call after a
 * round's last deal.
 */
#include "core/scene/christmas_blessing_deck.h"

#include <numeric>
#include <utility>

#include "core/base/assert.h"

namespace mistvale {

ChristmasBlessingDeck::ChristmasBlessingDeck(std::uint64_t seed) : rng_(seed, kZeroSeedFallback) {}

void ChristmasBlessingDeck::layRound() {
  static_assert(kRoundSize == 32, "a round deals the whole catalogue");
  MV_ASSERT(ChristmasBlessing::catalog().size() == kRoundSize,
            "ChristmasBlessingDeck: the catalogue must hold one round");
  std::array<int, kRoundSize> order{};
  std::iota(order.begin(), order.end(), 0);
  // Fisher–Yates from the back, one draw per position.
  for (int i = kRoundSize - 1; i >= 1; --i) {
    const auto j = static_cast<int>(rng_.next() % static_cast<std::uint64_t>(i + 1));
    if (j != i) std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(j)]);
  }
  // Never deal the blessing of the previous round's last deal first.
  const auto catalog = ChristmasBlessing::catalog();
  // Swapping the two ends keeps the round a full permutation, and the new first entry must differ
  // because no position occurs twice.
  if (lastDeliveredID_ && catalog[static_cast<std::size_t>(order[0])].id == *lastDeliveredID_) {
    std::swap(order[0], order[kRoundSize - 1]);
  }
  remainingOrder_ = order;
  remainingCount_ = kRoundSize;
}

ChristmasBlessing ChristmasBlessingDeck::next() {
  if (remainingCount_ == 0) layRound();
  // With 32 remaining this reads entry 0, with 31 entry 1, so it must run before the decrement.
  const int position = remainingOrder_[static_cast<std::size_t>(kRoundSize - remainingCount_)];
  --remainingCount_;
  const ChristmasBlessing blessing =
      ChristmasBlessing::catalog()[static_cast<std::size_t>(position)];
  lastDeliveredID_ = blessing.id;
  return blessing;
}

}  // namespace mistvale
