#pragma once

#include <functional>

#include "core/desktop/geometry.h"

namespace mistvale {

// Where one overlay's mouse and key events go, with screen-local points (origin top-left,
// y down). Every handler may be empty.
struct OverlayInputHandlers {
  std::function<void(Point)> onMouseDownLocal;
  // The point and the time since the previous mouse-down or drag, seconds.
  std::function<void(Point, float)> onMouseDraggedLocal;
  std::function<void(Point)> onMouseUpLocal;
  // Only while mouse tracking is on.
  std::function<void(Point)> onMouseMovedLocal;
  std::function<void()> onEscapePressed;
  std::function<void()> onSnowcatShortcutPressed;
};

}  // namespace mistvale
