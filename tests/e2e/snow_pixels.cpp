#include "snow_pixels.h"

#include <algorithm>

namespace mistvale::testing {

namespace {

// The dimmest of a pixel's three channels: over a black or dark window, how bright what is
// drawn there is at least.
int dimmestChannel(std::uint32_t pixel) {
  const int r = static_cast<int>((pixel >> 16) & 0xff);
  const int g = static_cast<int>((pixel >> 8) & 0xff);
  const int b = static_cast<int>(pixel & 0xff);
  return std::min({r, g, b});
}

// An area cut to the image's pixels, as half-open column and row ranges; empty ranges when
// they do not meet.
struct ClippedArea {
  std::int64_t left;
  std::int64_t right;
  std::int64_t top;
  std::int64_t bottom;

  [[nodiscard]] bool isEmpty() const { return left >= right || top >= bottom; }
};

ClippedArea clipped(const PixelRect& area, const ScreenImage& image) {
  return {std::max<std::int64_t>(area.x, 0),
          std::min<std::int64_t>(area.x + area.width, image.width),
          std::max<std::int64_t>(area.y, 0),
          std::min<std::int64_t>(area.y + area.height, image.height)};
}

}  // namespace

bool isSnowWhite(std::uint32_t pixel) {
  // The top of a pile is drawn nearly opaque, its base about three-quarters opaque; over a
  // dark background the upper part of any pile a few points high is brighter than this.
  constexpr int kMinimum = 180;
  return dimmestChannel(pixel) >= kMinimum;
}

bool isFlakeOverBlack(std::uint32_t pixel) {
  constexpr int kMinimum = 120;
  return dimmestChannel(pixel) >= kMinimum;
}

bool isBrighterThanAFlake(std::uint32_t pixel) {
  constexpr int kMinimum = 200;
  return dimmestChannel(pixel) >= kMinimum;
}

int countPixels(const ScreenImage& image, const PixelRect& area, bool (*rule)(std::uint32_t)) {
  const ClippedArea cut = clipped(area, image);
  int count = 0;
  for (std::int64_t y = cut.top; y < cut.bottom; ++y) {
    for (std::int64_t x = cut.left; x < cut.right; ++x) {
      if (rule(image.at(static_cast<int>(x), static_cast<int>(y)))) ++count;
    }
  }
  return count;
}

int flakePixels(const ScreenImage& image, const PixelRect& area) {
  return countPixels(image, area, isFlakeOverBlack);
}

ScreenImage darkestOf(std::span<const ScreenImage> images) {
  if (images.empty()) return {};
  ScreenImage darkest = images.front();
  for (const ScreenImage& image : images.subspan(1)) {
    if (image.width != darkest.width || image.height != darkest.height) return {};
    for (std::size_t i = 0; i < darkest.pixels.size(); ++i) {
      const std::uint32_t a = darkest.pixels[i];
      const std::uint32_t b = image.pixels[i];
      std::uint32_t result = 0;
      for (int shift : {16, 8, 0}) {
        result |= std::min((a >> shift) & 0xffu, (b >> shift) & 0xffu) << shift;
      }
      darkest.pixels[i] = result;
    }
  }
  return darkest;
}

double snowColumnShare(const ScreenImage& image, const PixelRect& band) {
  const ClippedArea cut = clipped(band, image);
  if (cut.isEmpty()) return 0;
  std::int64_t lit = 0;
  for (std::int64_t x = cut.left; x < cut.right; ++x) {
    for (std::int64_t y = cut.top; y < cut.bottom; ++y) {
      if (isSnowWhite(image.at(static_cast<int>(x), static_cast<int>(y)))) {
        ++lit;
        break;
      }
    }
  }
  return static_cast<double>(lit) / static_cast<double>(cut.right - cut.left);
}

}  // namespace mistvale::testing
