/*
 * Mirrors y about the primary screen's height, chosen once at construction, so the same flip
 * converts both ways.
 */
#include "core/desktop/coordinate_converter.h"

namespace mistvale {

CoordinateConverter::CoordinateConverter(std::span<const ScreenDescriptor> screens) {
  if (screens.empty()) return;
  const ScreenDescriptor* chosen = &screens.front();
  for (const ScreenDescriptor& screen : screens) {
    if (screen.isPrimary) {
      chosen = &screen;
      break;
    }
  }
  primaryScreenHeight = chosen->frame.height;
}

// The rectangle's height is subtracted too, because its origin moves to the opposite edge: H 900,
// y 100, height 200 give 600.
Rect CoordinateConverter::flipRect(Rect rect) const {
  return Rect{rect.x, primaryScreenHeight - rect.y - rect.height, rect.width, rect.height};
}

Point CoordinateConverter::flipPoint(Point point) const {
  return Point{point.x, primaryScreenHeight - point.y};
}

}  // namespace mistvale
