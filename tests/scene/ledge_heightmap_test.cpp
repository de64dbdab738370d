/*
 * Exercises a snow ledge stored as a row of equal-width buckets, each with a height and an exposed
 * flag, by calling one operation at a time and comparing the outcome with hand-worked numbers.
 * Most tests build a ledge through the helpers below, deposit, relax, carve, shed, shake or
 * reshape it, then read the heights back. Operations that throw snow off also write particle specs
 * into a vector owned by the test, so position, velocity and size can be checked too. Y grows
 * downward: the ledge sits at y = 100 and a pile of height h has its surface at 100 − h.
 */
#include "core/scene/ledge_heightmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace mistvale {
namespace {

const LedgeID kWindow = LedgeID::window(42);

// A fully exposed ledge from minX = 0 at y = 100 with `count` buckets of 4 points.
LedgeHeightmap exposedLedge(int count, float y = 100) {
  return LedgeHeightmap(kWindow, 0, 4.0f * static_cast<float>(count), y, 4, std::nullopt);
}

// Writes the heights straight into the ledge, so a test starts from an exact profile without going
// through deposit and its spreading or depth cap. An empty `exposed` keeps the fully exposed mask;
// otherwise it needs one entry per height.
LedgeHeightmap ledgeWithHeights(std::vector<float> heights, std::vector<bool> exposed = {}) {
  // The bucket count has to be read here, before the vector is moved from on the next line.
  LedgeHeightmap ledge = exposedLedge(static_cast<int>(heights.size()));
  ledge.heights = std::move(heights);
  if (!exposed.empty()) ledge.exposedMask = std::move(exposed);
  return ledge;
}

LedgeGeometry geometry(float minX, float maxX, float y, std::vector<ExposedInterval> intervals) {
  return {kWindow, minX, maxX, y, std::move(intervals)};
}

TEST(LedgeHeightmap, BucketCountCoversTheWidth) {
  struct Case {
    const char* name;
    float minX, maxX, bucketWidth;
    int count;
    float storedMaxX, storedBucketWidth;
  };
  // The count is the width divided by the bucket width, rounded up: 10 ÷ 4 = 2.5 gives 3. Reversed
  // ends collapse to zero width at minX, and zero width still yields one bucket. A bucket width
  // below 1, or NaN, is stored as 1.
  const Case cases[] = {
      {"ten points", 0, 10, 4, 3, 10, 4},
      {"exact multiple", 0, 12, 4, 3, 12, 4},
      {"reversed ends", 50, 20, 4, 1, 50, 4},
      {"zero width", 7, 7, 4, 1, 7, 4},
      {"bucket width below one", 0, 3, 0.25f, 3, 3, 1},
      {"NaN bucket width", 0, 3, NAN, 3, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LedgeHeightmap ledge(kWindow, c.minX, c.maxX, 10, c.bucketWidth, std::nullopt);
    EXPECT_EQ(ledge.bucketCount(), c.count);
    EXPECT_EQ(ledge.exposedMask.size(), ledge.heights.size());
    EXPECT_EQ(ledge.maxX, c.storedMaxX);
    EXPECT_EQ(ledge.bucketWidth, c.storedBucketWidth);
    EXPECT_EQ(ledge.totalSnow(), 0);
    for (int i = 0; i < ledge.bucketCount(); ++i)
      EXPECT_TRUE(ledge.isExposed(i));
  }
}

TEST(LedgeHeightmap, BucketCountStaysInRangeForValuesOutOfContract) {
  // Converting an infinite or NaN quotient to int is undefined in C++, so the count has to be
  // limited to 1…kMaxBucketCount first.
  EXPECT_EQ(LedgeHeightmap::bucketCountFor(0, INFINITY, 4), LedgeHeightmap::kMaxBucketCount);
  EXPECT_EQ(LedgeHeightmap::bucketCountFor(NAN, 10, 4), 1);
  EXPECT_EQ(LedgeHeightmap::bucketCountFor(0, 1.0e30f, 4), LedgeHeightmap::kMaxBucketCount);
  EXPECT_FALSE(LedgeHeightmap::isUsableGeometry(0, NAN, 0, 4));
  EXPECT_FALSE(LedgeHeightmap::isUsableGeometry(-INFINITY, 10, 0, 4));
  EXPECT_FALSE(LedgeHeightmap::isUsableGeometry(0, 10, NAN, 4));
  EXPECT_FALSE(LedgeHeightmap::isUsableGeometry(0, 10, 2.0e6f, 4));
  // This width asks for 65537 buckets of 4 points. bucketCountFor would clamp an excessive count,
  // whereas the geometry check refuses it.
  EXPECT_FALSE(LedgeHeightmap::isUsableGeometry(0, 4.0f * 65537, 0, 4));
  EXPECT_TRUE(LedgeHeightmap::isUsableGeometry(-500, 3000, 900, 4));
  // Reversed ends pass the check because the constructor turns them into a single bucket.
  EXPECT_TRUE(LedgeHeightmap::isUsableGeometry(300, 100, 0, 4));
}

TEST(LedgeHeightmap, ExposedMaskTestsBucketCentresInclusively) {
  // Centres at 2, 6, 10, 14, 18.
  const std::vector<ExposedInterval> intervals{{2, 6}, {13, 14}};
  const LedgeHeightmap ledge(kWindow, 0, 20, 0, 4, intervals);
  // Centres 2 and 6 lie exactly on the ends of the first interval and count as exposed; 14 does so
  // for the second. 10 and 18 fall in neither.
  const std::vector<bool> expected{true, true, false, true, false};
  EXPECT_EQ(ledge.exposedMask, expected);

  // An empty interval list means nothing is exposed, the opposite of nullopt, which exposes every
  // bucket. Indices outside the row report false.
  const LedgeHeightmap covered(kWindow, 0, 20, 0, 4, std::vector<ExposedInterval>{});
  EXPECT_EQ(covered.exposedMask, std::vector<bool>(5, false));
  EXPECT_FALSE(covered.isExposed(-1));
  EXPECT_FALSE(ledge.isExposed(5));
}

TEST(LedgeHeightmap, BucketIndexOnlyWithinTheEnds) {
  const LedgeHeightmap ledge(kWindow, 10, 20, 0, 4, std::nullopt);  // 3 buckets
  struct Case {
    float x;
    std::optional<int> index;
  };
  // Three buckets of 4 would nominally reach 22, but the ledge ends at 20, so 20 maps to bucket 2
  // and 20.01 to none. The upper end is inclusive: (20 − 10) ÷ 4 = 2.5, truncated to 2.
  const Case cases[] = {
      {9.99f, std::nullopt}, {10, 0}, {13.9f, 0}, {14, 1}, {19, 2}, {20, 2}, {20.01f, std::nullopt},
      {NAN, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(ledge.bucketIndex(c.x), c.index);
  }
  EXPECT_FLOAT_EQ(ledge.bucketCenterX(2), 20);
}

TEST(LedgeHeightmap, DepositSpreadsQuarterHalfQuarter) {
  LedgeHeightmap ledge = exposedLedge(5);
  EXPECT_TRUE(ledge.deposit(10, 2, 30));
  // These fractions are exact in binary, so the vectors can be compared with ==. The results with
  // factors such as 0.35 need a tolerance.
  EXPECT_EQ(ledge.heights, (std::vector<float>{0, 0.5f, 1, 0.5f, 0}));
  // At the left end only the bucket itself and its right neighbour take snow.
  EXPECT_TRUE(ledge.deposit(1, 2, 30));
  // Bucket 0 gains 1 and bucket 1 goes from 0.5 to 1. The quarter meant for the missing left
  // neighbour is lost, so only 1.5 of the 2 points land.
  EXPECT_EQ(ledge.heights, (std::vector<float>{1, 1, 1, 0.5f, 0}));
}

TEST(LedgeHeightmap, DepositSkipsCoveredTargetsAndCapsAtMaxDepth) {
  LedgeHeightmap ledge = ledgeWithHeights({0, 0, 0}, {false, true, true});
  // Bucket 1 would get 2 and is capped at 1.5, bucket 2 gets 1, and the quarter for covered bucket
  // 0 is dropped.
  EXPECT_TRUE(ledge.deposit(6, 4, 1.5f));
  EXPECT_EQ(ledge.heights, (std::vector<float>{0, 1.5f, 1}));
  // Bucket 1 is already full, but bucket 2 still rises from 1 to the cap, which is enough for a
  // true result.
  EXPECT_TRUE(ledge.deposit(6, 4, 1.5f));
  EXPECT_FALSE(ledge.deposit(6, 0.5f, 1.5f)) << "nothing rises at the cap";
  EXPECT_EQ(ledge.heights, (std::vector<float>{0, 1.5f, 1.5f}));
  EXPECT_FALSE(ledge.deposit(2, 4, 10)) << "the bucket under x is covered";
  EXPECT_FALSE(ledge.deposit(6, 0, 10));
  EXPECT_FALSE(ledge.deposit(6, 1, 0));
  EXPECT_FALSE(ledge.deposit(6, NAN, 10));
}

TEST(LedgeHeightmap, RelaxLetsSteepSnowSlideRightward) {
  LedgeHeightmap ledge = ledgeWithHeights({0, 20, 0, 0, 0, 0});
  // One pass works left to right in place, so snow moved by one pair feeds the next. Both end
  // buckets start at 0 and rounding only lowers an end, so the total stays 20 here.
  ledge.relax(1, std::nullopt, 1.4f);
  // Worked by hand: the pair (0, 20) moves 0.35 × 18.6 = 6.51 first; each later pair passes
  // 0.35 × (difference − 1.4) along until the difference falls below the slope.
  const std::vector<float> expected{6.51f, 9.2585f, 3.240475f, 0.991025f, 0, 0};
  ASSERT_EQ(ledge.heights.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(ledge.heights[i], expected[i], 1e-4f) << i;
  }
  EXPECT_NEAR(ledge.totalSnow(), 20, 1e-4f);
}

TEST(LedgeHeightmap, RelaxRoundsTheEndsOfEveryRun) {
  LedgeHeightmap ledge = ledgeWithHeights({10, 5, 5});
  ledge.relax(1, std::nullopt, 1.4f);
  // Each end is limited to 0.72 × its neighbour + 0.6, here 0.72 × 5 + 0.6 = 4.2. Rounding comes
  // before sliding: had the pair (10, 5) slid first, 0.35 × 3.6 = 1.26 would have moved and the
  // middle would read 6.26. The snow cut from the ends is not redistributed.
  EXPECT_NEAR(ledge.heights[0], 4.2f, 1e-5f);
  EXPECT_NEAR(ledge.heights[1], 5, 1e-5f);
  EXPECT_NEAR(ledge.heights[2], 4.2f, 1e-5f);
}

TEST(LedgeHeightmap, RelaxClearsCoveredCapsDepthAndNeverCrossesCover) {
  LedgeHeightmap ledge = ledgeWithHeights({20, 9, 0, 40}, {true, false, true, true});
  ledge.relax(3, 30.0f, 1.4f);
  // Covered bucket 1 splits the row into the runs 0…0 and 2…3, and snow is neither moved nor
  // rounded across it.
  EXPECT_EQ(ledge.heights[0], 20) << "a run of one bucket is left alone";
  EXPECT_EQ(ledge.heights[1], 0);
  // Bucket 3 is capped at 30 first; the run 2…3 then rounds its end to 0.72 × 0 + 0.6.
  EXPECT_EQ(ledge.heights[2], 0);
  EXPECT_FLOAT_EQ(ledge.heights[3], 0.6f);

  LedgeHeightmap single = ledgeWithHeights({12});
  single.relax(1, 6.0f, 1.4f);
  // A lone bucket escapes the rounding but not the depth cap.
  EXPECT_EQ(single.heights[0], 6);
}

TEST(LedgeHeightmap, CarveOutOfReachDoesNothing) {
  struct Case {
    const char* name;
    float px, py, radius, strength;
  };
  // The columns span y = 90…100 over x = 0…20. The points below and to the left miss the edge by
  // 5.1 against a radius of 5, so they pin the reach closely.
  const Case cases[] = {
      {"40 points above", 10, 60, 5, 1},      {"below the ledge", 10, 105.1f, 5, 1},
      {"left of the ledge", -5.1f, 95, 5, 1}, {"zero radius", 10, 95, 0, 1},
      {"zero strength", 10, 95, 5, 0},        {"NaN point", NAN, 95, 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LedgeHeightmap ledge = ledgeWithHeights({10, 10, 10, 10, 10});
    std::vector<ShedParticleSpec> out;
    EXPECT_FALSE(ledge.carve(c.px, c.py, c.radius, 0, 0, c.strength, out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(ledge.totalSnow(), 50);
  }
}

TEST(LedgeHeightmap, CarveTakesAThinColumnWhole) {
  LedgeHeightmap ledge = ledgeWithHeights({0.5f});
  std::vector<ShedParticleSpec> out;
  // The point is in the middle of the column, where three quarters of 0.5 would be 0.375. The
  // minimum bite of 0.8 exceeds what is there, so the bucket empties instead of going negative.
  EXPECT_TRUE(ledge.carve(2, 99.75f, 5, 0, 0, 1, out));
  EXPECT_EQ(ledge.heights[0], 0);
  ASSERT_EQ(out.size(), 1u);
  // The particle starts 1.5 above the new surface: 100 − 0 − 1.5 = 98.5. Its size is 2.2 + 0.35 ×
  // the 0.5 taken.
  EXPECT_EQ(out[0], (ShedParticleSpec{0.5f, 98.5f, -30, -35, 2.375f}));
}

TEST(LedgeHeightmap, CarveAtTheRimStillTakesPointEight) {
  LedgeHeightmap ledge = ledgeWithHeights({3});
  std::vector<ShedParticleSpec> out;
  // At 4.9 of 5 points from the centre the falloff leaves almost nothing to take, so the minimum
  // of 0.8 decides: 3 − 0.8 = 2.2.
  ledge.carve(2 + 4.9f, 98.5f, 5, 0, 0, 1, out);
  EXPECT_NEAR(ledge.heights[0], 2.2f, 1e-5f);
  EXPECT_EQ(out.size(), 1u);
}

TEST(LedgeHeightmap, DeepCarveSpraysThreeParticlesWithTheMotion) {
  LedgeHeightmap ledge = ledgeWithHeights({0, 10});
  std::vector<ShedParticleSpec> out;
  // Straight through the middle of bucket 1's column: falloff 1, wanted 7.5 points.
  ledge.carve(6, 95, 5, 100, -40, 1, out);
  EXPECT_NEAR(ledge.heights[1], 2.5f, 1e-5f);
  ASSERT_EQ(out.size(), 3u);
  for (int j = 0; j < 3; ++j) {
    SCOPED_TRACE(j);
    const ShedParticleSpec& s = out[static_cast<std::size_t>(j)];
    EXPECT_FLOAT_EQ(s.x, 6 + static_cast<float>(j - 1) * 1.5f);
    EXPECT_FLOAT_EQ(s.y, 100 - 2.5f - 1.5f);
    // The scatter comes from bucket and particle indices, not from a random source, so exact
    // values can be tested. For j = 0, 31 % 11 = 9 gives (9 − 5) × 6 = 24, plus 0.35 × the
    // horizontal motion of 100, making 59.
    EXPECT_FLOAT_EQ(s.vx, static_cast<float>((31 + 17 * j) % 11 - 5) * 6 + 35);
    // The base of −35 plus a quarter of the vertical motion: −35 + 0.25 × −40.
    EXPECT_FLOAT_EQ(s.vy, -45);
    EXPECT_FLOAT_EQ(s.size, 4.825f);
  }
}

TEST(LedgeHeightmap, CarveWithAnInfiniteRadiusStaysInRange) {
  LedgeHeightmap ledge = ledgeWithHeights({4, 4, 4});
  std::vector<ShedParticleSpec> out;
  EXPECT_TRUE(ledge.carve(6, 98, INFINITY, 0, 0, 1, out));
  // Every column is at the centre of an infinite radius: each loses three quarters.
  EXPECT_EQ(ledge.heights, (std::vector<float>{1, 1, 1}));
  // Each column loses 3 points and sprays two particles, between the one for 0.8 and the three for
  // 7.5.
  EXPECT_EQ(out.size(), 6u);
}

TEST(LedgeHeightmap, ShedParticlesThinsEvenlyAndLeavesHeights) {
  std::vector<float> heights(10, 2.0f);
  heights[1] = 0.3f;  // not a candidate
  const LedgeHeightmap ledge = ledgeWithHeights(heights);
  std::vector<ShedParticleSpec> out;
  // Only emits particles; the ledge is const, so lowering the heights is left to the caller.
  ledge.shedParticles(4, 0.5f, 10, 5, out);
  // Nine candidates, stride 9 ÷ 4 = 2: buckets 0, 3, 5, 7.
  ASSERT_EQ(out.size(), 4u);
  const int buckets[] = {0, 3, 5, 7};
  for (std::size_t k = 0; k < 4; ++k) {
    const int i = buckets[k];
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(out[k].x, ledge.bucketCenterX(i));
    // Half of the 2 points is shed, and the particle starts in the middle of that 1-point layer:
    // 100 − 0.5.
    EXPECT_FLOAT_EQ(out[k].y, 99.5f);
    EXPECT_FLOAT_EQ(out[k].vx, 10 + 4.5f * static_cast<float>((29 * i) % 13 - 6));
    EXPECT_FLOAT_EQ(out[k].vy, 5 + 4.0f * static_cast<float>((13 * i) % 7));
    EXPECT_FLOAT_EQ(out[k].size, 2.5f);
  }
  EXPECT_EQ(ledge.heights, heights);
  out.clear();
  ledge.shedParticles(0, 1, 0, 0, out);
  ledge.shedParticles(5, 0, 0, 0, out);
  EXPECT_TRUE(out.empty());
}

TEST(LedgeHeightmap, ShedAllDropsEverythingStraightDown) {
  LedgeHeightmap ledge = ledgeWithHeights({1, 0.2f, 3});
  std::vector<ShedParticleSpec> out;
  ledge.shedAll(10, out);
  // The 0.2 bucket is cleared as well, though it is too thin to earn a particle.
  EXPECT_EQ(ledge.totalSnow(), 0);
  ASSERT_EQ(out.size(), 2u);
  for (const ShedParticleSpec& s : out) {
    // The scatter matches shedParticles with a base velocity of (0, 20): vertical steps of 4 × 0…6
    // and horizontal ones of 4.5 × −6…6.
    EXPECT_GE(s.vy, 20);
    EXPECT_LE(s.vy, 44);
    EXPECT_GE(s.vx, -27);
    EXPECT_LE(s.vx, 27);
  }
}

TEST(LedgeHeightmap, ShakeThinsDeepBucketsAndSpraysFromEvenOnes) {
  {
    LedgeHeightmap ledge = ledgeWithHeights({4, 4});
    std::vector<ShedParticleSpec> out;
    // The arguments are the particle cap, the direction and the strength; zero strength leaves
    // everything in place.
    ledge.shake(10, 1, 0, out);
    EXPECT_EQ(ledge.totalSnow(), 8);
    EXPECT_TRUE(out.empty());
  }
  LedgeHeightmap ledge = ledgeWithHeights({10, 10, 1.2f, 10, 10});
  std::vector<ShedParticleSpec> out;
  ledge.shake(1, -1, 3, out);
  // All deep buckets lose 55 percent although just one particle is allowed: the cap limits the
  // spray, not the loss of snow. The 1.2 bucket is too shallow to be thinned.
  for (int i : {0, 1, 3, 4})
    EXPECT_NEAR(ledge.heights[static_cast<std::size_t>(i)], 4.5f, 1e-5f);
  EXPECT_EQ(ledge.heights[2], 1.2f);
  ASSERT_EQ(out.size(), 1u) << "capped at maxCount";
  EXPECT_EQ(out[0], (ShedParticleSpec{2, 100 - 4.5f - 1.5f, -540, -45, 2.4f + 0.4f * 5.5f}));

  LedgeHeightmap mild = ledgeWithHeights({2, 2, 2});
  out.clear();
  mild.shake(10, 1, 1, out);
  // Strength 1 takes a quarter where strength 3 took 55 percent, so the loss does not grow in
  // proportion.
  EXPECT_NEAR(mild.heights[1], 1.5f, 1e-6f);
  ASSERT_EQ(out.size(), 2u) << "buckets 0 and 2";
  EXPECT_FLOAT_EQ(out[1].vx, 1 * 1 * (180 + 40));
  EXPECT_FLOAT_EQ(out[1].vy, -45 - 20);
  EXPECT_FLOAT_EQ(out[1].size, 2.6f);
}

TEST(LedgeHeightmap, ReshapeAfterALargeMoveLosesTheWholePile) {
  LedgeHeightmap ledge = ledgeWithHeights(std::vector<float>(25, 3));
  std::vector<ShedParticleSpec> out;
  ledge.reshape(geometry(17, 117, 100, {{17, 117}}), 140, out);
  EXPECT_EQ(out.size(), 25u);
  EXPECT_EQ(ledge.totalSnow(), 0);
  EXPECT_EQ(ledge.minX, 17);
  for (const ShedParticleSpec& s : out)
    EXPECT_GE(s.vx, 2.5f * 17 - 27);
}

TEST(LedgeHeightmap, ReshapeAfterASmallMoveKeepsTheRestShifted) {
  std::vector<float> heights(25, 0);
  heights[4] = 4;
  LedgeHeightmap ledge = ledgeWithHeights(heights);
  std::vector<ShedParticleSpec> out;
  // A 9-point move sheds half of each pile, and the remainder travels with the ledge: bucket 4
  // keeps its index while its centre goes from 18 to 27.
  ledge.reshape(geometry(9, 109, 100, {{9, 109}}), 140, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_FLOAT_EQ(out[0].y, 100 - 0.5f * 4 * 0.5f);
  EXPECT_NEAR(ledge.heights[4], 2, 1e-5f) << "half of the pile stays at its index";
  EXPECT_EQ(ledge.bucketCount(), 25);
}

TEST(LedgeHeightmap, ReshapeToANarrowerLedgeShedsTheCutEnd) {
  LedgeHeightmap ledge = ledgeWithHeights(std::vector<float>(25, 2));
  std::vector<ShedParticleSpec> out;
  ledge.reshape(geometry(0, 60, 100, {{0, 60}}), 140, out);
  EXPECT_EQ(ledge.bucketCount(), 15);
  EXPECT_EQ(ledge.totalSnow(), 30);
  ASSERT_EQ(out.size(), 10u);
  for (std::size_t k = 0; k < out.size(); ++k) {
    // Buckets 15…24 no longer exist, so their particles start at the old centres, 62 to 98.
    EXPECT_FLOAT_EQ(out[k].x, 4.0f * static_cast<float>(15 + k) + 2);
    EXPECT_FLOAT_EQ(out[k].vy, 25);
    EXPECT_FLOAT_EQ(out[k].size, 2.5f);
  }
}

TEST(LedgeHeightmap, ReshapeSlidesSnowOffNewlyCoveredBuckets) {
  LedgeHeightmap ledge = ledgeWithHeights({2, 2, 2, 0.05f});
  std::vector<ShedParticleSpec> out;
  // Only the centre at 2 lies within 0…5, so buckets 1 to 3 become covered and are cleared. Bucket
  // 1 uses up the budget of one, and bucket 2 loses its snow without a particle.
  ledge.reshape(geometry(0, 16, 100, {{0, 5}}), 1, out);
  EXPECT_EQ(ledge.heights, (std::vector<float>{2, 0, 0, 0}));
  ASSERT_EQ(out.size(), 1u) << "the budget allows one particle";
  EXPECT_EQ(out[0], (ShedParticleSpec{6, 99, 5.0f * (19 % 9 - 4), 22, 2.5f}));
}

TEST(LedgeHeightmap, ReshapeInPlaceKeepsThinSnow) {
  LedgeHeightmap ledge = ledgeWithHeights({0.05f, 1});
  std::vector<ShedParticleSpec> out;
  // A shift of half a point or less, with the bucket count and exposure unchanged, leaves the
  // heights untouched, even the 0.05 one.
  ledge.reshape(geometry(0.4f, 8, 100.5f, {{0, 8}}), 10, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(ledge.heights, (std::vector<float>{0.05f, 1}));
  ledge.reshape(geometry(1, 8, 100.5f, {{0, 8}}), 10, out);
  EXPECT_EQ(ledge.heights, (std::vector<float>{0, 1})) << "a rebuild drops thin buckets";
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace mistvale
