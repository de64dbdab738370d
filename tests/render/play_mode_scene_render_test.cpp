// Draws the play-mode toys through the OpenGL renderer, offscreen, and keeps the picture as
// play_mode_scene.png in the test's working folder (the build's tests/render) for a person
// to look at: a ball being rolled, a snowman at the bottom of the screen and the snowcat
// plowing a window's top edge, over a dark backdrop and a grey window.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "core/image/cairo_surface.h"
#include "core/image/png_file_writer.h"
#include "core/render/gl_snow_renderer.h"
#include "core/scene/icicle_system.h"
#include "core/scene/play_mode_system.h"
#include "core/scene/snow_heightmap_manager.h"
#include "core/scene/snowcat_system.h"
#include "render/gl_test_support.h"
#include "scene/gather_bursts.h"

namespace mistvale {
namespace {

using testing::GLTest;
using testing::makeRig;
using testing::makeTarget;

constexpr int kWidth = 360;
constexpr int kHeight = 200;
// The window whose top edge the snowcat plows.
constexpr float kWindowMinX = 150;
constexpr float kWindowMaxX = 350;
constexpr float kWindowTop = 110;

// Saves the premultiplied float pixels of the target as an 8-bit PNG.
void savePng(const OffscreenFramebuffer& target, const std::filesystem::path& path) {
  Result<CairoSurface> image = CairoSurface::createImage(kWidth, kHeight);
  ASSERT_TRUE(image.has_value());
  std::span<std::uint8_t> pixels = image->mutablePixels();
  const auto byte = [](float value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255));
  };
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Float4 c = target.readPixel(x, y);
      const auto at = static_cast<std::ptrdiff_t>(y * image->stride() + 4 * x);
      pixels[static_cast<std::size_t>(at)] = byte(c.z);
      pixels[static_cast<std::size_t>(at + 1)] = byte(c.y);
      pixels[static_cast<std::size_t>(at + 2)] = byte(c.x);
      pixels[static_cast<std::size_t>(at + 3)] = byte(c.w);
    }
  }
  image->markDirty();
  const auto failed = writePngFile(*image, path);
  ASSERT_FALSE(failed.has_value()) << failed->description(path);
}

class PlayModeSceneRender : public GLTest {};

TEST_F(PlayModeSceneRender, RollingBallSnowmanAndSnowcatOnAWindowLedge) {
  // The desktop: one window ledge with snow piled on it.
  SnowHeightmapManager heightmaps;
  const std::vector<LedgeGeometry> ledges{
      {LedgeID::window(3), kWindowMinX, kWindowMaxX, kWindowTop, {{kWindowMinX, kWindowMaxX}}}};
  std::vector<ShedParticleSpec> shed;
  heightmaps.sync(ledges, 0, shed);
  for (float x = kWindowMinX + 2; x < kWindowMaxX; x += 4) {
    (void)heightmaps.deposit(x, 0, kWindowTop + 100, 6, 6);
  }

  PlayModeSystem playMode(7);
  SnowcatSystem snowcat(7);
  IcicleSystem icicles(7, 10, 4);
  std::vector<BurstEmitSpec> bursts;
  (void)playMode.buildSnowman(60.0f, heightmaps, kWidth, kHeight, bursts);
  ASSERT_EQ(snowcat.summon(heightmaps, kWidth, kHeight).targetLedgeID, LedgeID::window(3));
  // Let the snowman pop in and the snowcat drive onto the ledge.
  for (int i = 0; i < 80; ++i) {
    bursts.clear();
    (void)gather(playMode.update(heightmaps, {}, icicles, 1.0f / 60, 20, kWidth, kHeight), bursts);
    (void)gather(snowcat.update(heightmaps, playMode, 1.0f / 60), bursts);
  }
  ASSERT_TRUE(snowcat.isActive());
  const ActiveSnowcat cat = *snowcat.activeSnowcat();
  playMode.beginRolling(120, 170);
  for (int i = 1; i <= 10; ++i) {
    gather(playMode.dragRollingSnowball(heightmaps, 120 + 2.0f * static_cast<float>(i), 170,
                                        1.0f / 60),
           bursts);
  }
  const RollingSnowball ball = *playMode.rollingSnowball();

  auto rig = makeRig();
  ASSERT_NE(rig->renderer, nullptr);
  testing::ScriptedScene& scene = *rig->scene;
  scene.size = {kWidth, kHeight};
  scene.overlay.resize(4096);
  OverlayVertexWriter writer(scene.overlay);
  writer.appendQuad(kWidth / 2.0f, kHeight / 2.0f, kWidth / 2.0f, kHeight / 2.0f,
                    {0.05f, 0.09f, 0.18f, 1}, overlayParams(OverlayStyle::crisp));
  writer.appendQuad((kWindowMinX + kWindowMaxX) / 2, (kWindowTop + kHeight) / 2,
                    (kWindowMaxX - kWindowMinX) / 2, (kHeight - kWindowTop) / 2,
                    {0.32f, 0.35f, 0.4f, 1}, overlayParams(OverlayStyle::crisp));
  playMode.appendGeometry(writer, false, 20, 1.5f);
  snowcat.appendGeometry(writer, false, 1.5f);
  scene.overlay.resize(static_cast<std::size_t>(writer.count));

  OffscreenFramebuffer target = makeTarget(kWidth, kHeight);
  ASSERT_EQ(rig->draw(target), ScreenFrameLoop::FrameOutcome::drawn);
  savePng(target, std::filesystem::current_path() / "play_mode_scene.png");

  // The backdrop, the white of the rolling ball and the snowman, and the snowcat's red body.
  const Float4 backdrop = target.readPixel(10, 10);
  EXPECT_LT(backdrop.x + backdrop.y + backdrop.z, 0.5f);
  const Float4 ballCentre =
      target.readPixel(static_cast<int>(std::lround(ball.x)), static_cast<int>(ball.y));
  EXPECT_GT(ballCentre.x, 0.8f);
  EXPECT_GT(ballCentre.z, 0.8f);
  const Float4 snowmanBelly = target.readPixel(60, 190 - 20);
  EXPECT_GT(snowmanBelly.x, 0.8f);
  EXPECT_GT(snowmanBelly.y, 0.8f);
  // Between the gold trim and the track.
  const Float4 catBody = target.readPixel(static_cast<int>(std::lround(cat.x - 10)),
                                          static_cast<int>(std::lround(cat.y - 14.5f)));
  EXPECT_GT(catBody.x, 0.4f);
  EXPECT_LT(catBody.y, 0.3f);
  EXPECT_LT(catBody.z, 0.3f);
}

}  // namespace
}  // namespace mistvale
