#pragma once

#include <cstdint>
#include <vector>

#include "core/scene/ledge_geometry.h"

namespace mistvale {

// The exposed bottom edge of one window, under which icicles hang, as the overlay controller
// builds it from the clipper's bottom segments: one record per window, in the screen's local
// space (points, y down).
struct WindowBottomLedge {
  // The window server's number of the window: key of its tracking and seed of its icicles.
  std::int64_t windowNumber = 0;
  // Left and right ends of the bottom edge on this screen.
  float minX = 0;
  float maxX = 0;
  // The bottom edge's y; icicles hang below it.
  float y = 0;
  // The uncovered pieces of the edge, in screen x, in the order given.
  std::vector<ExposedInterval> exposedIntervals;

  friend bool operator==(const WindowBottomLedge&, const WindowBottomLedge&) = default;
};

}  // namespace mistvale
