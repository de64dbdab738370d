#include "app/overlay/overlay_window.h"

#include <xcb/xcb.h>

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QSurfaceFormat>
#include <QTimer>
#include <cmath>
#include <cstdint>
#include <vector>

#include "app/overlay/overlay_surface_format.h"
#include "core/base/log.h"
#include "platform/overlay/x11_overlay_window.h"

namespace mistvale {

namespace {

// Qt's own X connection, or none on another platform.
xcb_connection_t* x11Connection() {
  const auto* x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 != nullptr ? x11->connection() : nullptr;
}

}  // namespace

// The window bypasses the window manager for good (override-redirect): it covers its X screen
// from 0,0 at the screen's full size, and a managed window is placed, sized and stacked by the
// manager's own rules. Each of them was seen to take the overlay over: mutter and muffin make an
// undecorated window of a monitor's size fullscreen ("legacy fullscreen") and then hide their
// panels; xfwm4 places it below a top panel's strut; marco refits it to the work area after
// any fullscreen window; KWin may clamp it to the work area and keep it there; and every
// manager stacks a focused fullscreen window above it. Unmanaged, it is placed only by its
// client and stacked only by its client's requests: it goes above the managed windows whenever
// their stacking changes (see raiseAboveOtherWindows).
OverlayWindow::OverlayWindow(QScreen* screen, const QRect& geometry) : QWindow(screen) {
  setSurfaceType(QSurface::OpenGLSurface);
  setFormat(overlaySurfaceFormat());
  setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
           Qt::BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
  setTitle(QStringLiteral("Mistvale"));
  // A window without a cursor of its own shows its parent's, and an X root window without one
  // shows the server's bare "X": in play mode, where the overlay takes the pointer, that is
  // the desktop's ordinary arrow instead.
  setCursor(Qt::ArrowCursor);
  setPlacement(geometry);
}

void OverlayWindow::setPlacement(const QRect& placement) {
  placement_ = placement;
  lastRefusedGeometry_ = QRect();
  pixelHeight_.reset();
  setGeometry(placement);
}

int OverlayWindow::pixelHeight() const {
  if (pixelHeight_) return *pixelHeight_;
  xcb_connection_t* connection = x11Connection();
  if (connection != nullptr && handle() != nullptr) {
    pixelHeight_ = windowPixelHeight(connection, static_cast<xcb_window_t>(winId()));
  }
  // Without an answer, what Qt believes; asked again next time.
  return pixelHeight_.value_or(static_cast<int>(std::lround(height() * devicePixelRatio())));
}

// No window manager places the overlay, but any client may still move or resize it (xdotool
// does, and KWin did while it managed the window, clamping it to the work area). The overlay
// belongs to its screen, so it goes back as soon as the change is reported; should something
// insist on the same other place twice in a row, it wins, so that the two never keep moving
// the window back and forth, and the monitors' parts follow the window's real size (see
// InteractiveOverlayGLView::pixelViewport).
void OverlayWindow::restorePlacementAfterForeignMove() {
  const QRect current = geometry();
  if (placement_.isNull() || current == placement_ || current == lastRefusedGeometry_) return;
  lastRefusedGeometry_ = current;
  ++restoredPlacementCount_;
  setGeometry(placement_);
}

OverlayWindow::~OverlayWindow() = default;

void OverlayWindow::setAllowsKeyFocus(bool allows) {
  if (allows == allowsKeyFocus_) return;
  allowsKeyFocus_ = allows;
  setFlag(Qt::WindowDoesNotAcceptFocus, !allows);
}

void OverlayWindow::setHoldsPointer(bool holds) {
  if (holds == holdsPointer_) return;
  holdsPointer_ = holds;
  applyPointerGrab();
}

// Many window managers bind Alt with a mouse button to moving windows and take such presses
// through a passive grab on every window before its client sees them, which would turn every
// drag of play mode held with Alt into a move of the overlay. A passive grab fires only while
// nobody holds the pointer, so in that play mode the focus screen's overlay holds it actively,
// with the application's own windows getting their events as usual: a press on another
// monitor reaches that monitor's overlay, at its own coordinates. Sticky play mode needs no
// Alt and leaves the pointer free. The X server ends a grab when its window is unmapped.
void OverlayWindow::applyPointerGrab() {
  const bool wants = holdsPointer_ && !inputRegion_.empty() && isExposed();
  if (wants == grabsPointer_) return;
  xcb_connection_t* connection = x11Connection();
  if (wants) {
    grabsPointer_ = holdPointer(connection, static_cast<xcb_window_t>(winId()));
    if (!grabsPointer_) logDebug("OverlayWindow: the pointer could not be held for play mode");
  } else {
    releasePointer(connection);
    grabsPointer_ = false;
  }
}

void OverlayWindow::takeKeyFocus() {
  if (!allowsKeyFocus_ || !isVisible()) return;
  raiseAboveOtherWindows();
  requestActivate();
}

void OverlayWindow::setInputRegion(std::vector<QRect> region) {
  if (region == inputRegion_) return;
  inputRegion_ = std::move(region);
  applyInputShape();
  applyPointerGrab();
}

void OverlayWindow::setWantsVisible(bool wants) {
  if (wants == wantsVisible_) return;
  wantsVisible_ = wants;
  applyVisibility();
}

void OverlayWindow::setCompositing(bool compositing) {
  if (compositing == compositing_) return;
  compositing_ = compositing;
  applyVisibility();
}

// The overlay goes above every managed window but not always to the top of the stack: other
// programs' override-redirect windows showing over the managed ones (a screen locker's, menus,
// tooltips) stay above it, while Mistvale's own (the popover, its menus and tooltips) follow
// right above it.
void OverlayWindow::raiseAboveOtherWindows() {
  if (!isVisible() || handle() == nullptr) return;
  xcb_connection_t* connection = x11Connection();
  if (connection == nullptr) {
    raise();
    return;
  }
  std::vector<xcb_window_t> own;
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    if (window == this || qobject_cast<OverlayWindow*>(window) != nullptr || !window->isVisible() ||
        window->handle() == nullptr) {
      continue;
    }
    own.push_back(static_cast<xcb_window_t>(window->winId()));
  }
  stackAboveManagedWindows(connection, static_cast<xcb_window_t>(winId()), own);
}

void OverlayWindow::applyVisibility() {
  const bool show = wantsVisible_ && compositing_;
  if (show == isVisible()) return;
  if (!show) {
    hide();
    return;
  }
  create();
  // No window manager reads the states of an unmanaged window, but compositing managers'
  // window rules and desktop tools do; they are written before every map.
  if (xcb_connection_t* connection = x11Connection()) {
    prepareOverlayWindowStates(connection, static_cast<xcb_window_t>(winId()));
    // The window grows when a monitor joins its X screen; until the next frame reaches the new
    // part, the server fills it with transparent pixels, not with an opaque rectangle.
    setTransparentBackground(connection, static_cast<xcb_window_t>(winId()));
  }
  showNormal();
  applyInputShape();
  // Mapped anew, it goes back above the managed windows, under other programs' unmanaged ones
  // and Mistvale's own.
  raiseAboveOtherWindows();
}

void OverlayWindow::applyInputShape() {
  if (!handle()) return;
  xcb_connection_t* connection = x11Connection();
  if (connection == nullptr) return;
  // The shape is in the window's pixels; Qt's coordinates are scaled by the pixel ratio.
  const double ratio = devicePixelRatio();
  std::vector<xcb_rectangle_t> rectangles;
  rectangles.reserve(inputRegion_.size());
  for (const QRect& r : inputRegion_) {
    rectangles.push_back({static_cast<std::int16_t>(std::lround(r.x() * ratio)),
                          static_cast<std::int16_t>(std::lround(r.y() * ratio)),
                          static_cast<std::uint16_t>(std::lround(r.width() * ratio)),
                          static_cast<std::uint16_t>(std::lround(r.height() * ratio))});
  }
  ::mistvale::setInputRegion(connection, static_cast<xcb_window_t>(winId()), rectangles);
}

bool OverlayWindow::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::Expose:
      // A reparenting window manager copies the input shape to the frame it makes at each
      // map only when the shape changes afterwards, so it is set again once the window shows.
      if (isExposed()) applyInputShape();
      applyPointerGrab();
      break;
    case QEvent::Resize:
      pixelHeight_.reset();
      restorePlacementAfterForeignMove();
      break;
    case QEvent::Move: restorePlacementAfterForeignMove(); break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
      if (eventHandler_ && eventHandler_(event)) {
        event->accept();
        return true;
      }
      break;
    default: break;
  }
  return QWindow::event(event);
}

}  // namespace mistvale
