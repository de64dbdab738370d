#include "snow_pixels.h"

#include <algorithm>

namespace mistvale::testing {

bool isSnowWhite(std::uint32_t pixel) {
  const int r = static_cast<int>((pixel >> 16) & 0xff);
  const int g = static_cast<int>((pixel >> 8) & 0xff);
  const int b = static_cast<int>(pixel & 0xff);
  // Falling flakes are drawn at most about three-quarters opaque, so over a dark background
  // they stay below this; piled snow is drawn nearly opaque.
  constexpr int kMinimum = 200;
  return std::min({r, g, b}) >= kMinimum;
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
