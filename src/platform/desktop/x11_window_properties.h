#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/desktop/x11_atoms.h"

namespace mistvale {

// A rectangle in the X root window's pixels (origin top-left, y down).
struct PixelRect {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;

  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The overlap of two rectangles; none when they do not overlap.
[[nodiscard]] std::optional<PixelRect> overlapOf(PixelRect a, PixelRect b);

// Whether `inner` lies wholly within `outer`, edges included.
[[nodiscard]] bool isWithin(const PixelRect& inner, const PixelRect& outer);

// Frame extents as EWMH stores them: left, right, top, bottom, in pixels.
using FrameExtents = std::array<std::uint32_t, 4>;

// _NET_WM_STRUT_PARTIAL: left, right, top, bottom, then the start and end of each along its
// edge (left_start_y, left_end_y, right_start_y, right_end_y, top_start_x, top_end_x,
// bottom_start_x, bottom_end_x), in root pixels.
using StrutPartial = std::array<std::uint32_t, 12>;

// What the X server says about one top-level window, gathered by X11WindowLister.
struct X11WindowProperties {
  xcb_window_t window = XCB_WINDOW_NONE;
  bool viewable = false;
  bool overrideRedirect = false;
  // The client area (inside the border) in root coordinates.
  PixelRect clientArea;
  // The X border around the client area; window managers set it to 0 on the windows they
  // frame, but an unmanaged window may have one.
  std::uint32_t borderWidth = 0;
  std::vector<xcb_atom_t> types;
  std::vector<xcb_atom_t> states;
  std::optional<std::uint32_t> desktop;
  std::optional<FrameExtents> frameExtents;
  std::optional<FrameExtents> gtkFrameExtents;
  std::optional<std::uint32_t> opacity;
  // The space a panel reserves at the root window's edges; _NET_WM_STRUT (without the
  // ranges) reads as a partial strut that spans its whole edge.
  std::optional<StrutPartial> strut;
  // From the X-Resource extension, else from _NET_WM_PID; none when neither says.
  std::optional<std::int32_t> ownerPID;
};

// One window of the desktop as the window list reports it.
struct X11Window {
  std::int64_t windowNumber = 0;
  std::optional<std::int32_t> ownerPID;
  std::int64_t layer = 0;
  // The outer frame (decorations included, client-side shadows excluded) in root pixels.
  PixelRect frame;
  double alpha = 1;

  friend bool operator==(const X11Window&, const X11Window&) = default;
};

// The layers that window types and states map to, in the window server's sense: 0 holds
// ordinary windows, the Dock sits at 20 and everything from 24 up floats above any
// application and is never taken for one (the tracker drops it).
inline constexpr std::int64_t kNormalWindowLayer = 0;
inline constexpr std::int64_t kFloatingWindowLayer = 3;
inline constexpr std::int64_t kDockWindowLayer = 20;
inline constexpr std::int64_t kNotificationWindowLayer = 24;
inline constexpr std::int64_t kPopUpMenuWindowLayer = 101;
inline constexpr std::int64_t kTooltipWindowLayer = 102;
inline constexpr std::int64_t kOverrideRedirectWindowLayer = 1000;

// The layer of a window from its type and state; none for desktop windows (the wallpaper
// window of a file manager), which are dropped. The first type the window names that is
// known decides, as EWMH asks; a window without a known type is a normal one.
[[nodiscard]] std::optional<std::int64_t> x11WindowLayer(const X11WindowProperties& window,
                                                         const X11Atoms& atoms);

// Whether the window is shown now: viewable, not minimised (hidden) and on the current
// desktop or on all of them.
[[nodiscard]] bool isX11WindowShown(const X11WindowProperties& window, const X11Atoms& atoms,
                                    std::optional<std::uint32_t> currentDesktop);

// The outer frame: the client area grown by its X border and the window manager's
// decorations, and shrunk by a client-side decorated window's invisible shadow margins.
[[nodiscard]] PixelRect x11OuterFrame(const X11WindowProperties& window);

// The opacity as a fraction; 1 when the window sets none.
[[nodiscard]] double x11WindowAlpha(const X11WindowProperties& window);

// The window as the list reports it, or none when it is not shown or is a desktop window.
[[nodiscard]] std::optional<X11Window> x11WindowFromProperties(
    const X11WindowProperties& window, const X11Atoms& atoms,
    std::optional<std::uint32_t> currentDesktop);

}  // namespace mistvale
