// The pixel rules the end-to-end tests judge snow by.

#include "snow_pixels.h"

#include <gtest/gtest.h>

namespace mistvale::testing {
namespace {

// Checks the pixel rules and area counts on hand-made colours and tiny pictures, so no desktop or
// screenshot is needed. The three colour tests feed single pixels to the threshold rules, which
// judge a pixel by its dimmest channel. The later tests build pictures as flat row-by-row arrays
// and check the functions that merge pictures or count over a clipped area. Expected values are
// worked out by hand, so changing a threshold or the clipping means working through these tables
// again.
TEST(SnowPixels, OnlyBrightColourlessPixelsCountAsSnow) {
  struct Case {
    const char* name;
    std::uint32_t pixel;
    bool snow;
  };
  constexpr Case cases[] = {
      {"white", 0xffffff, true},
      {"blue-white drift", 0xe6f0ff, true},
      {"dark window", 0x1e2b38, false},
      {"black desktop", 0x000000, false},
      {"half-lit flake", 0xa0a4a8, false},
      {"bright yellow", 0xffff40, false},
      {"pile's upper part", 0xc0c8d0, true},
  };
  // EXPECT lets the loop go on after a failing row, and the trace names the row in the message.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isSnowWhite(c.pixel), c.snow);
  }
}

TEST(SnowPixels, AnyFlakeButNoTerminalTextCountsOverBlack) {
  struct Case {
    const char* name;
    std::uint32_t pixel;
    bool flake;
  };
  // The rows bracket the threshold of 120: the far flake's dimmest channel is 140, the faint rim's
  // 96 and the text's 77. Red fails despite a full channel, because its blue is 32.
  constexpr Case cases[] = {
      {"near flake", 0xf0f4ff, true},         {"far flake", 0x8c9096, true},
      {"black terminal", 0x000000, false},    {"terminal text (gray30)", 0x4d4d4d, false},
      {"flake's faint rim", 0x60646a, false}, {"red", 0xff3020, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isFlakeOverBlack(c.pixel), c.flake);
  }
}

// The limit of 200 has to stay between the dimmest channels of one flake (0xbc, 188) and of two
// overlapping ones (0xec, 236).
TEST(SnowPixels, OverTheWallpaperOnlyTwoFlakesOverEachOtherAreBrighterThanAFlake) {
  struct Case {
    const char* name;
    std::uint32_t pixel;
    bool brighter;
  };
  // The most opaque flake (72 %) over the wallpaper (0x101820) is 0xbcbec1; two of them over
  // each other (92 %) 0xecedee.
  constexpr Case cases[] = {
      {"white text", 0xffffff, true},
      {"the most opaque flake", 0xbcbec1, false},
      {"two flakes over each other", 0xecedee, true},
      {"wallpaper", 0x101820, false},
      {"bright yellow", 0xffff40, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isBrighterThanAFlake(c.pixel), c.brighter);
  }
}

TEST(SnowPixels, DarkestOfKeepsWhatStaysAndDropsWhatMoves) {
  const ScreenImage first{.width = 3, .height = 1, .pixels = {0xffffff, 0xffffff, 0x102030}};
  const ScreenImage second{.width = 3, .height = 1, .pixels = {0xffffff, 0x203010, 0xffffff}};
  const ScreenImage pictures[] = {first, second};
  const ScreenImage darkest = darkestOf(pictures);
  EXPECT_EQ(darkest.width, 3);
  EXPECT_EQ(darkest.pixels, (std::vector<std::uint32_t>{0xffffff, 0x203010, 0x102030}));

  // Both pictures hold three pixels, so comparing pixel counts would not tell them apart; width
  // and height must be compared.
  const ScreenImage mixed[] = {first, {.width = 1, .height = 3, .pixels = first.pixels}};
  EXPECT_TRUE(darkestOf(mixed).pixels.empty()) << "pictures of different sizes";
  EXPECT_TRUE(darkestOf({}).pixels.empty());
  // Each channel on its own: a blue and a yellow pixel give black.
  const ScreenImage blue{.width = 1, .height = 1, .pixels = {0x0000ff}};
  const ScreenImage yellow{.width = 1, .height = 1, .pixels = {0xffff00}};
  // Taking the smaller of the two whole numbers would give 0x0000ff here, not black.
  const ScreenImage colours[] = {blue, yellow};
  EXPECT_EQ(darkestOf(colours).pixels, std::vector<std::uint32_t>{0x000000});
}

TEST(SnowPixels, ShareCountsColumnsWithSnowInTheBand) {
  ScreenImage image{.width = 10, .height = 4, .pixels = std::vector<std::uint32_t>(40, 0)};
  // Columns 2, 3 and 7 hold snow in row 1; column 5 only in row 3.
  for (int x : {2, 3, 7})
    image.pixels[static_cast<std::size_t>(10 + x)] = 0xffffff;
  // Index 35 is row 3, column 5 at ten pixels per row.
  image.pixels[35] = 0xffffff;

  struct Case {
    const char* name;
    PixelRect band;
    double share;
  };
  // The share is taken over the clipped width: the band from -10 to 4 keeps columns 0 to 3, two of
  // them with snow, giving 2/4 rather than 2/14. The last two bands have no columns left and must
  // give 0 instead of dividing by zero.
  const Case cases[] = {
      {"whole image", {0, 0, 10, 4}, 0.4},   {"rows 0 to 1", {0, 0, 10, 2}, 0.3},
      {"columns 2 to 3", {2, 0, 2, 2}, 1.0}, {"clipped at the left", {-10, 0, 14, 4}, 0.5},
      {"outside", {20, 0, 5, 4}, 0.0},       {"empty", {0, 0, 0, 4}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(snowColumnShare(image, c.band), c.share);
  }
}

TEST(SnowPixels, FlakePixelsCountsTheFlakesInTheAreaClippedToTheImage) {
  ScreenImage image{.width = 10, .height = 4, .pixels = std::vector<std::uint32_t>(40, 0)};
  // Flakes at (1, 0), (4, 2) and (9, 3); terminal text at (5, 2) does not count.
  image.pixels[1] = 0xf0f4ff;
  image.pixels[24] = 0x8c9096;
  image.pixels[39] = 0xffffff;
  image.pixels[25] = 0x4d4d4d;

  struct Case {
    const char* name;
    PixelRect area;
    int flakes;
  };
  // Areas that miss the image or have no width leave an empty range, so the count stays 0 and no
  // pixel is read.
  const Case cases[] = {
      {"whole image", {0, 0, 10, 4}, 3},     {"lower half", {0, 2, 10, 2}, 2},
      {"left of column 4", {0, 0, 4, 4}, 1}, {"past every edge", {-5, -5, 30, 30}, 3},
      {"outside", {20, 0, 5, 4}, 0},         {"empty", {0, 0, 0, 4}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(flakePixels(image, c.area), c.flakes);
  }
}

}  // namespace
}  // namespace mistvale::testing
