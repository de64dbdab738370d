#include "snow_pixels.h"

#include <algorithm>

namespace mistvale::testing {

bool isSnowWhite(std::uint32_t pixel) {
  const int r = static_cast<int>((pixel >> 16) & 0xff);
  const int g = static_cast<int>((pixel >> 8) & 0xff);
  const int b = static_cast<int>(pixel & 0xff);
  // The top of a pile is drawn nearly opaque, its base about three-quarters opaque; over a
  // dark background the upper part of any pile a few points high is brighter than this.
  constexpr int kMinimum = 180;
  return std::min({r, g, b}) >= kMinimum;
}

bool isFlakeOverBlack(std::uint32_t pixel) {
  const int r = static_cast<int>((pixel >> 16) & 0xff);
  const int g = static_cast<int>((pixel >> 8) & 0xff);
  const int b = static_cast<int>(pixel & 0xff);
  constexpr int kMinimum = 120;
  return std::min({r, g, b}) >= kMinimum;
}

int flakePixels(const ScreenImage& image, const PixelRect& area) {
  const std::int64_t left = std::max<std::int64_t>(area.x, 0);
  const std::int64_t right = std::min<std::int64_t>(area.x + area.width, image.width);
  const std::int64_t top = std::max<std::int64_t>(area.y, 0);
  const std::int64_t bottom = std::min<std::int64_t>(area.y + area.height, image.height);
  int count = 0;
  for (std::int64_t y = top; y < bottom; ++y) {
    for (std::int64_t x = left; x < right; ++x) {
      if (isFlakeOverBlack(image.at(static_cast<int>(x), static_cast<int>(y)))) ++count;
    }
  }
  return count;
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
  const std::int64_t left = std::max<std::int64_t>(band.x, 0);
  const std::int64_t right = std::min<std::int64_t>(band.x + band.width, image.width);
  const std::int64_t top = std::max<std::int64_t>(band.y, 0);
  const std::int64_t bottom = std::min<std::int64_t>(band.y + band.height, image.height);
  if (left >= right || top >= bottom) return 0;
  std::int64_t lit = 0;
  for (std::int64_t x = left; x < right; ++x) {
    for (std::int64_t y = top; y < bottom; ++y) {
      if (isSnowWhite(image.at(static_cast<int>(x), static_cast<int>(y)))) {
        ++lit;
        break;
      }
    }
  }
  return static_cast<double>(lit) / static_cast<double>(right - left);
}

}  // namespace mistvale::testing
