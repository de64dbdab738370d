// Draws one primitive at a time on a small canvas and checks what lands where.

#include "core/wallpaper/wallpaper_primitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "wallpaper/wallpaper_test_support.h"

namespace mistvale {
namespace {

using testing::TestCanvas;

// --- ridges -------------------------------------------------------------------------------

TEST(RidgeProfile, SpansTheWidthAndStaysWithinItsAmplitude) {
  const std::vector<WallpaperPoint> points = ridgeProfile(96, 101, 1000, 640, 180, 1.4);
  ASSERT_EQ(points.size(), 97u);
  EXPECT_EQ(points.front().x, 0);
  EXPECT_EQ(points.back().x, 1000);
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_NEAR(points[i].x, 1000.0 * i / 96, 1e-9);
    EXPECT_LE(points[i].y, 640);
    EXPECT_GE(points[i].y, 640 - 180);
  }
  EXPECT_EQ(ridgeProfile(96, 101, 1000, 640, 180, 1.4), points) << "the same seed, the same ridge";
  EXPECT_NE(ridgeProfile(96, 202, 1000, 640, 180, 1.4), points);
}

struct CapStepCase {
  std::size_t points;
  std::size_t step;
  std::size_t first;
  std::size_t last;
};
// 97 points test 2, 4, …, 94; 109 points test 3, 6, …, 105.
constexpr CapStepCase kCapSteps[] = {
    {97, 2, 2, 94},
    {109, 3, 3, 105},
    {81, 2, 2, 78},
    {144, 4, 4, 136},
};

TEST(RidgeCaps, TestEveryStepthPointOfAFlatRidge) {
  for (const CapStepCase& c : kCapSteps) {
    SCOPED_TRACE(std::to_string(c.points) + " points");
    EXPECT_EQ(ridgeCapStep(c.points), c.step);
    // On a flat ridge every tested point ties with its neighbours, and ties count as peaks.
    const std::vector<WallpaperPoint> flat(c.points, WallpaperPoint{0, 100});
    const std::vector<std::size_t> peaks = ridgeCapPeaks(flat);
    ASSERT_FALSE(peaks.empty());
    EXPECT_EQ(peaks.front(), c.first);
    EXPECT_EQ(peaks.back(), c.last);
    for (std::size_t i = 1; i < peaks.size(); ++i)
      EXPECT_EQ(peaks[i] - peaks[i - 1], c.step);
  }
}

TEST(RidgeCaps, OnlyPointsNotLowerThanTheirTestedNeighboursCarryCaps) {
  // A zigzag: even points high (small y), odd points low. With step 2 every tested point is
  // even, so all of them are peaks; shifting the heights by one makes none of them a peak.
  std::vector<WallpaperPoint> zigzag(40);
  for (std::size_t i = 0; i < zigzag.size(); ++i) {
    zigzag[i] = {static_cast<double>(i), i % 4 == 0 ? 10.0 : 50.0};
  }
  // Tested points 2, 4, …: those divisible by 4 stand above their neighbours two away.
  for (const std::size_t peak : ridgeCapPeaks(zigzag))
    EXPECT_EQ(peak % 4, 0u) << peak;
  EXPECT_EQ(ridgeCapPeaks(zigzag).size(), 9u);
}

// Counts the opaque pixels of the canvas whose colour is close to the given one.
int countNear(const CairoSurface& image, int red, int green, int blue, int tolerance = 12) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const CairoPixel p = image.pixelAt(x, y);
      if (p.alpha == 255 && std::abs(p.red - red) <= tolerance &&
          std::abs(p.green - green) <= tolerance && std::abs(p.blue - blue) <= tolerance) {
        ++count;
      }
    }
  }
  return count;
}

TEST(FillRidge, CapsAndRimAppearOnlyWhenTheirColoursAreGiven) {
  constexpr WallpaperColor kBody{0, 0, 1, 1};
  constexpr WallpaperColor kCap{1, 0, 0, 1};
  constexpr WallpaperColor kRim{0, 1, 0, 1};
  struct Case {
    const char* name;
    std::optional<WallpaperColor> cap;
    std::optional<WallpaperColor> rim;
  };
  const Case cases[] = {
      {"plain", std::nullopt, std::nullopt},
      {"caps", kCap, std::nullopt},
      {"rim", std::nullopt, kRim},
      {"both", kCap, kRim},
  };
  const std::vector<WallpaperPoint> ridge = ridgeProfile(96, 101, 400, 200, 120, 1.4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestCanvas canvas(400, 300);
    fillRidge(canvas.context(), ridge,
              {.top = kBody,
               .bottom = kBody,
               .rim = c.rim,
               .rimWidth = 3,
               .cap = c.cap,
               .capLean = CapLean::left},
              400, 300);
    EXPECT_GT(countNear(canvas.image(), 0, 0, 255), 1000) << "the body is filled";
    EXPECT_EQ(countNear(canvas.image(), 255, 0, 0) > 0, c.cap.has_value());
    EXPECT_EQ(countNear(canvas.image(), 0, 255, 0) > 0, c.rim.has_value());
  }
}

TEST(FillRidge, CapsTrailToTheirLeaningSide) {
  const std::vector<WallpaperPoint> ridge = ridgeProfile(96, 5051, 800, 400, 250, 1.65);
  for (const CapLean lean : {CapLean::left, CapLean::right}) {
    TestCanvas canvas(800, 600);
    fillRidge(canvas.context(), ridge,
              {.top = {0, 0, 1, 1},
               .bottom = {0, 0, 1, 1},
               .rim = std::nullopt,
               .rimWidth = 1,
               .cap = WallpaperColor{1, 0, 0, 1},
               .capLean = lean},
              800, 600);
    // Each cap starts at its peak and reaches 0.72 × 0.045 W to one side; weigh the red
    // pixels' offsets from their nearest peak.
    const std::vector<std::size_t> peaks = ridgeCapPeaks(ridge);
    ASSERT_FALSE(peaks.empty());
    double offsetSum = 0;
    for (int y = 0; y < 600; ++y) {
      for (int x = 0; x < 800; ++x) {
        const CairoPixel p = canvas.image().pixelAt(x, y);
        if (p.red < 200 || p.blue > 60) continue;
        double nearest = 1e9;
        for (const std::size_t peak : peaks) {
          const double offset = x - ridge[peak].x;
          if (std::abs(offset) < std::abs(nearest)) nearest = offset;
        }
        offsetSum += nearest;
      }
    }
    if (lean == CapLean::left) {
      EXPECT_LT(offsetSum, 0) << "caps leaning left";
    } else {
      EXPECT_GT(offsetSum, 0) << "caps leaning right";
    }
  }
}

TEST(FillRidge, NoPointsDrawNothing) {
  TestCanvas canvas(50, 50);
  fillRidge(canvas.context(), {},
            {.top = {1, 1, 1, 1},
             .bottom = {1, 1, 1, 1},
             .rim = WallpaperColor{1, 1, 1, 1},
             .rimWidth = 2,
             .cap = std::nullopt,
             .capLean = CapLean::left},
            50, 50);
  for (const auto byte : canvas.image().pixels())
    ASSERT_EQ(byte, 0);
}

// --- pines --------------------------------------------------------------------------------

TEST(PaintPineTree, HighlightLiesOnItsSide) {
  struct Case {
    const char* name;
    std::optional<WallpaperColor> highlight;
    HighlightSide side;
  };
  const Case cases[] = {
      {"none", std::nullopt, HighlightSide::right},
      {"right", WallpaperColor{1, 0, 0, 1}, HighlightSide::right},
      {"left", WallpaperColor{1, 0, 0, 1}, HighlightSide::left},
  };
  constexpr int kCentre = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestCanvas canvas(200, 260);
    paintPineTree(canvas.context(),
                  {.tree = {0, 0.3, 0, 1},
                   .snow = WallpaperColor{1, 1, 1, 1},
                   .highlight = c.highlight,
                   .highlightSide = c.side},
                  kCentre, 240, 220, 100);
    int left = 0;
    int right = 0;
    for (int y = 0; y < 260; ++y) {
      for (int x = 0; x < 200; ++x) {
        const CairoPixel p = canvas.image().pixelAt(x, y);
        if (p.red > 120 && p.green < 100 && p.blue < 100) (x < kCentre ? left : right) += 1;
      }
    }
    EXPECT_EQ(left > 0, c.highlight && c.side == HighlightSide::left);
    EXPECT_EQ(right > 0, c.highlight && c.side == HighlightSide::right);
  }
}

TEST(PaintPineTree, StandsOnItsBaseWithItsTipAtItsHeight) {
  TestCanvas canvas(200, 300);
  paintPineTree(canvas.context(),
                {.tree = {0, 0.3, 0, 1},
                 .snow = std::nullopt,
                 .highlight = std::nullopt,
                 .highlightSide = HighlightSide::right},
                100, 250, 200, 90);
  int top = 300;
  int bottom = -1;
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 200; ++x) {
      if (canvas.image().pixelAt(x, y).alpha > 128) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  EXPECT_NEAR(top, 50, 2) << "the tip at base − height";
  // The trunk reaches 0.04 × height below the base.
  EXPECT_NEAR(bottom, 258, 2);
}

// --- stars --------------------------------------------------------------------------------

TEST(PaintStars, StayInTheTopBandOfTheCanvas) {
  struct Case {
    double band;
    int count;
  };
  for (const Case c : {Case{0.56, 200}, Case{0.3, 120}}) {
    SCOPED_TRACE(c.band);
    TestCanvas canvas(2560, 400);
    paintStars(canvas.context(), 20261201, c.count, 2560, 400, c.band);
    // A star's glow reaches 5.8 × its radius, at most 2.2 pixels at this width.
    const int limit = static_cast<int>(std::ceil(c.band * 400 + 5.8 * 2.2)) + 1;
    int below = 0;
    int inside = 0;
    for (int y = 0; y < 400; ++y) {
      for (int x = 0; x < 2560; ++x) {
        if (canvas.image().pixelAt(x, y).alpha == 0) continue;
        (y > limit ? below : inside) += 1;
      }
    }
    EXPECT_EQ(below, 0);
    EXPECT_GT(inside, c.count) << "every star covers a few pixels";
  }
}

// --- the cabin window ---------------------------------------------------------------------

TEST(PaintCabinWindow, LitPanesInADarkFrameOnASnowySill) {
  TestCanvas canvas(200, 200);
  canvas.fill(0, 0, 0.2);
  paintCabinWindow(canvas.context(), 2, 2, {60, 50, 80, 90}, 1);
  const auto pixel = [&](int x, int y) { return canvas.image().pixelAt(x, y); };
  // A pane, a quarter in from the corner: warm light.
  EXPECT_GT(pixel(80, 72).red, 240);
  EXPECT_GT(pixel(80, 72).green, 170);
  EXPECT_LT(pixel(80, 72).blue, 200);
  // The muntins cross at the centre.
  EXPECT_LT(pixel(100, 95).red, 100);
  EXPECT_LT(pixel(100, 72).red, 100) << "the vertical muntin";
  // The frame, 4.5 pixels around the light.
  EXPECT_LT(pixel(57, 72).red, 60);
  // The sill under the frame's bottom edge (y 144.5), pale snow.
  EXPECT_GT(pixel(100, 146).blue, 180);
  EXPECT_GT(pixel(100, 146).red, 180);
}

// --- aurora -------------------------------------------------------------------------------

constexpr AuroraBand kBand{.startX = 0.1,
                           .endX = 0.9,
                           .baseY = 0.7,
                           .waveAmplitude = 0.05,
                           .phase = 2.1,
                           .thickness = 0.4,
                           .intensity = 1,
                           .hueMix = 0};

TEST(PaintAuroraBand, ZeroIntensityDrawsNothing) {
  TestCanvas canvas(320, 200);
  canvas.fill(0.1, 0.2, 0.3);
  std::vector<std::uint8_t> before(canvas.image().pixels().begin(), canvas.image().pixels().end());
  AuroraBand band = kBand;
  band.intensity = 0;
  paintAuroraBand(canvas.context(), band, 320, 200, 0.125);
  EXPECT_TRUE(std::ranges::equal(canvas.image().pixels(), before));
}

// The hue of a curtain from its top down: blue or violet above, green at its lower edge.
TEST(PaintAuroraBand, GreenLowerEdgeUnderACyanOrVioletTop) {
  struct Case {
    const char* name;
    double hueMix;
    bool violetTop;
  };
  const Case cases[] = {{"cyan-blue", 0, false}, {"violet", 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestCanvas canvas(640, 400);
    canvas.fill(0, 0, 0);
    AuroraBand band = kBand;
    band.hueMix = c.hueMix;
    paintAuroraBand(canvas.context(), band, 640, 400, 0.25);
    // The middle column of the curtain, top to bottom: where green leads most and where red
    // (the violet) or green-against-red (the cyan) leads most in the upper part.
    int greenRow = -1;
    int brightestTop = -1;
    double greenLead = 0;
    double topLead = -1e9;
    for (int y = 0; y < 400; ++y) {
      const CairoPixel p = canvas.image().pixelAt(320, y);
      const double lead = static_cast<double>(p.green) - std::max(p.red, p.blue);
      if (lead > greenLead) {
        greenLead = lead;
        greenRow = y;
      }
      const double blueLead = static_cast<double>(p.blue) - p.green;
      if (p.blue > 8 && blueLead > topLead) {
        topLead = blueLead;
        brightestTop = y;
      }
    }
    ASSERT_GE(greenRow, 0) << "no green in the curtain";
    ASSERT_GE(brightestTop, 0);
    EXPECT_LT(brightestTop, greenRow) << "blue above green";
    const CairoPixel top = canvas.image().pixelAt(320, brightestTop);
    EXPECT_EQ(top.red > top.green, c.violetTop)
        << "top (" << +top.red << ", " << +top.green << ", " << +top.blue << ")";
  }
}

}  // namespace
}  // namespace mistvale
