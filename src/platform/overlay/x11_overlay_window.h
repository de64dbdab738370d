#pragma once

#include <xcb/xcb.h>

#include <optional>
#include <span>

namespace mistvale {

// What an overlay window needs from the X server beyond what Qt sets: EWMH hints that keep it
// on every desktop and out of task bars and pagers, and an input shape that lets clicks pass
// through to the windows beneath. Each function takes any xcb connection (Qt's own works) and
// the overlay's native window; it flushes the connection. A broken connection makes them do
// nothing. Thread: whichever thread owns the window's connection.

// Writes _NET_WM_STATE (sticky, skip task bar, skip pager, above) and _NET_WM_DESKTOP
// 0xFFFFFFFF (every desktop) on the window: what the window is, for compositing managers' rules
// and desktop tools. Window managers read both only when a managed window is mapped, so this
// runs before every map, not once.
void prepareOverlayWindowStates(xcb_connection_t* connection, xcb_window_t window);

// Makes the server fill any part of the window that was never drawn (a part it gained when it
// grew, before the next frame reaches it) with transparent pixels instead of leaving whatever
// the new storage held, which shows as an opaque rectangle through a compositor. For a window
// with an alpha channel: pixel 0 is transparent black.
void setTransparentBackground(xcb_connection_t* connection, xcb_window_t window);

// With `passthrough` the window's input shape becomes empty (XFixes), so pointer events go to
// whatever lies beneath it; without, the input shape is reset to the window's bounding shape.
//
// A reparenting window manager (openbox seen) copies the client's input shape to its frame only
// when the shape changes while the window is managed. A shape set before the map, or one that
// was set before a hide and show (which gives the window a new frame), leaves the frame taking
// the clicks. Callers therefore set it again after every map.
void setInputPassthrough(xcb_connection_t* connection, xcb_window_t window, bool passthrough);

// Makes the window's input shape exactly `rectangles` (window-local pixels): clicks anywhere
// else pass through to whatever lies beneath. No rectangle is the same as passthrough. The
// same caveat as above holds: set it again after every map.
void setInputRegion(xcb_connection_t* connection, xcb_window_t window,
                    std::span<const xcb_rectangle_t> rectangles);

// Holds the pointer for the application from `window`, so that a window manager's passive
// grabs (Alt with a button, to move windows) do not take its presses; the events still go to
// whichever of the application's windows is under the pointer, with that window's coordinates,
// and only those outside every such window are reported to `window`. Returns whether the
// server granted the hold (another client's active grab refuses it).
bool holdPointer(xcb_connection_t* connection, xcb_window_t window);

// Lets the pointer go again.
void releasePointer(xcb_connection_t* connection);

// The window's height in the server's pixels as it is now, whoever sized it; none when it
// cannot be told (a broken connection, a vanished window).
[[nodiscard]] std::optional<int> windowPixelHeight(xcb_connection_t* connection,
                                                   xcb_window_t window);

// Stacks `window` (an override-redirect overlay) above every window the window manager manages
// (their frames: the root's children that hold the clients _NET_CLIENT_LIST_STACKING lists;
// without that list, every mapped top-level window that is not override-redirect), fullscreen
// ones and docks too, but under other programs' override-redirect windows that show on the
// screen above them (a screen locker's, menus, tooltips): right below the lowest of those, or
// on top when there is none. Those of `keepAbove` that are mapped override-redirect children of
// the root (the application's own popups, menus and tooltips) and lie below that place follow
// right above it, keeping their order among themselves. Managed windows among `keepAbove` are
// left to the window manager.
void stackAboveManagedWindows(xcb_connection_t* connection, xcb_window_t window,
                              std::span<const xcb_window_t> keepAbove);

}  // namespace mistvale
