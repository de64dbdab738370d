#pragma once

#include <cstdint>
#include <vector>

#include "core/scene/ledge_id.h"

namespace mistvale {

// A stretch (lower x, upper x) of a ledge that no other window covers, screen-local points.
struct ExposedInterval {
  float lower = 0;
  float upper = 0;

  friend constexpr bool operator==(const ExposedInterval&, const ExposedInterval&) = default;
};

// Whether a ledge can be seen. A hidden ledge lies under a window in front of it: its pile is
// kept as it was, but it takes no snow, is not drawn and holds nothing until it shows again.
enum class LedgeVisibility : std::uint8_t { shown, hidden };

// One surface on which snow piles, as the overlay controller hands it to the scene: a
// window's exposed top edge or the Dock, in the screen's local space (points, y down).
struct LedgeGeometry {
  LedgeID id = LedgeID::window(0);
  // Left and right ends of the ledge.
  float minX = 0;
  float maxX = 0;
  // The ledge's y: the window's top edge or the Dock's top.
  float y = 0;
  // The uncovered stretches of the ledge; empty means the whole ledge is covered.
  std::vector<ExposedInterval> exposedIntervals;
  LedgeVisibility visibility = LedgeVisibility::shown;

  friend bool operator==(const LedgeGeometry&, const LedgeGeometry&) = default;
};

}  // namespace mistvale
