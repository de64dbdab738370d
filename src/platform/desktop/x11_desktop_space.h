#pragma once

#include <cstdint>

#include "core/desktop/geometry.h"
#include "platform/desktop/x11_window_properties.h"

namespace mistvale {

// Converts the X root window's pixels (origin at the root's top-left, y down) into the
// desktop's spaces, which are relative to the primary monitor wherever it sits in the root
// window. X11 has one scale for the whole root window: points are pixels divided by it.
class X11DesktopSpace {
public:
  X11DesktopSpace(PixelRect primaryMonitor, double pixelsPerPoint);

  // Into the window list's space: points, origin at the primary monitor's top-left, y down.
  [[nodiscard]] Rect windowListRect(PixelRect pixels) const;
  // Into the desktop's global space: points, origin at the primary monitor's bottom-left,
  // y up.
  [[nodiscard]] Rect globalRect(PixelRect pixels) const;
  // The centre of the pixel at (x, y), in the desktop's global space. Taking the centre keeps
  // every pixel of a monitor inside its frame: the top row of a monitor maps half a point
  // below the frame's top edge instead of onto it, where it would count as off-screen.
  [[nodiscard]] Point globalPointAtPixel(std::int64_t x, std::int64_t y) const;

private:
  PixelRect primary_;
  double pixelsPerPoint_;
};

}  // namespace mistvale
