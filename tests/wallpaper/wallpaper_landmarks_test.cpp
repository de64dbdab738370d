// Probes each painting at 2560 × 1600, the standard size, where its landmarks stand. The
// points follow from the paintings' own geometry; a painting drawn upside down or with its
// layers out of order misses them.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/base/assert.h"
#include "core/wallpaper/wallpaper_renderer.h"
#include "wallpaper/wallpaper_test_support.h"

namespace mistvale {
namespace {

using testing::meanColor;

constexpr double W = 2560;
constexpr double H = 1600;

CairoSurface paintedAtStandardSize(WinterWallpaperPreset preset) {
  auto image = renderWallpaper(preset, kStandardWallpaperSize);
  MV_ASSERT(image.has_value(), "paintedAtStandardSize(): the painting failed");
  return std::move(*image);
}

std::string describe(CairoPixel pixel) {
  return "(" + std::to_string(pixel.red) + ", " + std::to_string(pixel.green) + ", " +
         std::to_string(pixel.blue) + ")";
}

CairoPixel at(const CairoSurface& image, double x, double y) {
  return image.pixelAt(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
}

// --- Midnight Pine ------------------------------------------------------------------------

TEST(MidnightPinePainting, MoonShinesAtItsPlaceInTheSky) {
  const CairoSurface image = paintedAtStandardSize(WinterWallpaperPreset::midnightPine);
  // The moon's centre is (0.24 W, 0.22 H) = (614.4, 352), its radius 0.022 W = 56.32.
  const double cx = 0.24 * W;
  const double cy = 0.22 * H;
  const double r = 0.022 * W;
  struct Probe {
    const char* name;
    double x;
    double y;
    bool moonlit;
  };
  const Probe probes[] = {
      {"centre", cx, cy, true},
      {"inside the left rim", cx - 0.8 * r, cy, true},
      {"inside the lower rim", cx, cy + 0.8 * r, true},
      {"in the halo beyond the rim", cx + 1.6 * r, cy, false},
      {"mirrored into the ground", cx, H - cy, false},
  };
  for (const Probe& probe : probes) {
    const CairoPixel pixel = at(image, probe.x, probe.y);
    SCOPED_TRACE(std::string(probe.name) + " " + describe(pixel));
    EXPECT_EQ(pixel.red > 215 && pixel.green > 215 && pixel.blue > 225, probe.moonlit);
  }
}

// --- Cozy Cabin ---------------------------------------------------------------------------

// The cabin's lines at the standard size.
constexpr double kCabinX0 = 0.735 * W - 0.44 * 0.185 * W;  // 1673.2
constexpr double kBodyWidth = 0.88 * 0.185 * W;            // 416.8
constexpr double kWallTop = 0.67 * H;                      // 1072
constexpr double kWallHeight = 0.115 * H;                  // 184
constexpr double kCabinCx = 0.735 * W;                     // 1881.6
constexpr double kApex = 0.545 * H;                        // 872

bool isWarmLight(CairoPixel pixel) {
  return pixel.red > 235 && pixel.red > pixel.blue + 40;
}

TEST(CozyCabinPainting, WallsAreLogBrownAndTheWindowsLitWarm) {
  const CairoSurface image = paintedAtStandardSize(WinterWallpaperPreset::cozyCabin);
  // The left window: (x0 + 0.1 bw, T + 0.25 hw, 0.24 bw, 0.44 hw).
  const double windowX = kCabinX0 + 0.1 * kBodyWidth;
  const double windowY = kWallTop + 0.25 * kWallHeight;
  const double windowW = 0.24 * kBodyWidth;
  const double windowH = 0.44 * kWallHeight;

  // Between the left window and the door, halfway between two log seams.
  const CairoPixel wall = at(image, kCabinX0 + 0.38 * kBodyWidth, kWallTop + 1.5 * 23);
  // Below the left window, near the ground line.
  const CairoPixel lowWall = at(image, kCabinX0 + 0.05 * kBodyWidth, kWallTop + 7.5 * 23);
  for (const CairoPixel pixel : {wall, lowWall}) {
    SCOPED_TRACE("wall " + describe(pixel));
    EXPECT_GT(pixel.red, pixel.green);
    EXPECT_GT(pixel.green, pixel.blue);
    EXPECT_LT(pixel.red, 200) << "logs, not light";
  }

  // One pane of the left window, a quarter in from its corner (the muntins cross its centre).
  const CairoPixel pane = at(image, windowX + windowW / 4, windowY + windowH / 4);
  SCOPED_TRACE("pane " + describe(pane));
  EXPECT_TRUE(isWarmLight(pane));
  EXPECT_GT(pane.green, 150);

  // The frame, 4.5 pixels wide around the light, is dark wood.
  const CairoPixel frame = at(image, windowX - 2.25, windowY + windowH / 4);
  SCOPED_TRACE("frame " + describe(frame));
  EXPECT_LT(frame.red, 70);
}

TEST(CozyCabinPainting, TenBulbsHangUnderEachSideOfTheRoofAndNoneAtTheApex) {
  const CairoSurface image = paintedAtStandardSize(WinterWallpaperPreset::cozyCabin);
  const double eaveY = kWallTop + 18;
  struct Side {
    const char* name;
    double eaveX;
  };
  const Side sides[] = {{"left", kCabinX0 - 0.14 * 0.185 * W},
                        {"right", kCabinX0 + kBodyWidth + 0.14 * 0.185 * W}};
  for (const Side& side : sides) {
    SCOPED_TRACE(side.name);
    // Walk the line 16 pixels under the roof edge from the apex out past the eave and count
    // the separate warm lights met on the way.
    int lights = 0;
    bool inLight = false;
    constexpr int kSteps = 3000;
    for (int step = 0; step <= kSteps; ++step) {
      const double f = 1.08 * step / kSteps;
      const double x = kCabinCx + f * (side.eaveX - kCabinCx);
      const double y = kApex + 16 + f * (eaveY - kApex);
      const bool lit = isWarmLight(at(image, x, y));
      if (step == 0) {
        EXPECT_FALSE(lit) << "a light at the apex";
      }
      if (lit && !inLight) ++lights;
      inLight = lit;
    }
    EXPECT_EQ(lights, 10);
  }
}

TEST(CozyCabinPainting, ChimneyStandsOnTheRoofUnderItsSnow) {
  const CairoSurface image = paintedAtStandardSize(WinterWallpaperPreset::cozyCabin);
  // The chimney: (cx − 0.26 cw − 15, A + 0.015 H, 30, 82), its snow cap 7 pixels above.
  const double chimneyX = kCabinCx - 0.26 * 0.185 * W - 15;
  const double chimneyTop = kApex + 0.015 * H;
  const CairoPixel brick = at(image, chimneyX + 15, chimneyTop + 20);
  SCOPED_TRACE("chimney " + describe(brick));
  EXPECT_LT(brick.red, 90);
  EXPECT_LT(std::abs(brick.red - brick.blue), 20) << "grey stone";
  const CairoPixel snow = at(image, chimneyX + 15, chimneyTop - 2);
  SCOPED_TRACE("snow " + describe(snow));
  EXPECT_GT(snow.blue, 200);
  EXPECT_GT(snow.blue, snow.red);
}

// --- Aurora Peaks -------------------------------------------------------------------------

constexpr double kShore = 0.725 * H;   // 1160
constexpr double kDepth = H - kShore;  // 440

TEST(AuroraPeaksPainting, LakeLiesBelowTheShoreLine) {
  const CairoSurface image = paintedAtStandardSize(WinterWallpaperPreset::auroraPeaks);
  // The lake's brightest part, the green glow's reflection at (0.46 W, L + 0.4 D).
  const auto lake =
      meanColor(image, static_cast<int>(0.42 * W), static_cast<int>(kShore + 0.3 * kDepth),
                static_cast<int>(0.5 * W), static_cast<int>(kShore + 0.5 * kDepth));
  // The same stretch just above the shore line is mountain.
  const auto shore = meanColor(image, static_cast<int>(0.42 * W), static_cast<int>(kShore - 30),
                               static_cast<int>(0.5 * W), static_cast<int>(kShore - 4));
  EXPECT_GT(lake.green, lake.red + 40) << "the reflection is green";
  EXPECT_GT(lake.luminance(), shore.luminance() * 1.5) << "the lake mirrors the glow";
  EXPECT_LT(shore.green, lake.green);
}

TEST(AuroraPeaksPainting, CurtainsGlowGreenUnderBlueAndVioletTops) {
  const CairoSurface image = paintedAtStandardSize(WinterWallpaperPreset::auroraPeaks);
  // Along the middle of the picture, the greenest row of the sky lies below the row where
  // blue leads green the most: the curtains' lower edges are green, their tops blue-violet.
  const int x0 = static_cast<int>(0.45 * W);
  const int x1 = static_cast<int>(0.55 * W);
  int greenestRow = 0;
  int bluestRow = 0;
  double greenest = -1e9;
  double bluest = -1e9;
  for (int y = 0; y < static_cast<int>(0.6 * H); y += 4) {
    const auto row = meanColor(image, x0, y, x1, y + 4);
    if (row.green - row.blue > greenest) {
      greenest = row.green - row.blue;
      greenestRow = y;
    }
    if (row.blue - row.green > bluest) {
      bluest = row.blue - row.green;
      bluestRow = y;
    }
  }
  EXPECT_GT(greenest, 0) << "green leads blue at a curtain's lower edge";
  EXPECT_GT(bluest, 30) << "blue leads green well above it";
  EXPECT_LT(bluestRow, greenestRow);
}

}  // namespace
}  // namespace mistvale
