#pragma once

#include <cstdint>

namespace mistvale {

// The seeded generator behind every painted wallpaper: a SplitMix64 stream whose draws keep 20
// bits, so the same seed gives the same stars, ridges and trees on every run and machine.
// A plain value; each painting loop makes its own.
class WallpaperRandom {
public:
  static constexpr std::uint64_t kGoldenGamma = 0x9E3779B97F4A7C15ull;

  // Seed 0 would start the stream at the generator's fixed point of a zero state, so it is
  // replaced by the gamma itself.
  explicit constexpr WallpaperRandom(std::uint64_t seed)
      : state_(seed == 0 ? kGoldenGamma : seed) {}

  // The next unit value in 0 … 1 − 2^−20: the low 20 bits of the next SplitMix64 output.
  constexpr double nextUnit() {
    state_ += kGoldenGamma;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z & kLowBitsMask) / static_cast<double>(kLowBitsMask + 1);
  }

  // The next value in [low, high).
  constexpr double next(double low, double high) { return low + nextUnit() * (high - low); }

private:
  static constexpr std::uint64_t kLowBitsMask = (1ull << 20) - 1;

  std::uint64_t state_;
};

}  // namespace mistvale
