// Draws Santa's sleigh, its reindeer team and its gifts through the real renderer, headless,
// and keeps the picture as a PNG for a person to look at.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <vector>

#include "core/image/png_file_writer.h"
#include "core/scene/santa_sleigh_system.h"
#include "gl_test_support.h"
#include "scene/gather_bursts.h"

namespace mistvale {
namespace {

using testing::GLTest;
using testing::makeRig;
using testing::makeTarget;
using testing::ScriptedScene;

constexpr int kWidth = 640;
constexpr int kHeight = 240;
// The night sky the picture is laid over, so that white parachutes show.
constexpr Float3 kSky{0.05f, 0.08f, 0.18f};

std::uint8_t toByte(float value) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255));
}

// Lays the premultiplied frame over the sky and writes it as a PNG.
void writeOverSky(const OffscreenFramebuffer& target, const std::filesystem::path& path) {
  Result<CairoSurface> image = CairoSurface::createImage(kWidth, kHeight);
  ASSERT_TRUE(image.has_value());
  std::span<std::uint8_t> pixels = image->mutablePixels();
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Float4 p = target.readPixel(x, y);
      const float rest = 1 - std::clamp(p.w, 0.0f, 1.0f);
      const std::size_t at = static_cast<std::size_t>(y * image->stride() + 4 * x);
      pixels[at + 0] = toByte(p.z + rest * kSky.z);
      pixels[at + 1] = toByte(p.y + rest * kSky.y);
      pixels[at + 2] = toByte(p.x + rest * kSky.x);
      pixels[at + 3] = 255;
    }
  }
  image->markDirty();
  const auto failed = writePngFile(*image, path);
  ASSERT_FALSE(failed.has_value()) << failed->description(path);
}

class SantaSleighRenderTest : public GLTest {};

TEST_F(SantaSleighRenderTest, AFlightWithItsReindeerAndAParachuteGiftRendersToAPng) {
  // A flight 3.4 seconds in, which has dropped its gift a moment ago, and an older gift
  // that has come to rest on the bottom of the screen.
  SantaSleighSystem santa(0x5A17A, 1200);
  const SnowHeightmapManager noLedges;
  std::vector<BurstEmitSpec> bursts;
  santa.dropGift(70, 120);
  (void)santa.launchFlight(1.0f, 1, &noLedges, kWidth, kHeight);
  for (int frame = 0; frame < 68; ++frame)
    (void)gather(santa.update(false, noLedges, 0.05f, kWidth, kHeight), bursts);
  ASSERT_TRUE(santa.hasActiveFlight());
  ASSERT_EQ(santa.gifts().size(), 2u);
  const ParachuteGift& resting = santa.gifts()[0];
  const ParachuteGift& falling = santa.gifts()[1];
  ASSERT_TRUE(resting.isLanded);
  ASSERT_FALSE(falling.isLanded);

  auto rig = makeRig();
  ASSERT_NE(rig->renderer, nullptr);
  ScriptedScene& scene = *rig->scene;
  scene.size = {kWidth, kHeight};
  scene.overlay.resize(GLSnowRenderer::kMaxOverlayVertices);
  OverlayVertexWriter writer(scene.overlay);
  santa.appendGeometry(writer, false, false, 3);
  scene.overlay.resize(static_cast<std::size_t>(writer.count));
  ASSERT_GT(writer.count, 600);

  OffscreenFramebuffer target = makeTarget(kWidth, kHeight);
  ASSERT_EQ(rig->draw(target), ScreenFrameLoop::FrameOutcome::drawn);

  // The sleigh's red body sits 84 points behind the flight, the gift box under its canopy.
  const ActiveSantaFlight& flight = *santa.activeFlight();
  const Float4 sleigh = target.readPixel(static_cast<int>(flight.x - 84 - 2 * 1.18f),
                                         static_cast<int>(flight.y + 3 * 1.18f));
  EXPECT_GT(sleigh.w, 0.9f);
  EXPECT_GT(sleigh.x, 2 * sleigh.y) << "red";
  const Float4 box = target.readPixel(static_cast<int>(falling.x + 0.6f * falling.halfSize),
                                      static_cast<int>(falling.y + 0.6f * falling.halfSize));
  EXPECT_GT(box.w, 0.9f);
  const Float4 canopy =
      target.readPixel(static_cast<int>(falling.x), static_cast<int>(falling.y - 30));
  EXPECT_GT(canopy.w, 0.5f);
  // The lead reindeer runs ahead of the flight's x; the empty sky stays clear.
  bool leadDrawn = false;
  for (int x = static_cast<int>(flight.x) + 130; x < static_cast<int>(flight.x) + 150; x += 2) {
    for (int y = static_cast<int>(flight.y) - 4; y < static_cast<int>(flight.y) + 14; y += 2)
      leadDrawn = leadDrawn || target.readPixel(x, y).w > 0.5f;
  }
  EXPECT_TRUE(leadDrawn);
  EXPECT_EQ(target.readPixel(kWidth - 2, 1).w, 0);

  const std::filesystem::path png = std::filesystem::current_path() / "santa_flight.png";
  writeOverSky(target, png);
  ASSERT_TRUE(std::filesystem::exists(png));
  std::cout << "Santa's flight drawn to " << png.string() << "\n";
}

}  // namespace
}  // namespace mistvale
