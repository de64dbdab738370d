#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/scene/christmas_blessing.h"
#include "core/scene/fast_rng.h"

namespace mistvale {

// Deals the blessings in shuffled rounds: each round shows all 32 once, in a new order, and
// the same blessing never comes twice in a row, also across the end of a round. One per Santa
// system; main thread only; deals without allocating.
class ChristmasBlessingDeck {
public:
  static constexpr std::uint64_t kZeroSeedFallback = 0xC41571A5;

  // A zero seed deals as kZeroSeedFallback.
  explicit ChristmasBlessingDeck(std::uint64_t seed);

  // The next blessing; lays a new round when the last one is used up.
  ChristmasBlessing next();

  // How many blessings of the current round are still to be dealt.
  [[nodiscard]] int remainingCount() const { return remainingCount_; }
  [[nodiscard]] std::optional<int> lastDeliveredID() const { return lastDeliveredID_; }

private:
  static constexpr int kRoundSize = 32;

  void layRound();

  // Catalogue positions still to be dealt, next at remainingOrder_[kRoundSize − remaining].
  std::array<int, kRoundSize> remainingOrder_{};
  int remainingCount_ = 0;
  std::optional<int> lastDeliveredID_;
  // The scene generator; the shuffle takes its whole 64-bit output, not the 24-bit fraction
  // the particle draws use.
  FastRNG rng_;
};

}  // namespace mistvale
