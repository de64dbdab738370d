/*
 * Decides from a window's raw X properties whether it is listed, on which layer, with what frame
 * and how opaque. x11WindowFromProperties ties the steps together: it tests visibility first, then
 * the layer, and either can drop the window, so frame and alpha are computed only for windows that
 * stay. The functions work on values already read and send no requests to the server. Two
 * rectangle helpers stand beside them.
 */
#include "platform/desktop/x11_window_properties.h"

#include <algorithm>
#include <limits>

namespace mistvale {

namespace {

// EWMH's _NET_WM_DESKTOP value of a window shown on every desktop.
constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;

bool contains(const std::vector<xcb_atom_t>& atoms, xcb_atom_t atom) {
  // An atom of NONE never matches, so a state whose atom is unset counts as absent.
  return atom != XCB_ATOM_NONE && std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

// The layer of one window type, or none when the type is not one we know.
std::optional<std::optional<std::int64_t>> layerOfType(xcb_atom_t type, const X11Atoms& atoms) {
  using Layer = std::optional<std::int64_t>;
  // The inner optional is the layer and the outer one says whether the type is known. The desktop
  // type is thus known but has no layer, which differs from the none returned for an unknown type.
  const std::pair<xcb_atom_t, Layer> table[] = {
      {atoms.netWmWindowTypeDesktop, std::nullopt},
      {atoms.netWmWindowTypeDock, kDockWindowLayer},
      {atoms.netWmWindowTypeNormal, kNormalWindowLayer},
      {atoms.netWmWindowTypeDialog, kNormalWindowLayer},
      {atoms.netWmWindowTypeSplash, kNormalWindowLayer},
      {atoms.netWmWindowTypeUtility, kFloatingWindowLayer},
      {atoms.netWmWindowTypeToolbar, kFloatingWindowLayer},
      {atoms.netWmWindowTypeMenu, kFloatingWindowLayer},
      {atoms.netWmWindowTypeNotification, kNotificationWindowLayer},
      {atoms.netWmWindowTypeDropdownMenu, kPopUpMenuWindowLayer},
      {atoms.netWmWindowTypePopupMenu, kPopUpMenuWindowLayer},
      {atoms.netWmWindowTypeCombo, kPopUpMenuWindowLayer},
      {atoms.netWmWindowTypeDnd, kTooltipWindowLayer},
      {atoms.netWmWindowTypeTooltip, kTooltipWindowLayer},
  };
  for (const auto& [atom, layer] : table) {
    if (atom != XCB_ATOM_NONE && atom == type) return layer;
  }
  return std::nullopt;
}

std::int64_t clampedSize(std::int64_t size) {
  return std::max<std::int64_t>(size, 0);
}

}  // namespace

std::optional<PixelRect> overlapOf(PixelRect a, PixelRect b) {
  const std::int64_t left = std::max(a.x, b.x);
  const std::int64_t top = std::max(a.y, b.y);
  const std::int64_t right = std::min(a.x + a.width, b.x + b.width);
  const std::int64_t bottom = std::min(a.y + a.height, b.y + b.height);
  // Rectangles that merely touch do not overlap: x 0 to 100 and 100 to 200 give none, while 0 to
  // 100 and 60 to 160 share 60 to 100.
  if (right <= left || bottom <= top) return std::nullopt;
  return PixelRect{left, top, right - left, bottom - top};
}

bool isWithin(const PixelRect& inner, const PixelRect& outer) {
  // Shared edges count as within, so a rectangle is within itself.
  return inner.x >= outer.x && inner.y >= outer.y &&
         inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

std::optional<std::int64_t> x11WindowLayer(const X11WindowProperties& window,
                                           const X11Atoms& atoms) {
  std::optional<std::optional<std::int64_t>> typed;
  // A window may list several types in order of preference; the first known one decides, and
  // unknown ones before it are skipped.
  for (xcb_atom_t type : window.types) {
    typed = layerOfType(type, atoms);
    if (typed) break;
  }
  // A desktop background window has no layer, which keeps it out of the window list.
  if (typed && !*typed) return std::nullopt;
  const std::int64_t layer = typed ? **typed : kNormalWindowLayer;
  // A panel stays the Dock even when it bypasses the window manager.
  if (layer == kDockWindowLayer) return layer;
  // Override-redirect windows (menus, tooltips and drag images, also of toolkits that set no
  // type) bypass the window manager and float above everything it manages.
  if (window.overrideRedirect) {
    // A known type can raise such a window above the notification layer but not leave it below;
    // without one it gets the layer reserved for this case.
    return typed ? std::max(layer, kNotificationWindowLayer) : kOverrideRedirectWindowLayer;
  }
  // Fullscreen is tested before "above", so a window with both states lands on the normal layer.
  if (layer < kDockWindowLayer && contains(window.states, atoms.netWmStateFullscreen)) {
    return kNormalWindowLayer;
  }
  if (layer < kFloatingWindowLayer && contains(window.states, atoms.netWmStateAbove)) {
    return kFloatingWindowLayer;
  }
  return layer;
}

bool isX11WindowShown(const X11WindowProperties& window, const X11Atoms& atoms,
                      std::optional<std::uint32_t> currentDesktop) {
  if (!window.viewable) return false;
  if (contains(window.states, atoms.netWmStateHidden)) return false;
  // A window is hidden for its desktop only when both numbers are known and differ; if either is
  // missing, it counts as shown.
  if (window.desktop && currentDesktop && *window.desktop != kAllDesktops &&
      *window.desktop != *currentDesktop) {
    return false;
  }
  return true;
}

PixelRect x11OuterFrame(const X11WindowProperties& window) {
  PixelRect frame = window.clientArea;
  const auto border = static_cast<std::int64_t>(window.borderWidth);
  // The border surrounds the client area, so it shifts the origin once and adds to the size twice:
  // x 100, width 400 and border 2 give x 98, width 404.
  frame = {frame.x - border, frame.y - border, frame.width + 2 * border, frame.height + 2 * border};
  if (window.frameExtents) {
    const auto [left, right, top, bottom] = *window.frameExtents;
    frame.x -= left;
    frame.y -= top;
    // Widened before adding, since the sum of two 32-bit extents could wrap.
    frame.width += static_cast<std::int64_t>(left) + right;
    frame.height += static_cast<std::int64_t>(top) + bottom;
  }
  // GTK extents are margins, such as shadows, that the client draws inside its own window, so they
  // are taken off where the manager's frame was added. A left of 20 and a right of 20 turn x 98,
  // width 404 into x 118, width 364.
  if (window.gtkFrameExtents) {
    const auto [left, right, top, bottom] = *window.gtkFrameExtents;
    frame.x += left;
    frame.y += top;
    frame.width = clampedSize(frame.width - left - right);
    frame.height = clampedSize(frame.height - top - bottom);
  }
  return frame;
}

double x11WindowAlpha(const X11WindowProperties& window) {
  // A window without the opacity property is fully opaque; otherwise 0 maps to 0 and 0xFFFFFFFF to
  // exactly 1.
  if (!window.opacity) return 1;
  return static_cast<double>(*window.opacity) /
         static_cast<double>(std::numeric_limits<std::uint32_t>::max());
}

std::optional<X11Window> x11WindowFromProperties(const X11WindowProperties& window,
                                                 const X11Atoms& atoms,
                                                 std::optional<std::uint32_t> currentDesktop) {
  if (!isX11WindowShown(window, atoms, currentDesktop)) return std::nullopt;
  const auto layer = x11WindowLayer(window, atoms);
  if (!layer) return std::nullopt;
  return X11Window{
      .windowNumber = window.window,
      .ownerPID = window.ownerPID,
      .layer = *layer,
      .frame = x11OuterFrame(window),
      .alpha = x11WindowAlpha(window),
  };
}

}  // namespace mistvale
