/*
 * Subtracts the primary monitor's origin from root pixels and divides by the scale; the two
 * conversions into global space also flip y about that monitor's bottom edge.
 */
#include "platform/desktop/x11_desktop_space.h"

#include <cmath>

namespace mistvale {

// A scale that is NaN, infinite, zero or negative becomes 1, so no conversion divides by zero.
X11DesktopSpace::X11DesktopSpace(PixelRect primaryMonitor, double pixelsPerPoint)
    : primary_(primaryMonitor),
      pixelsPerPoint_(std::isfinite(pixelsPerPoint) && pixelsPerPoint > 0 ? pixelsPerPoint : 1) {}

Rect X11DesktopSpace::windowListRect(PixelRect pixels) const {
  const double s = pixelsPerPoint_;
  return {static_cast<double>(pixels.x - primary_.x) / s,
          static_cast<double>(pixels.y - primary_.y) / s, static_cast<double>(pixels.width) / s,
          static_cast<double>(pixels.height) / s};
}

Rect X11DesktopSpace::globalRect(PixelRect pixels) const {
  const double s = pixelsPerPoint_;
  const std::int64_t primaryBottom = primary_.y + primary_.height;
  // With y up, the origin is the rectangle's lower edge: on a primary 1080 high at y 0, pixels at
  // y 100 and 200 high give 1080 - 300 = 780 at scale 1.
  return {static_cast<double>(pixels.x - primary_.x) / s,
          static_cast<double>(primaryBottom - (pixels.y + pixels.height)) / s,
          static_cast<double>(pixels.width) / s, static_cast<double>(pixels.height) / s};
}

Point X11DesktopSpace::globalPointAtPixel(std::int64_t x, std::int64_t y) const {
  const double s = pixelsPerPoint_;
  const auto primaryBottom = static_cast<double>(primary_.y + primary_.height);
  return {(static_cast<double>(x - primary_.x) + 0.5) / s,
          (primaryBottom - (static_cast<double>(y) + 0.5)) / s};
}

}  // namespace mistvale
