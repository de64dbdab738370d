#include "core/scene/christmas_blessing_deck.h"

#include <numeric>
#include <utility>

#include "core/base/assert.h"

namespace mistvale {

ChristmasBlessingDeck::ChristmasBlessingDeck(std::uint64_t seed)
    : rngState_(seed != 0 ? seed : kZeroSeedFallback) {}

// The scene generator's xorshift step (12, 25, 27) with its output multiplier; the shuffle
// takes the whole 64-bit product, not the 24-bit fraction the particle draws use.
std::uint64_t ChristmasBlessingDeck::advance() {
  std::uint64_t x = rngState_;
  x ^= x >> 12;
  x ^= x << 25;
  x ^= x >> 27;
  rngState_ = x;
  return x * 0x2545F4914F6CDD1DULL;
}

void ChristmasBlessingDeck::layRound() {
  static_assert(kRoundSize == 32, "a round deals the whole catalogue");
  MV_ASSERT(ChristmasBlessing::catalog().size() == kRoundSize,
            "ChristmasBlessingDeck: the catalogue must hold one round");
  std::array<int, kRoundSize> order{};
  std::iota(order.begin(), order.end(), 0);
  // Fisher–Yates from the back, one draw per position.
  for (int i = kRoundSize - 1; i >= 1; --i) {
    const auto j = static_cast<int>(advance() % static_cast<std::uint64_t>(i + 1));
    if (j != i) std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(j)]);
  }
  // Never deal the blessing of the previous round's last deal first.
  const auto catalog = ChristmasBlessing::catalog();
  if (lastDeliveredID_ && catalog[static_cast<std::size_t>(order[0])].id == *lastDeliveredID_) {
    std::swap(order[0], order[kRoundSize - 1]);
  }
  remainingOrder_ = order;
  remainingCount_ = kRoundSize;
}

ChristmasBlessing ChristmasBlessingDeck::next() {
  if (remainingCount_ == 0) layRound();
  const int position = remainingOrder_[static_cast<std::size_t>(kRoundSize - remainingCount_)];
  --remainingCount_;
  const ChristmasBlessing blessing =
      ChristmasBlessing::catalog()[static_cast<std::size_t>(position)];
  lastDeliveredID_ = blessing.id;
  return blessing;
}

}  // namespace mistvale
