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

// How often, and how many milliseconds apart, the window checks whether the window manager has
// let go of it before it shows again.
constexpr int kUnmanageChecks = 25;
constexpr int kUnmanageCheckIntervalMs = 20;

// Qt's own X connection, or none on another platform.
xcb_connection_t* x11Connection() {
  const auto* x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 != nullptr ? x11->connection() : nullptr;
}

}  // namespace

OverlayWindow::OverlayWindow(QScreen* screen, const QRect& geometry) : QWindow(screen) {
  setSurfaceType(QSurface::OpenGLSurface);
  setFormat(overlaySurfaceFormat());
  setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
           Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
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
  setGeometry(placement);
}

// Window managers that move a window dragged with Alt and the left button (openbox's default
// binding, seen with openbox 3.6 under Xvfb) move the overlay when the user drags in play mode
// held with Alt, and leave it there, uncovering part of the screen. The overlay belongs to its
// screen, so it goes back as soon as the move is reported. A window manager that insists on
// the same other place twice in a row (one that keeps windows out of a panel's strip, say)
// wins, so that the two never keep moving the window back and forth.
void OverlayWindow::restorePlacementAfterWindowManagerMove() {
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
  raise();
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

// A window the window manager manages is stacked by it, and every manager puts a focused
// fullscreen window above all the others it manages. To show over one, the overlay leaves the
// manager (override-redirect: it is then stacked only by the requests of its own client) for
// as long as the fullscreen window is there; the change takes effect at the next map, so a
// shown window is mapped anew. Raising it again after the stacking changed never makes the
// manager move anything, so the two cannot keep pushing each other around.
//
// A managed window that is unmapped is let go by the window manager a moment later (it takes
// the window out of its frame); mapped again before that, the manager's late clean-up would
// take the new override-redirect window off the screen. So it shows again only once it is
// back on the root window, or after a short while where no frame ever held it.
void OverlayWindow::setStaysAboveFullscreen(bool stays) {
  if (stays == staysAboveFullscreen_) return;
  staysAboveFullscreen_ = stays;
  const bool wasShown = isVisible();
  if (wasShown) hide();
  setFlag(Qt::BypassWindowManagerHint, stays);
  if (!wasShown) return;
  if (stays) {
    awaitsUnmanage_ = true;
    showOnceUnmanaged(kUnmanageChecks);
  } else {
    applyVisibility();
  }
}

void OverlayWindow::showOnceUnmanaged(int checksLeft) {
  if (!awaitsUnmanage_) return;
  xcb_connection_t* connection = x11Connection();
  if (checksLeft > 0 && handle() != nullptr &&
      !isChildOfRoot(connection, static_cast<xcb_window_t>(winId()))) {
    QTimer::singleShot(kUnmanageCheckIntervalMs, this,
                       [this, checksLeft] { showOnceUnmanaged(checksLeft - 1); });
    return;
  }
  awaitsUnmanage_ = false;
  applyVisibility();
}

// Mistvale's own windows (the popover, its menus and tooltips) stay above the overlay: it goes
// on top of everything else and they are raised over it again.
void OverlayWindow::raiseAboveFullscreen() {
  if (!staysAboveFullscreen_ || !isVisible() || handle() == nullptr) return;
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
  raiseBelowOwnWindows(connection, static_cast<xcb_window_t>(winId()), own);
}

void OverlayWindow::applyVisibility() {
  if (awaitsUnmanage_) return;
  const bool show = wantsVisible_ && compositing_;
  if (show == isVisible()) return;
  if (!show) {
    hide();
    return;
  }
  create();
  // The window manager reads the states only when the window is mapped, so they are written
  // before every map.
  if (xcb_connection_t* connection = x11Connection()) {
    prepareOverlayWindowStates(connection, static_cast<xcb_window_t>(winId()));
    // The window grows when a monitor joins its X screen; until the next frame reaches the new
    // part, the server fills it with transparent pixels, not with an opaque rectangle.
    setTransparentBackground(connection, static_cast<xcb_window_t>(winId()));
  }
  showNormal();
  applyInputShape();
  // Mapped anew above everything, it goes back below Mistvale's own windows.
  raiseAboveFullscreen();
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
    case QEvent::Move:
    case QEvent::Resize: restorePlacementAfterWindowManagerMove(); break;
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
