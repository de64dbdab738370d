#pragma once

#include <span>

#include "platform/desktop/x11_window_properties.h"

namespace mistvale {

// The part of `monitor` that the panels' struts leave free. Struts are measured from the root
// window's edges, so a strut reaches into every monitor between that edge and its inner edge;
// it only stands on the monitor its inner edge falls inside, and only that monitor's edge on
// that side is pushed back to it. A strut of zero thickness, one whose range along its edge
// misses the monitor, and one whose inner edge lies beyond or at the monitor's far side (a
// panel at the bottom of the upper of two stacked monitors, seen from the lower) change nothing.
[[nodiscard]] PixelRect visibleAreaOfMonitor(PixelRect monitor, PixelRect root,
                                             std::span<const StrutPartial> struts);

// How far the struts reach in from each edge of the root window at the most, whatever their
// ranges (left, right, top, bottom): what a window manager that publishes one work area for the
// whole screen leaves out of it for them. A strut whose range misses the root counts for nothing.
[[nodiscard]] FrameExtents rootStrutInsets(PixelRect root, std::span<const StrutPartial> struts);

}  // namespace mistvale
