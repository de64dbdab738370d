// The overlay shapes and particles drawn with one program per style or kind, run by run,
// against the same records drawn by the one program that chooses the look per fragment:
// every style and every kind, in runs long and short, overlapping in an order that shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/render/snow_shaders.h"
#include "render/gl_test_support.h"

namespace mistvale {
namespace {

using testing::GLTest;
using testing::makeRig;
using testing::makeTarget;
using testing::optionsWith;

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

// Runs of one kind longer and shorter than the renderer merges, interleaved single
// particles of every kind, overlapping one another.
std::vector<ParticleInstance> everyParticleKind() {
  std::vector<float> kinds;
  for (int i = 0; i < 80; ++i)
    kinds.push_back(0);
  for (int kind = 0; kind < SnowShaders::kParticleKindCount; ++kind) {
    kinds.push_back(static_cast<float>(kind));
    kinds.push_back(0);
  }
  for (int i = 0; i < 70; ++i)
    kinds.push_back(7);
  for (int i = 0; i < 3; ++i)
    kinds.push_back(1);
  for (int kind = SnowShaders::kParticleKindCount - 1; kind >= 0; --kind) {
    for (int i = 0; i < (kind % 3 == 0 ? 66 : 9); ++i)
      kinds.push_back(static_cast<float>(kind));
  }
  std::vector<ParticleInstance> particles;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const float f = static_cast<float>(i);
    const Float2 position{std::fmod(17.0f * f + 9.0f, static_cast<float>(kWidth)),
                          std::fmod(11.0f * f + 5.0f, static_cast<float>(kHeight))};
    const float layer = static_cast<float>(i % 3);
    const float stretch = i % 5 == 0 ? 0.4f : 0;
    particles.push_back({position,
                         {6.0f + static_cast<float>(i % 4) * 2.5f, 0.37f * f},
                         {0.95f, 0.9f - 0.1f * layer, 1.0f, 0.9f},
                         {kinds[i], layer, 0.3f, stretch}});
  }
  return particles;
}

class LookProgramsTest : public GLTest {
protected:
  std::vector<Float4> draw(bool programPerLook) {
    GLSnowRendererOptions options = optionsWith(std::nullopt);
    options.programPerLook = programPerLook;
    auto rig = makeRig(std::move(options));
    EXPECT_NE(rig->renderer, nullptr);
    if (rig->renderer == nullptr) return {};
    rig->scene->size = {kWidth, kHeight};
    rig->scene->overlay = everyOverlayStyle();
    rig->scene->particles = everyParticleKind();
    rig->scene->frost.wipes[0] = {90, 60, 40, 0.8f};
    OffscreenFramebuffer target = makeTarget(kWidth, kHeight);
    std::vector<Float4> pixels;
    // Two frames: the second runs from another buffer slot with the scene time advanced.
    for (int frame = 0; frame < 2; ++frame) {
      rig->clock.advance(0.25);
      EXPECT_EQ(rig->draw(target), ScreenFrameLoop::FrameOutcome::drawn);
    }
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x)
        pixels.push_back(target.readPixel(x, y));
    }
    return pixels;
  }
};

TEST_F(LookProgramsTest, ProgramPerLookDrawsTheSamePixelsAsTheAnyLookProgram) {
  const std::vector<Float4> perLook = draw(true);
  const std::vector<Float4> anyLook = draw(false);
  ASSERT_EQ(perLook.size(), anyLook.size());
  ASSERT_EQ(perLook.size(), static_cast<std::size_t>(kWidth * kHeight));

  int covered = 0;
  float worst = 0;
  int worstIndex = 0;
  for (std::size_t i = 0; i < perLook.size(); ++i) {
    const Float4 a = perLook[i];
    const Float4 b = anyLook[i];
    const float difference = std::max(
        {std::abs(a.x - b.x), std::abs(a.y - b.y), std::abs(a.z - b.z), std::abs(a.w - b.w)});
    if (difference > worst) {
      worst = difference;
      worstIndex = static_cast<int>(i);
    }
    if (b.w > 0.05f) ++covered;
  }
  EXPECT_LE(worst, kTolerance) << "at (" << worstIndex % kWidth << ", " << worstIndex / kWidth
                               << ")";
  // The comparison means something only over a picture: most of the target is drawn.
  EXPECT_GT(covered, kWidth * kHeight / 2);
}

}  // namespace
}  // namespace mistvale
