#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/desktop/x11_session.h"
#include "platform/desktop/x11_window_properties.h"

namespace mistvale {

// The work areas a window manager publishes for the current desktop: the part of the screens
// that its own panels and margins leave to windows. Desktops whose panels are no dock windows
// (GNOME Shell's top bar) say where those are only here.
struct X11WorkAreas {
  // _NET_WORKAREA of the current desktop: one rectangle over every monitor.
  std::optional<PixelRect> desktop;
  // _GTK_WORKAREAS_D<current desktop>: one rectangle per monitor, where the manager sets it.
  std::vector<PixelRect> monitors;

  friend bool operator==(const X11WorkAreas&, const X11WorkAreas&) = default;
};

// Reads the work areas of the current desktop (desktop 0 when none is current); none of
// either kind where the window manager sets none. Fails only when the connection broke.
[[nodiscard]] Result<X11WorkAreas> readX11WorkAreas(const X11Session& session,
                                                    std::optional<std::uint32_t> currentDesktop);

// The part of `monitor` that windows may use: the monitor's own work area where the manager
// lists one inside it, else the monitor clipped to the desktop's work area; the whole monitor
// where neither says anything about it (or what they say leaves nothing of it).
[[nodiscard]] PixelRect workAreaOfMonitor(PixelRect monitor, const X11WorkAreas& areas);

// The overlap of two rectangles; none when they do not overlap.
[[nodiscard]] std::optional<PixelRect> overlapOf(PixelRect a, PixelRect b);

}  // namespace mistvale
