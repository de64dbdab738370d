/*
 * Checks the memory layout of the records handed to the shaders, and how a wiped patch of frost
 * loses its strength with age. The layout tests fill fields with distinct numbers, copy the bytes
 * into a float array and look for each number at its index. A reordered field or inserted padding
 * therefore shows up as a wrong number or a size mismatch.
 */
#include "core/scene/frame_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "core/scene/scene_particles.h"

namespace mistvale {
namespace {

TEST(FrameRecords, ParticleInstanceFloatsSitWhereTheShaderReadsThem) {
  ParticleInstance p{{1, 2}, {3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
  float raw[12];
  // Fails the build if padding creeps in: twelve floats take 48 bytes.
  static_assert(sizeof(raw) == sizeof(p));
  std::memcpy(raw, &p, sizeof(p));
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(raw[i], static_cast<float>(i + 1)) << i;
}

TEST(FrameRecords, DriftVertexFloatsSitWhereTheShaderReadsThem) {
  DriftVertex v{{1, 2}, {3, 4}, {5, 6, 7, 8}};
  float raw[8];
  static_assert(sizeof(raw) == sizeof(v));
  std::memcpy(raw, &v, sizeof(v));
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(raw[i], static_cast<float>(i + 1)) << i;
}

TEST(FrameRecords, RenderUniformsZeroTheirPadding) {
  const RenderUniforms u({2560, 1440}, 3.5f);
  float raw[4];
  std::memcpy(raw, &u, sizeof(u));
  EXPECT_EQ(raw[0], 2560.0f);
  EXPECT_EQ(raw[1], 1440.0f);
  EXPECT_EQ(raw[2], 3.5f);
  EXPECT_EQ(raw[3], 0.0f);
}

TEST(FrameRecords, FrostWipeUniformsStartAllZero) {
  const FrostWipeUniforms fresh;
  for (const Float4& w : fresh.wipes)
    EXPECT_EQ(w, (Float4{}));
  EXPECT_EQ(fresh, FrostWipeUniforms::zero);
  FrostWipeUniforms one;
  // Entry 15 starts at float 15 × 4 = 60, so its four values fill places 60 to 63, the end of the
  // array.
  one.wipes[15] = {1, 2, 3, 4};
  float raw[64];
  std::memcpy(raw, &one, sizeof(one));
  EXPECT_EQ(raw[60], 1.0f);
  EXPECT_EQ(raw[63], 4.0f);
  EXPECT_NE(one, FrostWipeUniforms::zero);
}

struct StrengthCase {
  const char* name;
  float age;
  float maxAge;
  float expected;
};

// The strength stays 1 for the first 35 % of the life, 2.275 of 6.5, then falls with the square of
// what is left of the fade. At 67.5 % half of the fade remains, which gives 0.5² = 0.25.
constexpr StrengthCase kStrengthCases[] = {
    {"fresh", 0, 6.5f, 1},
    {"at 20 %", 1.3f, 6.5f, 1},
    {"just before the fade", 2.27f, 6.5f, 1},
    {"half-way through the fade", 0.675f * 6.5f, 6.5f, 0.25f},
    {"at its end", 6.5f, 6.5f, 0},
    {"past its end", 9, 6.5f, 0},
    {"negative age", -1, 6.5f, 1},
    {"tiny life counts as 0.01", 0.00675f, 0, 0.25f},
};

TEST(FrostWipeStamp, StrengthHoldsThenFadesQuadratically) {
  for (const auto& c : kStrengthCases) {
    SCOPED_TRACE(c.name);
    FrostWipeStamp stamp{.x = 0, .y = 0, .radius = 84, .age = c.age, .maxAge = c.maxAge};
    EXPECT_NEAR(stamp.wipeStrength(), c.expected, 1e-5f);
  }
}

TEST(FrostWipeStamp, UndefinedProgressCountsAsFresh) {
  FrostWipeStamp stamp;
  // NaN makes every ordering comparison false, so the result depends on how the limits are
  // applied; it has to come out as full strength.
  stamp.age = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(stamp.wipeStrength(), 1.0f);
}

}  // namespace
}  // namespace mistvale
