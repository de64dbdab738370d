/*
 * Checks how a sprite draw command turns into six vertices, two triangles sharing a diagonal, and
 * that sprite kinds keep their raw numbers, file names and aspect ratios. The geometry tests fill
 * in a command, let appendVertices write into a fixed array, and compare the result with values
 * worked out by hand.
 */
#include "core/scene/sprite_draw_command.h"

#include <gtest/gtest.h>

#include <array>
#include <numbers>
#include <unordered_set>

#include "core/scene/mistvale_sprite_kind.h"

namespace mistvale {
namespace {

void expectNear(Float2 actual, Float2 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f);
  EXPECT_NEAR(actual.y, expected.y, 1e-4f);
}

// Anchor (0.5, 1) puts the pivot at the middle of the bottom edge, so the top-left corner lies at
// x = 100 − 0.5 × 40 = 80 and y = 200 − 1 × 80 = 120.
SpriteDrawCommand standingSprite() {
  SpriteDrawCommand command;
  command.kind = MistvaleSpriteKind::snowman;
  command.pivot = {100, 200};
  command.size = {40, 80};
  command.anchor = {0.5f, 1};
  command.tint = {1, 0.9f, 0.8f, 0.7f};
  command.warmGlow = 0.25f;
  return command;
}

TEST(MistvaleSpriteKind, CasesFilesAndAspectRatios) {
  struct Case {
    MistvaleSpriteKind kind;
    int raw;
    const char* file;
    float aspect;
  };
  const Case cases[] = {{MistvaleSpriteKind::santaSleigh, 0, "santa_sleigh.png", 3.5432527f},
                        {MistvaleSpriteKind::snowcat, 1, "snowcat.png", 2.7234042f},
                        {MistvaleSpriteKind::snowman, 2, "snowman.png", 0.810546875f},
                        {MistvaleSpriteKind::giftBox, 3, "gift_box.png", 0.8203125f}};
  // The table follows the order of allCases, so a new kind fails the size check until it has a row
  // here.
  const auto all = allCases<MistvaleSpriteKind>();
  ASSERT_EQ(all.size(), std::size(cases));
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(cases[i].file);
    EXPECT_EQ(all[i], cases[i].kind);
    EXPECT_EQ(rawValue(cases[i].kind), cases[i].raw);
    EXPECT_EQ(spriteKindFromRawValue(cases[i].raw), cases[i].kind);
    EXPECT_EQ(fileName(cases[i].kind), cases[i].file);
    EXPECT_FLOAT_EQ(aspectRatio(cases[i].kind), cases[i].aspect);
  }
  EXPECT_FALSE(spriteKindFromRawValue(4).has_value());
  EXPECT_FALSE(spriteKindFromRawValue(-1).has_value());
  const std::unordered_set<MistvaleSpriteKind> set(all.begin(), all.end());
  EXPECT_EQ(set.size(), 4u);
}

TEST(SpriteDrawCommand, StandingSpriteSitsOnItsPivot) {
  const SpriteDrawCommand command = standingSprite();
  std::array<SpriteVertex, SpriteDrawCommand::vertexCount> v{};
  command.appendVertices(v);
  // Order: top-left, top-right, bottom-left, top-right, bottom-right, bottom-left.
  expectNear(v[0].position, {80, 120});
  expectNear(v[1].position, {120, 120});
  expectNear(v[2].position, {80, 200});
  expectNear(v[4].position, {120, 200});
  EXPECT_EQ(v[0].uv, (Float2{0, 0}));
  EXPECT_EQ(v[4].uv, (Float2{1, 1}));
  EXPECT_EQ(v[3], v[1]);
  EXPECT_EQ(v[5], v[2]);
  for (const SpriteVertex& vertex : v) {
    EXPECT_EQ(vertex.tint, command.tint);
    EXPECT_EQ(vertex.params, (Float4{0.25f, 0, 0, 0}));
  }
}

TEST(SpriteDrawCommand, FlipSwapsTheTextureRange) {
  SpriteDrawCommand command = standingSprite();
  command.uvRange = {0, 0.314f};
  command.flipX = true;
  std::array<SpriteVertex, SpriteDrawCommand::vertexCount> v{};
  command.appendVertices(v);
  // Only the u coordinates trade places. The corners stay where they were, so the winding of the
  // triangles does not change.
  EXPECT_EQ(v[0].uv, (Float2{0.314f, 0}));
  EXPECT_EQ(v[1].uv, (Float2{0, 0}));
  EXPECT_EQ(v[4].uv, (Float2{0, 1}));
  expectNear(v[0].position, {80, 120});
}

TEST(SpriteDrawCommand, RotationTurnsAboutThePivot) {
  SpriteDrawCommand command;
  command.size = {10, 20};
  command.rotation = std::numbers::pi_v<float> / 2;
  std::array<SpriteVertex, SpriteDrawCommand::vertexCount> v{};
  command.appendVertices(v);
  // The default pivot and anchor leave the top-left corner at the origin. A quarter turn maps (x,
  // y) to (−y, x), which takes the bottom-right corner from (10, 20) to (−20, 10).
  expectNear(v[0].position, {0, 0});
  expectNear(v[4].position, {-20, 10});
}

TEST(SpriteDrawCommand, EqualityComparesEveryField) {
  const SpriteDrawCommand a = standingSprite();
  SpriteDrawCommand b = a;
  EXPECT_EQ(a, b);
  b.flipX = true;
  EXPECT_NE(a, b);
  b = a;
  b.uvRange.y = 0.5f;
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace mistvale
