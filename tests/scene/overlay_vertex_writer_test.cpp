/*
 * Checks the exact vertices an OverlayVertexWriter puts into a buffer supplied by the caller, and
 * beside them the style codes, the equality of BurstEmitSpec and the raw strings of
 * WinterSoundEffect. A typical writer test wraps a fixed-size array, appends shapes and then reads
 * the array or written() together with the running count. Quads share one corner order of six
 * vertices, so expectQuad can compare them with just four expected corners. The tests with short
 * buffers or unusable coordinates check that a refused shape leaves the count where it was.
 */
#include "core/scene/overlay_vertex_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/scene/burst_emit_spec.h"
#include "core/scene/overlay_vertex.h"
#include "core/vocabulary/winter_sound_effect.h"

namespace mistvale {
namespace {

constexpr Float4 kWhite{1, 1, 1, 1};
// The leading 0 is the code of OverlayStyle::crisp.
constexpr Float4 kParams{0, 0, 0, 0.5f};

// The tolerance is needed for the rotated quads: in single precision the cosine of π/2 is about
// −4e-8, not 0.
void expectNear(Float2 actual, Float2 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-5f);
  EXPECT_NEAR(actual.y, expected.y, 1e-5f);
}

// The corner order of every quad: A, B, C, B, D, C.
constexpr std::array<int, 6> kQuadOrder{0, 1, 2, 1, 3, 2};
// Indexed like the corners A, B, C, D: u grows from A to B, v from A to C.
constexpr std::array<Float2, 4> kCornerUv{{{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}};

// Takes the corners as A, B, C, D. The ASSERT leaves only this helper, which keeps the loop from
// reading past a short span; the calling test goes on.
void expectQuad(std::span<const OverlayVertex> v, const std::array<Float2, 4>& corners) {
  ASSERT_EQ(v.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    // B and C are shared by the two triangles: i = 3 looks up corner 1 (B) again, and i = 4 is the
    // single use of corner 3 (D).
    expectNear(v[i].position, corners[static_cast<std::size_t>(kQuadOrder[i])]);
    EXPECT_EQ(v[i].uv, kCornerUv[static_cast<std::size_t>(kQuadOrder[i])]);
  }
}

TEST(OverlayVertex, StyleCodesMatchTheShader) {
  struct Case {
    OverlayStyle style;
    float code;
  };
  const Case cases[] = {{OverlayStyle::crisp, 0},        {OverlayStyle::glow, 1},
                        {OverlayStyle::icicle, 2},       {OverlayStyle::cornerFrost, 3},
                        {OverlayStyle::smoothCircle, 4}, {OverlayStyle::headlightBeam, 5},
                        {OverlayStyle::filamentBulb, 6}, {OverlayStyle::ornamentGlint, 7},
                        {OverlayStyle::auroraRibbon, 8}};
  for (const Case& c : cases) {
    EXPECT_EQ(styleCode(c.style), c.code);
    // The code travels as the x of params, ahead of the three values of the style, which is why it
    // is a float.
    EXPECT_EQ(overlayParams(c.style, 2, 3, 4), (Float4{c.code, 2, 3, 4}));
  }
}

TEST(OverlayVertexWriter, QuadCornersAndUvFollowTheFixedOrder) {
  std::array<OverlayVertex, 6> buffer{};
  OverlayVertexWriter writer(buffer);
  writer.appendQuad(10, 20, 2, 3, kWhite, kParams);
  EXPECT_EQ(writer.count, 6);
  // The sizes are half extents around the centre: A = (10 − 2, 20 − 3) = (8, 17) and D = (10 + 2,
  // 20 + 3) = (12, 23).
  expectQuad(writer.written(), {{{8, 17}, {12, 17}, {8, 23}, {12, 23}}});
  for (const OverlayVertex& v : buffer) {
    EXPECT_EQ(v.color, kWhite);
    EXPECT_EQ(v.params, kParams);
  }
}

TEST(OverlayVertexWriter, RotatedQuadTurnsClockwiseOnScreen) {
  std::array<OverlayVertex, 6> buffer{};
  OverlayVertexWriter writer(buffer);
  writer.appendRotatedQuad(0, 0, 2, 1, std::numbers::pi_v<float> / 2, kWhite, kParams);
  // A quarter turn maps (x, y) to (−y, x): A (−2, −1) lands at (1, −2).
  expectQuad(writer.written(), {{{1, -2}, {1, 2}, {-1, -2}, {-1, 2}}});
}

TEST(OverlayVertexWriter, OrientedQuadEqualsRotatedQuadOfTheSameDirection) {
  const float angle = 0.7f;
  std::array<OverlayVertex, 12> buffer{};
  OverlayVertexWriter writer(buffer);
  writer.appendRotatedQuad(5, 6, 3, 2, angle, kWhite, kParams);
  // Takes the direction as cosine and sine in place of the angle. Its six vertices follow those of
  // the rotated quad, hence the offset of 6 in the loop.
  writer.appendOrientedQuad(5, 6, 3, 2, std::cos(angle), std::sin(angle), kWhite, kParams);
  ASSERT_EQ(writer.count, 12);
  for (std::size_t i = 0; i < 6; ++i) {
    expectNear(buffer[i + 6].position, buffer[i].position);
    EXPECT_EQ(buffer[i + 6].uv, buffer[i].uv);
  }
}

TEST(OverlayVertexWriter, CornerQuadKeepsEachCornersUvAndColor) {
  std::array<OverlayVertex, 6> buffer{};
  OverlayVertexWriter writer(buffer);
  // The corners differ in position, uv and colour, so swapping two of them or mixing up their
  // attributes shows in the comparison.
  const OverlayCorner a{{0, 0}, {0, 0}, {1, 0, 0, 1}};
  const OverlayCorner b{{4, 0}, {1, 0}, {0, 1, 0, 1}};
  const OverlayCorner c{{0, 4}, {0, 1}, {0, 0, 1, 1}};
  const OverlayCorner d{{4, 4}, {1, 1}, {1, 1, 1, 0}};
  writer.appendCornerQuad(a, b, c, d, kParams);
  const std::array<OverlayCorner, 4> corners{a, b, c, d};
  for (std::size_t i = 0; i < 6; ++i) {
    const OverlayCorner& expected = corners[static_cast<std::size_t>(kQuadOrder[i])];
    EXPECT_EQ(buffer[i], (OverlayVertex{expected.position, expected.uv, expected.color, kParams}));
  }
}

TEST(OverlayVertexWriter, FullBufferRejectsQuadButTakesTriangle) {
  // Eleven is one quad plus five: too few for a second quad of six, enough for a triangle of
  // three.
  std::array<OverlayVertex, 11> buffer{};
  OverlayVertexWriter writer(buffer);
  writer.appendQuad(0, 0, 1, 1, kWhite, kParams);
  ASSERT_EQ(writer.count, writer.capacity - 5);
  writer.appendQuad(0, 0, 1, 1, kWhite, kParams);
  // Each of these shapes is one quad of six vertices, so with five slots left it must be dropped
  // whole instead of cut off.
  writer.appendLine(0, 0, 10, 0, 1, kWhite, 0.3f);
  writer.appendGlow(0, 0, 4, kWhite, 2.5f);
  writer.appendEllipse(0, 0, 2, 3, kWhite, 0.5f, 0.2f, 0);
  writer.appendSoftRect(0, 0, 2, 3, 0, kWhite, 0.1f);
  writer.appendRotatedQuad(0, 0, 2, 3, 0.5f, kWhite, kParams);
  writer.appendOrientedQuad(0, 0, 2, 3, 1, 0, kWhite, kParams);
  EXPECT_EQ(writer.count, 6);
  const OverlayVertex v{{1, 2}, {0, 0}, kWhite, kParams};
  // Three equal vertices have no area but are still written. The count goes from 6 to 9, and the
  // two slots then left refuse the next triangle.
  writer.appendTriangle(v, v, v);
  EXPECT_EQ(writer.count, 9);
  writer.appendTriangle(v, v, v);
  EXPECT_EQ(writer.count, 9);
}

TEST(OverlayVertexWriter, ZeroCapacityWritesNothing) {
  OverlayVertexWriter writer(nullptr, 0);
  writer.appendQuad(0, 0, 1, 1, kWhite, kParams);
  const OverlayVertex v{};
  writer.appendTriangle(v, v, v);
  EXPECT_EQ(writer.count, 0);
  EXPECT_EQ(writer.claim(1), nullptr);
}

TEST(OverlayVertexWriter, NegativeCapacityActsAsEmpty) {
  std::array<OverlayVertex, 6> buffer{};
  // A negative capacity is stored as 0, so the room left never turns negative even though the
  // pointer is valid.
  OverlayVertexWriter writer(buffer.data(), -4);
  writer.appendQuad(0, 0, 1, 1, kWhite, kParams);
  EXPECT_EQ(writer.capacity, 0);
  EXPECT_EQ(writer.count, 0);
}

TEST(OverlayVertexWriter, ClaimReservesExactlyOrNothing) {
  std::array<OverlayVertex, 5> buffer{};
  OverlayVertexWriter writer(buffer);
  // A claim returns the start of the reserved run and advances the count. The refused second claim
  // (3 + 3 > 5) must leave the count at 3, or the claim of 2 would not begin at offset 3.
  EXPECT_EQ(writer.claim(3), buffer.data());
  EXPECT_EQ(writer.claim(3), nullptr);
  EXPECT_EQ(writer.claim(2), buffer.data() + 3);
  EXPECT_EQ(writer.count, 5);
  EXPECT_EQ(writer.claim(-1), nullptr);
}

TEST(OverlayVertexWriter, DegenerateLineIsSkippedEvenWithRoom) {
  std::array<OverlayVertex, 6> buffer{};
  OverlayVertexWriter writer(buffer);
  writer.appendLine(5, 5, 5.006f, 5.006f, 1, kWhite, 0.3f);  // 0.0085 points long
  writer.appendLine(5, 5, 5, 5, 1, kWhite, 0.3f);
  // Comparisons with NaN are false, so a plain "shorter than the limit" check would let this line
  // through. An infinite length passes such a check too, but gives NaN when the direction is
  // divided by it.
  writer.appendLine(5, 5, NAN, 5, 1, kWhite, 0.3f);
  writer.appendLine(5, 5, INFINITY, 5, 1, kWhite, 0.3f);
  EXPECT_EQ(writer.count, 0);
}

TEST(OverlayVertexWriter, LineRunsAlongUAndIsTwiceHalfWidthThick) {
  std::array<OverlayVertex, 6> buffer{};
  OverlayVertexWriter writer(buffer);
  writer.appendLine(0, 0, 10, 0, 2, kWhite, 0.35f);
  // Normal of a segment along +x is (0, 1): A = p0 − (0, 2), C = p0 + (0, 2).
  expectQuad(writer.written(), {{{0, -2}, {10, -2}, {0, 2}, {10, 2}}});
  // The last argument of appendLine ends up in the w of params, behind the crisp code 0.
  EXPECT_EQ(buffer[0].params, (Float4{0, 0, 0, 0.35f}));
}

TEST(OverlayVertexWriter, GlowIsASquareHaloQuad) {
  std::array<OverlayVertex, 6> buffer{};
  OverlayVertexWriter writer(buffer);
  // The 5 is half the side: x runs from 3 − 5 = −2 to 8, y from 4 − 5 = −1 to 9. The last argument
  // becomes the y of params, after the glow code 1.
  writer.appendGlow(3, 4, 5, kWhite, 2.6f);
  expectQuad(writer.written(), {{{-2, -1}, {8, -1}, {-2, 9}, {8, 9}}});
  EXPECT_EQ(buffer[0].params, (Float4{1, 2.6f, 0, 0}));
}

TEST(OverlayVertexWriter, EllipseAndSoftRectRotateOnlyFromOneMilliradian) {
  struct Case {
    const char* name;
    bool ellipse;
    float rotation;
    bool axisAligned;
  };
  const Case cases[] = {{"ellipse 0.0005", true, 0.0005f, true},
                        {"ellipse -0.0009", true, -0.0009f, true},
                        {"ellipse 0.002", true, 0.002f, false},
                        {"rect 0.0005", false, 0.0005f, true},
                        {"rect -0.002", false, -0.002f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<OverlayVertex, 12> buffer{};
    OverlayVertexWriter writer(buffer);
    // For the ellipse the last two arguments arrive swapped, 1.5 in y and 0.3 in z, and the writer
    // adds the 0.08 itself.
    const Float4 params = c.ellipse ? Float4{4, 1.5f, 0.3f, 0.08f} : Float4{0, 0, 0, 0.2f};
    if (c.ellipse) {
      writer.appendEllipse(10, 10, 20, 5, kWhite, c.rotation, 0.3f, 1.5f);
    } else {
      writer.appendSoftRect(10, 10, 20, 5, c.rotation, kWhite, 0.2f);
    }
    // The reference is an unrotated quad of the same box in slots 6 to 11. Below the threshold the
    // match must be exact, while a rotation of 0.002 already shifts the corners by about 0.01 and
    // 0.04 points.
    writer.appendQuad(10, 10, 20, 5, kWhite, params);
    ASSERT_EQ(writer.count, 12);
    for (std::size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(buffer[i].params, params);
      EXPECT_EQ(buffer[i] == buffer[i + 6], c.axisAligned) << "vertex " << i;
    }
  }
}

TEST(BurstEmitSpec, EqualityComparesEveryField) {
  const BurstEmitSpec a{1, 2, 3, 4, 5, 6, 7, 4, {0.1f, 0.2f, 0.3f, 0.4f}};
  BurstEmitSpec b = a;
  EXPECT_EQ(a, b);
  // Only the last component of the nested colour changes, so the comparison has to reach into it.
  b.color.w = 0.5f;
  EXPECT_NE(a, b);
  BurstEmitSpec withNan = a;
  withNan.spin = NAN;
  // NaN is unequal to itself, so a spec that holds one differs even from itself: fields are
  // compared as numbers, not as bytes.
  EXPECT_NE(withNan, withNan);
}

TEST(WinterSoundEffect, RawValuesAreTheCaseNames) {
  struct Case {
    WinterSoundEffect effect;
    const char* raw;
  };
  const Case cases[] = {{WinterSoundEffect::icicleShatter, "icicleShatter"},
                        {WinterSoundEffect::snowballThump, "snowballThump"},
                        {WinterSoundEffect::snowcatPurr, "snowcatPurr"},
                        {WinterSoundEffect::sleighBells, "sleighBells"}};
  const auto all = allCases<WinterSoundEffect>();
  // Stops before cases[i] could run past the table. A new effect fails here until it gets a row,
  // in the order of allCases.
  ASSERT_EQ(all.size(), std::size(cases));
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(cases[i].raw);
    EXPECT_EQ(all[i], cases[i].effect);
    EXPECT_EQ(rawValue(cases[i].effect), cases[i].raw);
    EXPECT_EQ(fromRawValue<WinterSoundEffect>(cases[i].raw), cases[i].effect);
  }
  // The lookup is case-sensitive and answers an unknown name with an empty optional.
  EXPECT_FALSE(fromRawValue<WinterSoundEffect>("SnowcatPurr").has_value());
  EXPECT_FALSE(fromRawValue<WinterSoundEffect>("").has_value());
}

}  // namespace
}  // namespace mistvale
