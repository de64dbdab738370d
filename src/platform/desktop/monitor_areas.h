#pragma once

#include <span>
#include <vector>

#include "platform/desktop/x11_window_properties.h"

namespace mistvale {

// A monitor as RandR lists it: the X screen it belongs to and its rectangle in that screen's
// root pixels.
struct MonitorArea {
  int xScreen = 0;
  PixelRect rect;
};

// Which monitors show pixels of their own, one flag per monitor in order: every monitor but
// one lying wholly within another monitor of the same X screen (a mirrored monitor, or a
// smaller one shown inside a larger), which would only draw the other's pixels a second
// time. Of monitors with the same rectangle the first keeps its own; an empty rectangle is
// left as it comes.
[[nodiscard]] std::vector<bool> monitorsWithOwnArea(std::span<const MonitorArea> monitors);

}  // namespace mistvale
