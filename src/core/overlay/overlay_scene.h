#pragma once

#include <optional>
#include <span>

#include "core/desktop/dock_ledge.h"
#include "core/desktop/geometry.h"
#include "core/scene/ledge_geometry.h"
#include "core/scene/window_bottom_ledge.h"

namespace mistvale {

// What the render-state pass hands to one screen's scene. Everything is in that screen's
// local space (points, origin top-left, y down). Main thread only.
class OverlayScene {
public:
  virtual ~OverlayScene() = default;

  // The Dock's ledge on this screen, or its absence; given on every pass, paused or not.
  virtual void updateDockLedge(const std::optional<DockLedge>& ledge) = 0;

  // The surfaces on which snow piles (window tops and the Dock), the bottom edges under which
  // icicles hang, and the rectangles of the windows with a top ledge, in the order of the
  // tops. Three empty lists remove every window and Dock ledge.
  virtual void updateLedges(std::span<const LedgeGeometry> tops,
                            std::span<const WindowBottomLedge> bottoms,
                            std::span<const Rect> windowRects) = 0;
};

}  // namespace mistvale
