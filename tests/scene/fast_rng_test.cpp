/*
 * Checks the generator's draws against a second implementation and fixed tables, then checks how
 * display and system seeds are formed by XOR. The reference step yields a state, and multiplying
 * that state by a fixed odd factor gives the output. A draw advances its generator, so the
 * reference has to be stepped once per draw to stay level. Zero seeds get their own checks,
 * because shifts and XOR turn a zero state into zero again.
 */
#include "core/scene/fast_rng.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace mistvale {
namespace {

// The generator written out from its definition, independently of FastRNG.
std::uint64_t referenceStep(std::uint64_t x) {
  x = x ^ (x >> 12);
  // The order of the shifts matters, since each one works on the result of the line before. Bits
  // pushed past bit 63 are lost here.
  x = x ^ (x << 25);
  x = x ^ (x >> 27);
  return x;
}

struct SequenceCase {
  const char* name;
  std::uint64_t seed;
  std::uint64_t states[3];
  std::uint64_t outputs[3];
  std::uint32_t top24[3];
};

// Worked out by hand (and cross-checked with an arbitrary-precision calculator): from state 1
// the first step gives 1 ^ (1 << 25) = 0x2000001, since the shifts right drop everything.
constexpr SequenceCase kSequences[] = {
    {"one",
     1,
     {0x2000001ULL, 0x4004000802801ULL, 0xd004003202803ULL},
     {0x47e4ce4b896cdd1dULL, 0xabcfa6a8e079651dULL, 0xb9d10d8feb731f57ULL},
     {4711630, 11259814, 12177677}},
    {"golden ratio fallback",
     0x9E3779B97F4A7C15ULL,
     {0x3f721dffe39b342ULL, 0x5830920757d41153ULL, 0x44da53dec8eb16d8ULL},
     {0xd83b3e29a21487aULL, 0x54c44c79f1fe9d67ULL, 0xa845f342007a0e78ULL},
     {885683, 5555276, 11027955}},
};

TEST(FastRNG, FollowsTheXorshiftStarSequence) {
  for (const auto& c : kSequences) {
    SCOPED_TRACE(c.name);
    FastRNG rng(c.seed, 7);
    // nextFloat advances the state too, so the floats come from a twin with the same seed. A
    // shared generator would skip every second output.
    FastRNG floats(c.seed, 7);
    std::uint64_t reference = c.seed;
    for (int i = 0; i < 3; ++i) {
      reference = referenceStep(reference);
      EXPECT_EQ(reference, c.states[i]);
      EXPECT_EQ(rng.next(), c.outputs[i]);
      EXPECT_EQ(rng.state, c.states[i]);
      // The float is the top 24 bits of the output over 2^24: 0x47e4ce is 4711630, which gives
      // about 0.2808. A float holds 24-bit integers exactly, so exact comparison works.
      EXPECT_EQ(floats.nextFloat(), static_cast<float>(c.top24[i]) / 16777216.0f);
    }
  }
}

TEST(FastRNG, MatchesTheReferenceOverALongRun) {
  FastRNG rng(0xDEADBEEFULL, 1);
  std::uint64_t reference = 0xDEADBEEFULL;
  for (int i = 0; i < 10000; ++i) {
    reference = referenceStep(reference);
    ASSERT_EQ(rng.next(), reference * 0x2545F4914F6CDD1DULL);
  }
}

TEST(FastRNG, DrawsStayInTheHalfOpenUnitInterval) {
  FastRNG rng(12345, 1);
  float lowest = 1;
  float highest = 0;
  for (int i = 0; i < 100000; ++i) {
    const float u = rng.nextFloat();
    ASSERT_GE(u, 0.0f);
    ASSERT_LT(u, 1.0f);
    lowest = std::min(lowest, u);
    highest = std::max(highest, u);
  }
  // About 100 of the 100000 draws should land below 0.001 and about as many above 0.999, so both
  // ends are really reached.
  EXPECT_LT(lowest, 0.001f);
  EXPECT_GT(highest, 0.999f);
}

TEST(FastRNG, ZeroSeedTakesTheFallback) {
  FastRNG rng(0, 0x1C1C1E55ULL);
  EXPECT_EQ(rng.state, 0x1C1C1E55ULL);
  EXPECT_NE(rng.next(), 0u);
  EXPECT_EQ(FastRNG(5, 9).state, 5u);
}

TEST(SceneSeeds, DisplaySaltSpellsMistvale) {
  const char* text = "MISTVALE";
  std::uint64_t fromText = 0;
  for (int i = 0; i < 8; ++i)
    fromText = (fromText << 8) | static_cast<unsigned char>(text[i]);
  EXPECT_EQ(scene_seeds::kDisplaySalt, fromText);
  // The last letter is 0x45, and 0x45 ^ 1 = 0x44.
  EXPECT_EQ(scene_seeds::forDisplay(1), 0x4D49535456414C44ULL);
  EXPECT_EQ(scene_seeds::forDisplay(0), fromText);
}

struct SystemSeedCase {
  const char* name;
  std::uint64_t constant;
  std::uint64_t expectedForDisplayOne;
};

// The constants fill only the low 32 bits, so the high half 0x4D495354 survives: 0x56414C44 ^
// 0x1C1C1E55 = 0x4A5D5211.
constexpr SystemSeedCase kSystemSeeds[] = {
    {"icicles", 0x1C1C1E55ULL, 0x4D4953544A5D5211ULL},
    {"play mode", 0x5A0B4A11ULL, 0x4D4953540C4A0655ULL},
    {"snowcat", 0x5A0BCA70ULL, 0x4D4953540C4A8634ULL},
    {"santa sleigh", 0x5A1A7A51ULL, 0x4D4953540C5B3615ULL},
    {"christmas tree", 0xC41571A5ULL, 0x4D49535492543DE1ULL},
};

TEST(SceneSeeds, EverySystemXorsItsOwnConstant) {
  const std::uint64_t simulation = scene_seeds::forDisplay(1);
  for (const auto& c : kSystemSeeds) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scene_seeds::forSystem(simulation, c.constant), c.expectedForDisplayOne);
    // A simulation seed equal to the constant would give 0: the constant takes its place.
    EXPECT_EQ(scene_seeds::forSystem(c.constant, c.constant), c.constant);
  }
}

}  // namespace
}  // namespace mistvale
