/*
 * Pins down the numbers a seeded WallpaperRandom yields. Seeds are fixed, so each run repeats the
 * same draws and exact comparison works. Known outputs anchor the stream; the other tests cover
 * seed zero, range bounds, step size and seed separation.
 */
#include "core/wallpaper/wallpaper_random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace mistvale {
namespace {

// A power of two, so dividing or multiplying a 20-bit integer by it is exact in a double.
constexpr double kTwoTo20 = 1 << 20;

// The published SplitMix64 reference outputs for seed 1234567; the generator keeps their
// low 20 bits.
constexpr std::uint64_t kReferenceOutputs[] = {6457827717110365317ull, 3203168211198807973ull,
                                               9817491932198370423ull};

TEST(WallpaperRandom, DrawsTheLow20BitsOfTheSplitMix64Stream) {
  WallpaperRandom random(1234567);
  for (const std::uint64_t output : kReferenceOutputs) {
    EXPECT_EQ(random.nextUnit(), static_cast<double>(output & 0xFFFFF) / kTwoTo20);
  }
}

// Plain SplitMix64 adds this constant before each output, which would leave seed 0 one draw
// behind; equal draws require zero to act as the constant itself.
TEST(WallpaperRandom, SeedZeroStartsLikeTheGoldenGamma) {
  WallpaperRandom zero(0);
  WallpaperRandom gamma(0x9E3779B97F4A7C15ull);
  for (int i = 0; i < 64; ++i)
    EXPECT_EQ(zero.nextUnit(), gamma.nextUnit()) << "draw " << i;
}

struct RangeCase {
  const char* name;
  double low;
  double high;
};
constexpr RangeCase kRanges[] = {
    {"unit", 0, 1}, {"jitter", -0.35, 0.35}, {"angle", 0, 6.283185307179586}, {"length", 40, 210}};

TEST(WallpaperRandom, DrawsStayInsideTheirHalfOpenRange) {
  for (const RangeCase& range : kRanges) {
    SCOPED_TRACE(range.name);
    WallpaperRandom random(20261201);
    for (int i = 0; i < 10000; ++i) {
      const double value = random.next(range.low, range.high);
      ASSERT_GE(value, range.low);
      ASSERT_LT(value, range.high);
    }
  }
}

TEST(WallpaperRandom, UnitValuesAreWholeMultiplesOfTwoToTheMinus20) {
  WallpaperRandom random(4401);
  for (int i = 0; i < 1000; ++i) {
    const double scaled = random.nextUnit() * kTwoTo20;
    // A draw with bits finer than 2^-20 would leave a fraction here.
    ASSERT_EQ(scaled, std::floor(scaled));
  }
}

TEST(WallpaperRandom, DifferentSeedsGiveDifferentStreams) {
  WallpaperRandom a(101);
  WallpaperRandom b(202);
  int equal = 0;
  for (int i = 0; i < 32; ++i)
    equal += a.nextUnit() == b.nextUnit() ? 1 : 0;
  // One chance match in 32 draws is tolerated.
  EXPECT_LT(equal, 2);
}

}  // namespace
}  // namespace mistvale
