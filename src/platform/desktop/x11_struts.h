#pragma once

#include <span>

#include "platform/desktop/x11_window_properties.h"

namespace mistvale {

// The part of `monitor` that the panels' struts leave free. Struts are measured from the
// root window's edges; each strut that reaches into the monitor pushes the monitor's edge on
// that side back past it. A strut of zero thickness, or one whose range misses the monitor,
// changes nothing.
[[nodiscard]] PixelRect visibleAreaOfMonitor(PixelRect monitor, PixelRect root,
                                             std::span<const StrutPartial> struts);

}  // namespace mistvale
