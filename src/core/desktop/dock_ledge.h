#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "core/desktop/dock_placement.h"
#include "core/desktop/geometry.h"
#include "core/desktop/screen_descriptor.h"
#include "core/desktop/tracked_window.h"

namespace mistvale {

// The Dock's top edge on one screen as a surface for snow, in that screen's local space
// (points, origin top-left, y down).
struct DockLedge {
  DockLedge() = default;
  DockLedge(std::uint32_t displayID, DockPlacement placement, double minX, double maxX, double topY,
            Rect localDockRect)
      : displayID(displayID),
        placement(placement),
        minX(minX),
        maxX(maxX),
        topY(topY),
        localDockRect(localDockRect) {}

  // Locates the Dock on `screen` from the Dock's window in `windows` (front to back): a window
  // of the Dock's layer (and of `dockPID` when given) along the edge where the screen's
  // visible frame stops short of its frame. None when the Dock takes no space on this screen,
  // when no such window stands there, or when it is too short to hold snow.
  [[nodiscard]] static std::optional<DockLedge> detect(const ScreenDescriptor& screen,
                                                       std::span<const TrackedWindow> windows,
                                                       std::optional<std::int32_t> dockPID);

  // Locates a desktop panel or dock on `screen` from the windows of the Dock's layer that
  // stand at its bottom edge or, failing that, at its left or right edge, whatever their
  // owner and width: on X11 every window of the dock type is one (the panels of XFCE, KDE,
  // MATE, Cinnamon and LXDE span the whole width), and a desktop's top panel and its bottom
  // dock may come from different programs. The bottom wins over the sides; on one edge the
  // largest window wins, the frontmost among equal ones. Its ledge is the window's real top
  // edge (a side dock's upper end). None when no such window stands on this screen, or when
  // its span on the screen is too short to hold snow.
  [[nodiscard]] static std::optional<DockLedge> detectEdgeWindow(
      const ScreenDescriptor& screen, std::span<const TrackedWindow> windows);

  // Locates a panel that the window manager draws itself (Cinnamon's, no window at all) from
  // the strip the screen's own work area keeps at its bottom (`compositorPanelStrip`): its top
  // edge is the ledge, unless a window of the Dock's layer stands in the strip (then that window
  // is the panel, found by the detectors above, or the strip is no panel). None on a screen
  // without such a strip, or when it is too short to hold snow.
  [[nodiscard]] static std::optional<DockLedge> detectCompositorPanel(
      const ScreenDescriptor& screen, std::span<const TrackedWindow> windows);

  friend bool operator==(const DockLedge&, const DockLedge&) = default;

  std::uint32_t displayID = 0;
  DockPlacement placement = DockPlacement::bottom;
  // The left and right ends of the Dock's top edge.
  double minX = 0;
  double maxX = 0;
  // The y of the Dock's top edge, on which snow rests.
  double topY = 0;
  // The Dock's area; its x and y equal minX and topY, its width maxX − minX.
  Rect localDockRect;
};

}  // namespace mistvale

template <>
struct std::hash<mistvale::DockLedge> {
  std::size_t operator()(const mistvale::DockLedge& ledge) const;
};
