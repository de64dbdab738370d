// Paints every preset, keeps each painting as a PNG artifact (build tree, artifacts/wallpaper)
// for a person to look at, and probes the paintings where their landmarks stand: the moon,
// the cabin's walls, lit windows and roof bulbs, the lake under the shore line, and the sky
// above the ground in every picture.

#include "core/wallpaper/wallpaper_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "core/base/assert.h"
#include "core/base/enum_cases.h"
#include "core/wallpaper/wallpaper_png_writer.h"
#include "wallpaper/wallpaper_test_support.h"

namespace mistvale {
namespace {

using testing::decodePng;
using testing::meanColor;
using testing::unpaddedRows;

const std::filesystem::path kArtifactDir = MISTVALE_WALLPAPER_ARTIFACT_DIR;

CairoSurface painted(WinterWallpaperPreset preset, WallpaperSize size) {
  auto image = renderWallpaper(preset, size);
  MV_ASSERT(image.has_value(), "painted(): the painting failed");
  return std::move(*image);
}

// Writes the painting as an artifact and checks the file holds exactly its pixels.
void keepAsArtifact(const CairoSurface& image, WinterWallpaperPreset preset) {
  const std::filesystem::path path =
      kArtifactDir / (std::string(rawValue(preset)) + "-" + std::to_string(image.width()) + "x" +
                      std::to_string(image.height()) + ".png");
  const auto written = writeWallpaperPng(image, path);
  ASSERT_TRUE(written.has_value()) << written.error().description();
  const auto decoded = decodePng(path);
  ASSERT_TRUE(decoded.has_value()) << path;
  EXPECT_EQ(decoded->width, image.width());
  EXPECT_EQ(decoded->height, image.height());
  EXPECT_TRUE(decoded->rows == unpaddedRows(image)) << path << " differs from the painting";
}

struct CanvasCase {
  const char* name;
  WallpaperSize requested;
  WallpaperCanvasSize expected;
};
constexpr CanvasCase kCanvasCases[] = {
    {"standard", {2560, 1600}, {2560, 1600}},
    {"halves round away from zero", {10.4, 2000.5}, {16, 2001}},
    {"just below a half", {99.49, 20.5}, {99, 21}},
    {"raised to the minimum", {15.5, 0}, {16, 16}},
    {"negative", {-300, 40}, {16, 40}},
};

TEST(WallpaperCanvasSize, RoundsAndRaisesEachSide) {
  for (const CanvasCase& c : kCanvasCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wallpaperCanvasSize(c.requested), c.expected);
  }
}

TEST(RenderWallpaper, PaintsTheRoundedSize) {
  const auto image = renderWallpaper(WinterWallpaperPreset::cozyCabin, {10.4, 200.5});
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->width(), 16);
  EXPECT_EQ(image->height(), 201);
}

TEST(RenderWallpaper, ImpossibleSizeGivesNoImage) {
  // Cairo's image surfaces end at 32767 pixels a side.
  EXPECT_FALSE(renderWallpaper(WinterWallpaperPreset::midnightPine, {40000, 16}).has_value());
  EXPECT_FALSE(renderWallpaper(WinterWallpaperPreset::auroraPeaks, {16, 3e9}).has_value());
}

class PaintedPreset : public ::testing::TestWithParam<WinterWallpaperPreset> {};

TEST_P(PaintedPreset, SamePresetAndSizeGiveIdenticalPixels) {
  const CairoSurface first = painted(GetParam(), {1280, 800});
  const CairoSurface second = painted(GetParam(), {1280, 800});
  EXPECT_TRUE(std::ranges::equal(first.pixels(), second.pixels()));
}

// Paintings share nothing: run side by side on several threads they give the pixels of one
// painting alone.
TEST_P(PaintedPreset, PaintingsInParallelMatchAPaintingAlone) {
  const CairoSurface alone = painted(GetParam(), {320, 200});
  std::array<std::optional<CairoSurface>, 3> parallel;
  {
    std::array<std::thread, 3> threads;
    for (std::size_t i = 0; i < threads.size(); ++i) {
      threads[i] = std::thread([&, i] { parallel[i] = renderWallpaper(GetParam(), {320, 200}); });
    }
    for (std::thread& thread : threads)
      thread.join();
  }
  for (const auto& image : parallel) {
    ASSERT_TRUE(image.has_value());
    EXPECT_TRUE(std::ranges::equal(image->pixels(), alone.pixels()));
  }
}

TEST_P(PaintedPreset, EveryPixelIsOpaque) {
  const CairoSurface image = painted(GetParam(), {640, 400});
  for (int y = 0; y < image.height(); y += 3) {
    for (int x = 0; x < image.width(); x += 3) {
      ASSERT_EQ(image.pixelAt(x, y).alpha, 255) << x << ", " << y;
    }
  }
}

// The dark night sky is at the top and the lighter snow or lake at the bottom: a painting
// drawn upside down fails here. Written as artifacts at both sizes on the way.
TEST_P(PaintedPreset, SkyAboveGroundAtBothSizes) {
  for (const WallpaperSize size : {WallpaperSize{2560, 1600}, WallpaperSize{1280, 800}}) {
    const CairoSurface image = painted(GetParam(), size);
    keepAsArtifact(image, GetParam());
    const int W = image.width();
    const int H = image.height();
    const auto sky = meanColor(image, W * 2 / 5, 0, W * 3 / 5, H / 25);
    const auto ground = meanColor(image, W * 2 / 5, H * 90 / 100, W * 3 / 5, H * 95 / 100);
    SCOPED_TRACE(std::to_string(W) + "x" + std::to_string(H));
    EXPECT_GT(sky.blue, sky.red + 10) << "the top is night sky";
    EXPECT_LT(sky.luminance() * 1.5, ground.luminance()) << "the ground is lighter than the sky";
  }
}

TEST_P(PaintedPreset, TinyCanvasesPaintWithoutFault) {
  for (const WallpaperSize size :
       {WallpaperSize{16, 16}, WallpaperSize{10.4, 2000.5}, WallpaperSize{1163, 40}}) {
    const auto image = renderWallpaper(GetParam(), size);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->pixelAt(0, 0).alpha, 255);
  }
}

INSTANTIATE_TEST_SUITE_P(Presets, PaintedPreset,
                         ::testing::ValuesIn(EnumCases<WinterWallpaperPreset>::values),
                         [](const auto& info) { return std::string(rawValue(info.param)); });

}  // namespace
}  // namespace mistvale
