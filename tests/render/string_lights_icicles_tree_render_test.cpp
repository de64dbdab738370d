// Renders the string lights, icicles under a window and the Christmas tree beside a Dock
// ledge through the real OpenGL renderer into a 1440 × 900 image, keeps it as a PNG that a
// person can look at, and checks it loosely: something is drawn where each feature stands and
// nothing where none does.

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <vector>

#include "core/image/cairo_surface.h"
#include "core/image/png_file_writer.h"
#include "core/render/gl_snow_renderer.h"
#include "core/render/offscreen_framebuffer.h"
#include "core/scene/christmas_tree_system.h"
#include "core/scene/icicle_system.h"
#include "core/scene/string_lights_system.h"
#include "render/gl_test_support.h"
#include "scene/gather_bursts.h"

namespace mistvale {
namespace {

constexpr int kWidth = 1440;
constexpr int kHeight = 900;

// The window whose bottom edge grows icicles, and the Dock beside which the tree stands, in
// screen-local points.
constexpr float kWindowLeft = 300;
constexpr float kWindowRight = 900;
constexpr float kWindowTop = 220;
constexpr float kWindowBottom = 520;
constexpr double kDockLeft = 380;
constexpr double kDockRight = 1240;
constexpr double kDockTop = 830;

// A scene of only the three features, fed through the renderer as the simulation would feed
// it: the icicles, then the tree, then the lights, drawn over translucent stand-ins for the
// window and the Dock so that the picture reads.
class WinterFeaturesScene final : public testing::ScriptedScene {
public:
  WinterFeaturesScene()
      : icicles_(0x5EED, 10, 4),
        tree_(0x5EED, kWidth, kHeight),
        lights_(ScreenDescriptor(1, Rect{0, 0, kWidth, kHeight}, Rect{0, 0, kWidth, kHeight - 25},
                                 1, true, std::nullopt, std::nullopt)) {
    const WindowBottomLedge edge{
        42, kWindowLeft, kWindowRight, kWindowBottom, {{kWindowLeft, kWindowRight}}};
    icicles_.syncLedges({&edge, 1}, true);
    std::vector<BurstEmitSpec> bursts;
    gather(icicles_.step(IcicleGrowth::enabled, {}, 30, kHeight), bursts);
    tree_.updatePlacement(kWidth, kHeight,
                          DockLedge(1, DockPlacement::bottom, kDockLeft, kDockRight, kDockTop,
                                    Rect{kDockLeft, kDockTop, kDockRight - kDockLeft, 60}));
    tree_.setBranchSnowDepth(0.8f);
  }

  void write(SnowFrameRecords& records, SpriteKindSet) override {
    records.clear();
    OverlayVertexWriter writer(records.overlayVertices);
    writer.appendSoftRect((kWindowLeft + kWindowRight) / 2, (kWindowTop + kWindowBottom) / 2,
                          (kWindowRight - kWindowLeft) / 2, (kWindowBottom - kWindowTop) / 2, 0,
                          {0.32f, 0.36f, 0.44f, 0.55f}, 0.02f);
    writer.appendSoftRect(
        static_cast<float>(kDockLeft + kDockRight) / 2, static_cast<float>(kDockTop) + 30,
        static_cast<float>(kDockRight - kDockLeft) / 2, 30, 0, {0.30f, 0.34f, 0.40f, 0.5f}, 0.02f);
    icicles_.appendGeometry(writer, time);
    tree_.appendGeometry(writer, time);
    lights_.appendGeometry(writer, true, LightBulbStyle::warmFilament, LightEffectMode::warmWave, 1,
                           time);
    records.overlayVertexCount = static_cast<int>(writer.count);
    records.uniforms = RenderUniforms({kWidth, kHeight}, time);
    records.frostWipe = FrostWipeUniforms::zero;
  }

  const ChristmasTreeSystem& tree() const { return tree_; }

private:
  IcicleSystem icicles_;
  ChristmasTreeSystem tree_;
  StringLightsSystem lights_;
};

// The drawn frame as premultiplied RGBA bytes, top row first.
std::vector<std::array<std::uint8_t, 4>> readFrame() {
  GLint drawn = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(drawn));
  std::vector<std::array<std::uint8_t, 4>> bottomUp(static_cast<std::size_t>(kWidth * kHeight));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  std::vector<std::array<std::uint8_t, 4>> topDown(bottomUp.size());
  for (int y = 0; y < kHeight; ++y) {
    std::copy_n(bottomUp.begin() + static_cast<std::ptrdiff_t>((kHeight - 1 - y) * kWidth), kWidth,
                topDown.begin() + static_cast<std::ptrdiff_t>(y * kWidth));
  }
  return topDown;
}

// Keeps the frame as a PNG over a night-blue backdrop, where the overlay's transparency would
// otherwise hide its pale shapes.
void writeArtifact(const std::vector<std::array<std::uint8_t, 4>>& frame,
                   const std::filesystem::path& path) {
  Result<CairoSurface> image = CairoSurface::createImage(kWidth, kHeight);
  ASSERT_TRUE(image.has_value());
  std::span<std::uint8_t> pixels = image->mutablePixels();
  constexpr std::array<int, 3> kBackdrop{18, 26, 48};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const auto& rgba = frame[static_cast<std::size_t>(y * kWidth + x)];
      const int under = 255 - rgba[3];
      const auto over = [&](int c) {
        return static_cast<std::uint8_t>(
            std::min(255, rgba[static_cast<std::size_t>(c)] + kBackdrop[c] * under / 255));
      };
      std::uint8_t* out = &pixels[static_cast<std::size_t>(y * image->stride() + 4 * x)];
      out[0] = over(2);
      out[1] = over(1);
      out[2] = over(0);
      out[3] = 255;
    }
  }
  image->markDirty();
  const auto failed = writePngFile(*image, path);
  ASSERT_FALSE(failed.has_value()) << failed->description(path);
}

struct Region {
  const char* name;
  int left;
  int top;
  int right;
  int bottom;
};

// Pixels of a region with visible coverage.
int coveredPixels(const std::vector<std::array<std::uint8_t, 4>>& frame, const Region& r) {
  int covered = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) {
      if (frame[static_cast<std::size_t>(y * kWidth + x)][3] > 24) ++covered;
    }
  }
  return covered;
}

class WinterFeaturesRenderTest : public testing::GLTest {};

TEST_F(WinterFeaturesRenderTest, LightsIciclesAndTreeAppearWhereTheyStand) {
  std::unique_ptr<testing::RendererRig> rig = testing::makeRig();
  ASSERT_NE(rig->renderer, nullptr);
  auto scene = std::make_unique<WinterFeaturesScene>();
  const WinterFeaturesScene& features = *scene;
  rig->scene = std::move(scene);
  Result<OffscreenFramebuffer> target =
      OffscreenFramebuffer::create(PixelSize{kWidth, kHeight}, OffscreenFramebuffer::Format::rgba8);
  ASSERT_TRUE(target.has_value());
  // A few frames in, so that the shimmer and the lights' wave have moved from their start.
  for (int i = 0; i < 3; ++i) {
    rig->clock.advance(1.0 / 60);
    ASSERT_EQ(rig->draw(*target), ScreenFrameLoop::FrameOutcome::drawn);
  }
  const std::vector<std::array<std::uint8_t, 4>> frame = readFrame();

  const std::filesystem::path directory = std::filesystem::current_path() / "test-artifacts";
  std::filesystem::create_directories(directory);
  const std::filesystem::path artifact = directory / "winter_features_1440x900.png";
  writeArtifact(frame, artifact);
  RecordProperty("artifact", artifact.string());
  EXPECT_GT(std::filesystem::file_size(artifact), 1000u);

  const ChristmasTreeSystem::Placement tree = features.tree().currentPlacement();
  const auto treeLeft = static_cast<int>(tree.baseX - tree.maxHalfWidth);
  const auto treeRight = static_cast<int>(tree.baseX + tree.maxHalfWidth);
  const auto treeTop = static_cast<int>(tree.baseY - tree.height);
  const auto treeBottom = static_cast<int>(tree.baseY);
  const std::vector<Region> drawn = {
      {"string lights under the menu bar", 0, 20, kWidth, 60},
      {"icicles below the window", static_cast<int>(kWindowLeft),
       static_cast<int>(kWindowBottom) + 2, static_cast<int>(kWindowRight),
       static_cast<int>(kWindowBottom) + 40},
      {"tree beside the Dock", treeLeft, treeTop, treeRight, treeBottom},
  };
  for (const Region& region : drawn) {
    SCOPED_TRACE(region.name);
    const int area = (region.right - region.left) * (region.bottom - region.top);
    EXPECT_GT(coveredPixels(frame, region), area / 20);
  }
  // The open desktop left of the window and above the Dock stays clear.
  EXPECT_EQ(coveredPixels(frame, {"open desktop", 40, 200, 260, 760}), 0);
  // The tree stands right of the Dock's end, where it found room.
  EXPECT_GT(tree.baseX, kDockRight);
}

}  // namespace
}  // namespace mistvale
