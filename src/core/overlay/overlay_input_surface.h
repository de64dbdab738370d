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

// The window and view of one overlay as far as play mode touches them: whether they take the
// mouse and the keyboard. Normally the overlay lets every click through to the desktop below;
// play mode makes it take the mouse, and sticky play mode lets the focus screen's window take
// the keyboard. The controller reads each property first and sets it only when it differs.
// Main thread only.
class OverlayInputSurface {
public:
  virtual ~OverlayInputSurface() = default;

  // Whether mouse events pass through the window to whatever lies below.
  [[nodiscard]] virtual bool ignoresMouseEvents() const = 0;
  virtual void setIgnoresMouseEvents(bool ignores) = 0;

  // Whether the view hears the pointer move with no button down.
  [[nodiscard]] virtual bool isMouseTrackingEnabled() const = 0;
  virtual void setMouseTrackingEnabled(bool enabled) = 0;

  // Whether the window may take the keyboard.
  [[nodiscard]] virtual bool allowsKeyFocus() const = 0;
  virtual void setAllowsKeyFocus(bool allows) = 0;

  // Whether the window holds the pointer for the application: presses then reach the overlay
  // under the pointer even where a window manager binds them (Alt with a button), on every
  // overlay that takes the mouse.
  [[nodiscard]] virtual bool holdsPointer() const = 0;
  virtual void setHoldsPointer(bool holds) = 0;

  // Brings the application forward and gives this window and its view the keyboard.
  virtual void takeKeyFocus() = 0;
};

}  // namespace mistvale
