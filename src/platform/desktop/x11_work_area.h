#pragma once

#include <cstdint>
#include <optional>
#include <span>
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

// The part of `monitor` left free for windows (and for what hangs from its top). The struts
// that stand on the monitor cut it (see visibleAreaOfMonitor), and so does the monitor's own
// work area where the manager lists one inside it; else the desktop's one work area, which spans
// every monitor of the X screen and which a manager cuts by every panel whatever monitor it stands
// on, counts only where it reaches further in than the struts in `struts` explain (a shell's
// top bar that is no dock window): on each side such a cut applies to the monitors whose span
// its edge falls inside, and only where the work area overlaps the monitor at all. The whole
// monitor where nothing says anything about it.
[[nodiscard]] PixelRect freeAreaOfMonitor(PixelRect monitor, PixelRect root,
                                          std::span<const StrutPartial> struts,
                                          const X11WorkAreas& areas);

// The strip at the bottom of `monitor` that the window manager keeps from windows for a panel
// it draws itself (Cinnamon's, which is no window): the part of the monitor below its work area
// that no strut of a dock window explains. Only the monitor's own work area (_GTK_WORKAREAS_D<n>)
// says so, or, where the manager publishes none, the desktop's one work area when its bottom edge
// falls within this monitor alone of `monitors` (all of the X screen's, this one among them), so
// that a panel-less monitor beside a panel's one stays without. None where nothing is reserved.
[[nodiscard]] std::optional<PixelRect> compositorPanelStrip(PixelRect monitor,
                                                            std::span<const PixelRect> monitors,
                                                            PixelRect root,
                                                            std::span<const StrutPartial> struts,
                                                            const X11WorkAreas& areas);

}  // namespace mistvale
