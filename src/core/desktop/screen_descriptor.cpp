/*
 * Turns a platform screen into the descriptor the overlays use, and maps global coordinates, where
 * y grows upward, to the screen's local ones, where y grows downward. The conversions all measure
 * from the frame's top-left corner, so points, rectangles and single heights agree. The hash at
 * the end covers every field that equality compares.
 */
#include "core/desktop/screen_descriptor.h"

#include <algorithm>
#include <cmath>

namespace mistvale {

ScreenDescriptor::ScreenDescriptor(std::uint32_t displayID, Rect frame, Rect visibleFrame,
                                   double backingScaleFactor, bool isPrimary,
                                   std::optional<Rect> auxiliaryTopLeftArea,
                                   std::optional<Rect> auxiliaryTopRightArea)
    : displayID(displayID),
      frame(frame),
      visibleFrame(visibleFrame),
      backingScaleFactor(backingScaleFactor),
      isPrimary(isPrimary),
      auxiliaryTopLeftArea(auxiliaryTopLeftArea),
      auxiliaryTopRightArea(auxiliaryTopRightArea) {}

ScreenDescriptor ScreenDescriptor::fromPlatformScreen(const PlatformScreen& screen) {
  // The primary screen is the one at the global origin; half a point of slack absorbs
  // rounding in the platform's conversions, and a screen exactly half a point away is not it.
  const bool isPrimary = std::abs(screen.frame.x) < 0.5 && std::abs(screen.frame.y) < 0.5;
  // Screens without a display number all get 0, so they share one key.
  ScreenDescriptor descriptor(screen.displayNumber.value_or(0), screen.frame, screen.visibleFrame,
                              screen.backingScaleFactor, isPrimary, screen.auxiliaryTopLeftArea,
                              screen.auxiliaryTopRightArea);
  // The constructor has no parameter for this strip; without the assignment it would stay absent.
  descriptor.compositorPanelStrip = screen.compositorPanelStrip;
  return descriptor;
}

double ScreenDescriptor::topInset() const {
  // With a frame top at 1080 and a visible top at 1053 the inset is 27; a visible frame reaching
  // above the screen gives 0.
  return std::max(0.0, frame.maxY() - visibleFrame.maxY());
}

Point ScreenDescriptor::localPoint(Point global) const {
  return Point{global.x - frame.minX(), frame.maxY() - global.y};
}

Rect ScreenDescriptor::localRect(Rect global) const {
  // The top edge is the rectangle's maxY, since global y points up: on a screen whose top is 1080,
  // a rectangle from y 100 to 300 lands at local y 780.
  return Rect{global.minX() - frame.minX(), frame.maxY() - global.maxY(), global.width,
              global.height};
}

double ScreenDescriptor::localY(double globalY) const {
  return frame.maxY() - globalY;
}

Size ScreenDescriptor::pixelSize() const {
  // A 1366-point width at scale 1.25 is 1707.5, which becomes 1708 pixels.
  return Size{std::round(frame.width * backingScaleFactor),
              std::round(frame.height * backingScaleFactor)};
}

}  // namespace mistvale

std::size_t std::hash<mistvale::ScreenDescriptor>::operator()(
    const mistvale::ScreenDescriptor& screen) const {
  namespace gh = mistvale::geometry_hash;
  std::size_t seed = 0;
  mistvale::hashCombine(seed, std::hash<std::uint32_t>{}(screen.displayID));
  mistvale::hashCombine(seed, gh::ofRect(screen.frame));
  mistvale::hashCombine(seed, gh::ofRect(screen.visibleFrame));
  mistvale::hashCombine(seed, gh::ofDouble(screen.backingScaleFactor));
  mistvale::hashCombine(seed, std::hash<bool>{}(screen.isPrimary));
  for (const auto& area :
       {screen.auxiliaryTopLeftArea, screen.auxiliaryTopRightArea, screen.compositorPanelStrip}) {
    // The flag marks which strip is present, so the same rectangle on the left or on the right
    // feeds in a different sequence.
    mistvale::hashCombine(seed, std::hash<bool>{}(area.has_value()));
    if (area) mistvale::hashCombine(seed, gh::ofRect(*area));
  }
  return seed;
}
