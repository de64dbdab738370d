// The overlay shapes and particles drawn with one program per look, run by run, against the
// same records drawn by the one program that chooses the look per fragment: every style,
// every kind and flake layer, in runs long and short, overlapping in an order that shows. And
// the particles drawn as point sprites against the same particles drawn as quads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/render/gl_image_quad.h"
#include "core/render/snow_shaders.h"
#include "render/gl_test_support.h"

namespace mistvale {
namespace {

using testing::freshDirectory;
using testing::GLTest;
using testing::makeRig;
using testing::makeTarget;
using testing::optionsWith;
using testing::ScriptedScene;

constexpr int kWidth = 180;
constexpr int kHeight = 120;
// Both programs evaluate the same expressions; only the compiler's folding may differ.
constexpr float kTolerance = 2e-3f;

void appendQuad(std::vector<OverlayVertex>& vertices, Float2 min, Float2 max, Float2 uvMin,
                Float2 uvMax, Float4 color, Float4 params) {
  const OverlayVertex a{min, uvMin, color, params};
  const OverlayVertex b{{max.x, min.y}, {uvMax.x, uvMin.y}, color, params};
  const OverlayVertex c{{min.x, max.y}, {uvMin.x, uvMax.y}, color, params};
  const OverlayVertex d{max, uvMax, color, params};
  vertices.insert(vertices.end(), {a, b, c, b, d, c});
}

// Every style twice: a grid of quads, then a second grid shifted over the first with the
// styles in another order, so that each quad covers part of a quad of another style.
std::vector<OverlayVertex> everyOverlayStyle() {
  std::vector<OverlayVertex> vertices;
  for (int layer = 0; layer < 2; ++layer) {
    for (int style = 0; style < SnowShaders::kOverlayStyleCount; ++style) {
      const int cell = layer == 0 ? style : (style * 4) % SnowShaders::kOverlayStyleCount;
      const Float2 min{4.0f + 58.0f * static_cast<float>(cell % 3) + 14.0f * layer,
                       4.0f + 38.0f * static_cast<float>(cell / 3) + 9.0f * layer};
      const Float2 max = min + Float2{50, 32};
      const bool unitRange = style == 3 || style == 5 || style == 8;
      const Float4 color{0.9f - 0.08f * style, 0.5f + 0.05f * style, 0.3f + 0.07f * layer, 0.85f};
      appendQuad(vertices, min, max, unitRange ? Float2{0, 0} : Float2{-1, -1}, Float2{1, 1}, color,
                 {static_cast<float>(style), 0.8f, 0.7f, 0.2f});
    }
  }
  // A triangle whose corners name two styles: the style varies across it.
  vertices.push_back({{60, 60}, {0, 0}, {1, 1, 1, 0.8f}, {1, 0.5f, 0.5f, 0.3f}});
  vertices.push_back({{120, 60}, {0.5f, 0}, {1, 1, 1, 0.8f}, {4, 0.5f, 0.5f, 0.3f}});
  vertices.push_back({{60, 110}, {0, 0.5f}, {1, 1, 1, 0.8f}, {4, 0.5f, 0.5f, 0.3f}});
  return vertices;
}

// A particle's kind and flake layer.
struct Look {
  float kind;
  float layer;
};

// Runs of one look longer and shorter than the renderer merges (each flake layer on its own
// and the three mixed), interleaved single particles of every kind, overlapping one another.
std::vector<ParticleInstance> everyParticleLook() {
  std::vector<Look> looks;
  for (int layer = 0; layer < SnowShaders::kFlakeLayerCount; ++layer) {
    for (int i = 0; i < 70; ++i)
      looks.push_back({0, static_cast<float>(layer)});
  }
  for (int i = 0; i < 80; ++i)
    looks.push_back({0, static_cast<float>(i % 3)});
  for (int kind = 0; kind < SnowShaders::kParticleKindCount; ++kind) {
    looks.push_back({static_cast<float>(kind), 2});
    looks.push_back({0, 1});
  }
  for (int i = 0; i < 70; ++i)
    looks.push_back({7, static_cast<float>(i % 3)});
  for (int i = 0; i < 3; ++i)
    looks.push_back({1, 0});
  for (int kind = SnowShaders::kParticleKindCount - 1; kind >= 0; --kind) {
    for (int i = 0; i < (kind % 3 == 0 ? 66 : 9); ++i)
      looks.push_back({static_cast<float>(kind), 2});
  }
  std::vector<ParticleInstance> particles;
  for (std::size_t i = 0; i < looks.size(); ++i) {
    const float f = static_cast<float>(i);
    const Float2 position{std::fmod(17.0f * f + 9.0f, static_cast<float>(kWidth)),
                          std::fmod(11.0f * f + 5.0f, static_cast<float>(kHeight))};
    const float layer = looks[i].layer;
    const float stretch = i % 5 == 0 ? 0.4f : 0;
    particles.push_back({position,
                         {6.0f + static_cast<float>(i % 4) * 2.5f, 0.37f * f},
                         {0.95f, 0.9f - 0.1f * layer, 1.0f, 0.9f},
                         {looks[i].kind, layer, 0.3f, stretch}});
  }
  return particles;
}

// The worst difference of two pictures of the same size, where it is, and how many pixels of
// the second are drawn.
struct Comparison {
  float worst = 0;
  int worstIndex = 0;
  int covered = 0;
};

Comparison compare(const std::vector<Float4>& a, const std::vector<Float4>& b) {
  Comparison result;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    const float difference = std::max({std::abs(a[i].x - b[i].x), std::abs(a[i].y - b[i].y),
                                       std::abs(a[i].z - b[i].z), std::abs(a[i].w - b[i].w)});
    if (difference > result.worst) {
      result.worst = difference;
      result.worstIndex = static_cast<int>(i);
    }
    if (b[i].w > 0.05f) ++result.covered;
  }
  return result;
}

std::string where(int index) {
  return "at (" + std::to_string(index % kWidth) + ", " + std::to_string(index / kWidth) + ")";
}

class LookProgramsTest : public GLTest {
protected:
  // The scene drawn twice (the second frame from another buffer slot with the scene time
  // advanced) into a kWidth × kHeight target; the scene is `points` points across.
  std::vector<Float4> draw(GLSnowRendererOptions options, const std::vector<OverlayVertex>& overlay,
                           const std::vector<ParticleInstance>& particles,
                           Float2 points = {kWidth, kHeight}, int* drawnAsPoints = nullptr) {
    auto rig = makeRig(std::move(options));
    EXPECT_NE(rig->renderer, nullptr);
    if (rig->renderer == nullptr) return {};
    rig->scene->size = points;
    rig->scene->overlay = overlay;
    rig->scene->particles = particles;
    rig->scene->frost.wipes[0] = {90, 60, 40, 0.8f};
    OffscreenFramebuffer target = makeTarget(kWidth, kHeight);
    std::vector<Float4> pixels;
    for (int frame = 0; frame < 2; ++frame) {
      rig->clock.advance(0.25);
      EXPECT_EQ(rig->draw(target), ScreenFrameLoop::FrameOutcome::drawn);
    }
    if (drawnAsPoints != nullptr) *drawnAsPoints = rig->renderer->lastFrameParticlePoints();
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x)
        pixels.push_back(target.readPixel(x, y));
    }
    return pixels;
  }

  static GLSnowRendererOptions options(bool programPerLook, bool particlesAsPoints) {
    GLSnowRendererOptions result = optionsWith(std::nullopt);
    result.programPerLook = programPerLook;
    result.particlesAsPoints = particlesAsPoints;
    return result;
  }
};

TEST_F(LookProgramsTest, ProgramPerLookDrawsTheSamePixelsAsTheAnyLookProgram) {
  const std::vector<OverlayVertex> overlay = everyOverlayStyle();
  const std::vector<ParticleInstance> particles = everyParticleLook();
  // Both particle shapes: the looks' own programs are made for the one in use.
  for (const bool points : {true, false}) {
    SCOPED_TRACE(points ? "points" : "quads");
    const std::vector<Float4> perLook = draw(options(true, points), overlay, particles);
    const std::vector<Float4> anyLook = draw(options(false, points), overlay, particles);
    ASSERT_EQ(perLook.size(), anyLook.size());
    ASSERT_EQ(perLook.size(), static_cast<std::size_t>(kWidth * kHeight));
    const Comparison c = compare(perLook, anyLook);
    EXPECT_LE(c.worst, kTolerance) << where(c.worstIndex);
    // The comparison means something only over a picture: most of the target is drawn.
    EXPECT_GT(c.covered, kWidth * kHeight / 2);
  }
}

// Particles of every look, turned and stretched, centred on and beyond the target's edges,
// one too large for a point, at one and two pixels per point.
std::vector<ParticleInstance> particlesForShapes(float pointsAcross, float pointsDown) {
  std::vector<ParticleInstance> particles = everyParticleLook();
  for (ParticleInstance& p : particles) {
    p.position = {p.position.x * pointsAcross / kWidth, p.position.y * pointsDown / kHeight};
  }
  const Float2 edges[] = {{-3, 10}, {pointsAcross + 4, 20},
                          {30, -5}, {40, pointsDown + 2},
                          {-6, -6}, {pointsAcross + 1, pointsDown + 1}};
  for (int i = 0; i < 6; ++i) {
    for (int kind = 0; kind < SnowShaders::kParticleKindCount; ++kind) {
      const Float2 at = edges[i] + Float2{3.0f * static_cast<float>(kind), 0};
      particles.push_back({at,
                           {9.0f, 0.6f * static_cast<float>(kind + i)},
                           {0.8f, 0.9f, 1.0f, 0.9f},
                           {static_cast<float>(kind), 2, 0.3f, kind == 0 ? 0.6f : 0.2f}});
    }
  }
  // Wider than any point the renderer draws.
  particles.push_back(
      {{pointsAcross / 2, pointsDown / 2}, {200, 0.3f}, {1, 1, 1, 0.5f}, {3, 2, 0.3f, 0}});
  return particles;
}

TEST_F(LookProgramsTest, PointsDrawTheSamePixelsAsQuads) {
  const struct {
    const char* name;
    Float2 points;
  } scales[] = {{"one pixel per point", {kWidth, kHeight}},
                {"two pixels per point", {kWidth / 2, kHeight / 2}}};
  for (const auto& scale : scales) {
    SCOPED_TRACE(scale.name);
    const std::vector<ParticleInstance> particles =
        particlesForShapes(scale.points.x, scale.points.y);
    int drawnAsPoints = 0;
    const std::vector<Float4> points =
        draw(options(true, true), {}, particles, scale.points, &drawnAsPoints);
    const std::vector<Float4> quads = draw(options(true, false), {}, particles, scale.points);
    ASSERT_EQ(points.size(), quads.size());
    // All but the largest particle were points.
    EXPECT_EQ(drawnAsPoints, static_cast<int>(particles.size()) - 1);
    const Comparison c = compare(points, quads);
    EXPECT_LE(c.worst, kTolerance) << where(c.worstIndex);
    EXPECT_GT(c.covered, kWidth * kHeight / 2);
  }
}

// A software rasterizer builds a program's machine code for a framebuffer the first time a
// draw uses it, which stalled the frame that first showed a look for 0.1 to 0.2 s. Every
// program is readied for a framebuffer before the first frame into it, and no frame compiles
// or links a program: checked by counting, never by the clock.
TEST_F(LookProgramsTest, EveryProgramIsReadiedBeforeTheFirstFrameAndNoFrameBuildsOne) {
  const std::filesystem::path folder = freshDirectory("readied_programs");
  // A sprite whose sides are no power of two, and one whose sides are.
  testing::writeSolidPng(folder / "snowman.png", 5, 3, {40, 80, 120, 200});
  testing::writeSolidPng(folder / "santa_sleigh.png", 4, 4, {10, 20, 30, 255});
  const struct {
    const char* name;
    bool programPerLook;
    bool particlesAsPoints;
  } cases[] = {{"a program per look, points", true, true},
               {"a program per look, quads", true, false},
               {"one program, points", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GLSnowRendererOptions made = options(c.programPerLook, c.particlesAsPoints);
    made.spriteDirectory = folder;
    // The renderer is made with a framebuffer bound, as an overlay's is.
    OffscreenFramebuffer first = makeTarget(kWidth, kHeight);
    ASSERT_TRUE(first.beginFrame());
    auto rig = makeRig(std::move(made));
    ASSERT_NE(rig->renderer, nullptr);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(rig->renderer->preparedTargetCount(), 1);
    const int compiled = glShaderCompileCount();
    const int linked = glProgramLinkCount();

    ScriptedScene& scene = *rig->scene;
    scene.overlay = everyOverlayStyle();
    scene.particles = particlesForShapes(kWidth, kHeight);
    for (const ParticleInstance& particle : everyParticleLook())
      scene.particles.push_back(particle);
    scene.drift = {{{0, 0}, {1, 0.5f}, {1, 1, 1, 1}},
                   {{kWidth, 0}, {1, 0.5f}, {1, 1, 1, 1}},
                   {{0, 40}, {1, 0.5f}, {1, 1, 1, 1}}};
    SpriteDrawCommand sprite;
    sprite.pivot = {40, 40};
    sprite.size = {20, 20};
    sprite.kind = MistvaleSpriteKind::snowman;
    scene.sprites.push_back(sprite);
    sprite.kind = MistvaleSpriteKind::santaSleigh;
    scene.sprites.push_back(sprite);
    scene.frost.wipes[0] = {90, 60, 40, 0.8f};

    // The looks come and go over the frames, in a second framebuffer too, and the scene is
    // scaled unevenly for a while, which turns every particle into a quad.
    OffscreenFramebuffer second = makeTarget(kWidth / 2, kHeight);
    for (int frame = 0; frame < 24; ++frame) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      scene.size = frame % 6 == 5 ? Float2{kWidth, kHeight / 2} : Float2{kWidth, kHeight};
      scene.accumulation = frame % 2 == 0;
      rig->clock.advance(0.05);
      // The slot's fence has passed once the GPU is done.
      glFinish();
      ASSERT_EQ(rig->draw(frame < 12 ? first : second), ScreenFrameLoop::FrameOutcome::drawn);
      EXPECT_EQ(rig->renderer->lastFrameUnpreparedDraws(), 0);
      EXPECT_GT(rig->renderer->lastFrameDrawCalls(), 0);
      // The second framebuffer was readied by the first frame into it, before its draws.
      EXPECT_EQ(rig->renderer->preparedTargetCount(), frame < 12 ? 1 : 2);
    }
    EXPECT_EQ(glShaderCompileCount(), compiled);
    EXPECT_EQ(glProgramLinkCount(), linked);
    // Both sprites were drawn from their images.
    EXPECT_EQ(rig->renderer->spriteAtlas().attemptedKinds(),
              (SpriteKindSet{MistvaleSpriteKind::snowman, MistvaleSpriteKind::santaSleigh}));
    EXPECT_EQ(rig->renderer->availableSpriteKinds(),
              (SpriteKindSet{MistvaleSpriteKind::snowman, MistvaleSpriteKind::santaSleigh}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// Readying draws nothing: a framebuffer holding a picture holds the same picture after the
// renderer and the heads-up picture quad readied it.
TEST_F(LookProgramsTest, ReadyingAFramebufferLeavesEveryPixelAsItWas) {
  const std::filesystem::path folder = freshDirectory("readied_pixels");
  testing::writeSolidPng(folder / "snowman.png", 3, 3, {255, 255, 255, 255});
  OffscreenFramebuffer target = makeTarget(kWidth, kHeight);
  // A picture: the scene drawn once, by a renderer of its own.
  {
    auto painter = makeRig(options(true, true));
    ASSERT_NE(painter->renderer, nullptr);
    painter->scene->overlay = everyOverlayStyle();
    painter->scene->particles = everyParticleLook();
    painter->scene->size = {kWidth, kHeight};
    ASSERT_EQ(painter->draw(target), ScreenFrameLoop::FrameOutcome::drawn);
  }
  std::vector<Float4> before;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x)
      before.push_back(target.readPixel(x, y));
  }
  ASSERT_TRUE(target.beginFrame());
  GLSnowRendererOptions made = options(true, true);
  made.spriteDirectory = folder;
  auto rig = makeRig(std::move(made));
  ASSERT_NE(rig->renderer, nullptr);
  EXPECT_EQ(rig->renderer->preparedTargetCount(), 1);
  const std::unique_ptr<GlImageQuad> quad = GlImageQuad::create();
  ASSERT_NE(quad, nullptr);
  EXPECT_TRUE(quad->isEmpty());
  glFinish();
  std::vector<Float4> after;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x)
      after.push_back(target.readPixel(x, y));
  }
  ASSERT_EQ(before.size(), after.size());
  int changed = 0;
  int covered = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (!(before[i] == after[i])) ++changed;
    if (after[i].w > 0.05f) ++covered;
  }
  EXPECT_EQ(changed, 0);
  // The picture is there to be spoilt.
  EXPECT_GT(covered, kWidth * kHeight / 4);
}

}  // namespace
}  // namespace mistvale
