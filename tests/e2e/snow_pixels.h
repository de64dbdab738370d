#pragma once

#include <span>

#include "platform/desktop/x11_window_properties.h"
#include "xvfb_framebuffer.h"

namespace mistvale::testing {

// Whether a pixel is lit like piled snow: bright and nearly colourless, where the desktop and
// the test's client windows are dark.
[[nodiscard]] bool isSnowWhite(std::uint32_t pixel);

// Whether a pixel over a black window shows a flake of any depth: far flakes are drawn dim and
// small, so a single picture holds only a few dozen snow-white pixels, but thousands this bright.
// The test terminals' own text (gray30) stays below it.
[[nodiscard]] bool isFlakeOverBlack(std::uint32_t pixel);

// Whether a pixel over the test desktop's dark wallpaper is brighter than any single flake is
// drawn there. A flake is at most 72 % opaque, which over the wallpaper leaves its dimmest
// channel at 188; text, a snowball or the pointer are brighter, and of the snow only two of the
// most opaque flakes lying over each other.
[[nodiscard]] bool isBrighterThanAFlake(std::uint32_t pixel);

// How many pixels of `area` (clipped to the image) meet `rule`.
[[nodiscard]] int countPixels(const ScreenImage& image, const PixelRect& area,
                              bool (*rule)(std::uint32_t));

// How many pixels of `area` (clipped to the image) show a flake over black (isFlakeOverBlack).
[[nodiscard]] int flakePixels(const ScreenImage& image, const PixelRect& area);

// The darkest value of every channel of every pixel over pictures of one size taken a moment
// apart: what stays (piled snow, windows) keeps its colour, while falling flakes, which move
// further than their own size between the pictures, drop out. Empty when `images` is empty
// or their sizes differ.
[[nodiscard]] ScreenImage darkestOf(std::span<const ScreenImage> images);

// The share (0…1) of the columns of `band` that hold at least one snow-white pixel; the band
// is clipped to the image, and an empty band gives 0.
[[nodiscard]] double snowColumnShare(const ScreenImage& image, const PixelRect& band);

}  // namespace mistvale::testing
