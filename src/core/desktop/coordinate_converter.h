#pragma once

#include <span>

#include "core/desktop/geometry.h"
#include "core/desktop/screen_descriptor.h"

namespace mistvale {

// Flips between the desktop's global space (y up) and the window list's global space (y
// down) with the primary screen's height. A plain value; every operation is pure.
struct CoordinateConverter {
  CoordinateConverter() = default;
  explicit CoordinateConverter(double primaryScreenHeight)
      : primaryScreenHeight(primaryScreenHeight) {}
  // The height of the first primary screen in list order, else of the first screen, else 0.
  explicit CoordinateConverter(std::span<const ScreenDescriptor> screens);

  // (x, H − y − height, width, height): window list → global and back.
  [[nodiscard]] Rect flipRect(Rect rect) const;
  // (x, H − y).
  [[nodiscard]] Point flipPoint(Point point) const;

  friend bool operator==(const CoordinateConverter&, const CoordinateConverter&) = default;

  // The primary screen's frame height in points; 0 when there are no screens.
  double primaryScreenHeight = 0;
};

}  // namespace mistvale
