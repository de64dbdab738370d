/*
 * Pins the arithmetic, length and clamping helpers of the float vector types. The static
 * assertions run at compile time, so what they use must stay constexpr or the build stops; the
 * tests cover the rest at run time.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/base/vector_types.h"

namespace mistvale {
namespace {

static_assert(Float2{1, 2} + Float2{3, 4} == Float2{4, 6});
static_assert(2.0f * Float4{1, 2, 3, 4} == Float4{2, 4, 6, 8});
static_assert(dot(Float3{1, 2, 3}, Float3{4, 5, 6}) == 32);
static_assert(lerp(Float2{0, 10}, Float2{10, 20}, 0.5f) == Float2{5, 15});
// A quarter turn from +x towards +y; turning the other way would give {0, -1}.
static_assert(perpendicular(Float2{1, 0}) == Float2{0, 1});

TEST(VectorMath, ArithmeticIsComponentWise) {
  EXPECT_EQ((Float2{3, 5} - Float2{1, 1}), (Float2{2, 4}));
  EXPECT_EQ((-Float3{1, -2, 3}), (Float3{-1, 2, -3}));
  EXPECT_EQ((Float4{1, 2, 3, 4} * Float4{2, 2, 2, 0.5f}), (Float4{2, 4, 6, 2}));
  EXPECT_EQ((Float4{2, 4, 6, 8} / 2), (Float4{1, 2, 3, 4}));
  EXPECT_EQ(withAlpha(Float4{0.1f, 0.2f, 0.3f, 1}.rgb(), 0.5f), (Float4{0.1f, 0.2f, 0.3f, 0.5f}));
}

TEST(VectorMath, LengthsAndDirections) {
  EXPECT_FLOAT_EQ(length(Float2{3, 4}), 5);
  EXPECT_FLOAT_EQ(length(Float3{2, 3, 6}), 7);
  EXPECT_FLOAT_EQ(distance(Float2{1, 1}, Float2{4, 5}), 5);
  EXPECT_EQ(normalizedOrZero(Float2{0, 0}), (Float2{0, 0}));
  const Float2 unit = normalizedOrZero(Float2{0, -8});
  EXPECT_FLOAT_EQ(unit.x, 0);
  EXPECT_FLOAT_EQ(unit.y, -1);
}

TEST(VectorMath, ClampMapsNanToTheLowerBound) {
  struct Case {
    float value;
    float expected;
  };
  // NaN fails ordered comparisons, so the way a clamp is written decides what it yields; here it
  // must be 0.
  const Case cases[] = {{-1, 0}, {0.25f, 0.25f}, {2, 1}, {NAN, 0}, {INFINITY, 1}, {-INFINITY, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(clamp01(c.value), c.expected);
  }
  EXPECT_EQ(clampTo(5, 2, 4), 4);
  // Halfway from 0 to 2, t = 0.5 and t * t * (3 - 2 * t) = 0.5.
  EXPECT_FLOAT_EQ(smoothstep(0, 2, 1), 0.5f);
  EXPECT_EQ(smoothstep(0, 2, 3), 1);
}

}  // namespace
}  // namespace mistvale
