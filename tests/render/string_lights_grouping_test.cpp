// The string lights written layer by layer (every glow of a batch of bulbs, then every
// socket, then every glass) draw the picture that bulb after bulb draws, in a fraction of
// the runs of one style, for every bulb style, also where two bulbs hang so close that their
// glows reach each other's glass and the batch must break; and the same for the tree's lights.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/scene/christmas_tree_system.h"
#include "core/scene/string_lights_system.h"
#include "render/gl_test_support.h"

namespace mistvale {
namespace {

using testing::GLTest;
using testing::makeRig;
using testing::makeTarget;

constexpr int kHeight = 90;
constexpr float kTime = 3.7f;

// A screen `width` points wide; with a housing, a camera housing splits the lights into two
// spans whose facing end bulbs hang 22 points apart, close enough for their glows to reach
// each other's glass.
ScreenDescriptor screen(int width, bool housing) {
  const double w = width;
  return ScreenDescriptor(
      1, Rect{0, 0, w, 600}, Rect{0, 0, w, 568}, 1, true,
      housing ? std::optional<Rect>(Rect{0, 0, w / 2 - 1, 32}) : std::nullopt,
      housing ? std::optional<Rect>(Rect{w / 2 + 1, 0, w / 2 - 1, 32}) : std::nullopt);
}

std::vector<OverlayVertex> lightsShapes(int width, bool housing, LightBulbStyle style,
                                        LightEffectMode effect, bool grouped) {
  StringLightsSystem lights(screen(width, housing));
  lights.setGroupShapesByStyle(grouped);
  std::vector<OverlayVertex> vertices(8192);
  OverlayVertexWriter writer(vertices);
  lights.appendGeometry(writer, true, style, effect, 1, kTime);
  vertices.resize(static_cast<std::size_t>(writer.count));
  return vertices;
}

// How many runs of one style the vertices make, as the renderer splits its draw calls.
int styleRuns(const std::vector<OverlayVertex>& vertices) {
  int runs = 0;
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    if (i == 0 || vertices[i].params.x != vertices[i - 1].params.x) ++runs;
  }
  return runs;
}

class StringLightsGroupingTest : public GLTest {
protected:
  std::vector<float> draw(int width, std::vector<OverlayVertex> shapes, int height = kHeight) {
    auto rig = makeRig();
    EXPECT_NE(rig->renderer, nullptr);
    if (rig->renderer == nullptr) return {};
    rig->scene->size = {static_cast<float>(width), static_cast<float>(height)};
    rig->scene->overlay = std::move(shapes);
    OffscreenFramebuffer target = makeTarget(width, height);
    EXPECT_EQ(rig->draw(target), ScreenFrameLoop::FrameOutcome::drawn);
    std::vector<float> pixels(static_cast<std::size_t>(width * height * 4));
    GLint drawn = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(drawn));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return pixels;
  }
};

float worstDifference(const std::vector<float>& a, const std::vector<float>& b) {
  float worst = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

TEST_F(StringLightsGroupingTest, LayerByLayerDrawsTheBulbByBulbPictureInFewerRuns) {
  struct Case {
    LightBulbStyle style;
    LightEffectMode effect;
    bool housing;
  };
  constexpr int kWidth = 1440;
  const Case cases[] = {
      {LightBulbStyle::warmFilament, LightEffectMode::warmWave, false},
      {LightBulbStyle::hearthVintage, LightEffectMode::chase, false},
      {LightBulbStyle::microFairy, LightEffectMode::twinkle, false},
      {LightBulbStyle::nordicFrost, LightEffectMode::breathe, false},
      {LightBulbStyle::warmFilament, LightEffectMode::breathe, true},
      {LightBulbStyle::hearthVintage, LightEffectMode::twinkle, true},
      {LightBulbStyle::nordicFrost, LightEffectMode::chase, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "style " << static_cast<int>(c.style) << ", housing " << c.housing);
    const std::vector<OverlayVertex> grouped =
        lightsShapes(kWidth, c.housing, c.style, c.effect, true);
    const std::vector<OverlayVertex> oneByOne =
        lightsShapes(kWidth, c.housing, c.style, c.effect, false);
    ASSERT_EQ(grouped.size(), oneByOne.size());
    ASSERT_GT(grouped.size(), 0u);
    // Bulbs spaced apart make one batch, the wire and at most three layers; the two bulbs
    // beside the housing break it once.
    EXPECT_LE(styleRuns(grouped), c.housing ? 7 : 4);
    EXPECT_GE(styleRuns(oneByOne), 20);

    const std::vector<float> expected = draw(kWidth, oneByOne);
    const std::vector<float> actual = draw(kWidth, grouped);
    ASSERT_EQ(expected.size(), actual.size());
    float worst = 0;
    int covered = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      worst = std::max(worst, std::abs(expected[i] - actual[i]));
      if (i % 4 == 3 && expected[i] > 0.05f) ++covered;
    }
    // The same shapes over the same pixels in an order that changes no sum.
    EXPECT_LE(worst, 1e-6f);
    EXPECT_GT(covered, kWidth / 4);
  }
}

TEST_F(StringLightsGroupingTest, TreeLightsLayerByLayerDrawTheLightByLightPicture) {
  constexpr int kTreeWidth = 420;
  constexpr int kTreeHeight = 400;
  // Small trees crowd their lights so that glows reach other lights' bulbs; a large one
  // spaces them apart.
  for (const double dockTop : {360.0, 300.0}) {
    for (const float time : {0.0f, 1.3f, 2.9f}) {
      SCOPED_TRACE(::testing::Message() << "dock top " << dockTop << ", time " << time);
      ChristmasTreeSystem tree(0x5EED, kTreeWidth, kTreeHeight);
      tree.updatePlacement(kTreeWidth, kTreeHeight,
                           DockLedge(1, DockPlacement::bottom, 140, 400, dockTop,
                                     Rect{140, dockTop, 260, kTreeHeight - dockTop}));
      tree.setBranchSnowDepth(0.6f);
      const auto shapes = [&](bool grouped) {
        tree.setGroupShapesByStyle(grouped);
        std::vector<OverlayVertex> vertices(4096);
        OverlayVertexWriter writer(vertices);
        tree.appendGeometry(writer, time);
        vertices.resize(static_cast<std::size_t>(writer.count));
        return vertices;
      };
      const std::vector<OverlayVertex> grouped = shapes(true);
      const std::vector<OverlayVertex> oneByOne = shapes(false);
      ASSERT_EQ(grouped.size(), oneByOne.size());
      EXPECT_LT(styleRuns(grouped), styleRuns(oneByOne));
      const std::vector<float> expected = draw(kTreeWidth, oneByOne, kTreeHeight);
      const std::vector<float> actual = draw(kTreeWidth, grouped, kTreeHeight);
      ASSERT_EQ(expected.size(), actual.size());
      EXPECT_LE(worstDifference(expected, actual), 1e-6f);
    }
  }
}

}  // namespace
}  // namespace mistvale
