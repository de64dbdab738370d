#pragma once

#include <cstdint>

namespace mistvale {

// The scene's small random generator: one 64-bit xorshift state (shifts 12, 25, 27) whose
// output is scrambled by a multiplication, as in xorshift64*. The scene only uses it for
// visual variety, so speed and a fixed sequence per seed matter more than quality. Every
// scene system keeps its own generator and draws from it in a fixed order per object, which
// makes a screen look the same from launch to launch.
struct FastRNG {
  static constexpr std::uint64_t kMultiplier = 0x2545F4914F6CDD1DULL;

  // A state of 0 would never change, so a zero seed takes the caller's fallback instead.
  constexpr FastRNG(std::uint64_t seed, std::uint64_t zeroSeedFallback)
      : state(seed != 0 ? seed : zeroSeedFallback) {}

  // Advances the state and returns the scrambled new state.
  constexpr std::uint64_t next() {
    std::uint64_t x = state;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    state = x;
    return x * kMultiplier;
  }

  // A uniform draw 0 <= u < 1 from the top 24 bits of next(), exact in single precision.
  constexpr float nextFloat() { return static_cast<float>(next() >> 40) * 0x1p-24f; }

  std::uint64_t state;
};

// The seeds of one screen's scene. The simulation's seed is the display number XOR the ASCII
// bytes of "MISTVALE"; each feature system XORs in a constant of its own so that the systems
// of one screen do not draw the same sequence. A seed that comes out as 0 is replaced by the
// same constant, since a zero state would never advance.
namespace scene_seeds {

// "MISTVALE", 'M' in the most significant byte.
inline constexpr std::uint64_t kDisplaySalt = 0x4D49535456414C45ULL;

inline constexpr std::uint64_t kIcicles = 0x1C1C1E55ULL;
inline constexpr std::uint64_t kPlayMode = 0x5A0B4A11ULL;
inline constexpr std::uint64_t kSnowcat = 0x5A0BCA70ULL;
inline constexpr std::uint64_t kSantaSleigh = 0x5A1A7A51ULL;
inline constexpr std::uint64_t kChristmasTree = 0xC41571A5ULL;
// The fallback of the simulation's own generator (the 64-bit golden ratio).
inline constexpr std::uint64_t kSimulationFallback = 0x9E3779B97F4A7C15ULL;

// The seed the renderer gives the simulation of the display with this number.
constexpr std::uint64_t forDisplay(std::uint32_t displayNumber) {
  return static_cast<std::uint64_t>(displayNumber) ^ kDisplaySalt;
}

// A feature system's seed: the simulation seed XOR the system's constant, or the constant
// itself where that would give 0.
constexpr std::uint64_t forSystem(std::uint64_t simulationSeed, std::uint64_t systemConstant) {
  const std::uint64_t seed = simulationSeed ^ systemConstant;
  return seed != 0 ? seed : systemConstant;
}

}  // namespace scene_seeds

}  // namespace mistvale
