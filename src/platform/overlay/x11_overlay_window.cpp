#include "platform/overlay/x11_overlay_window.h"

#include <xcb/shape.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/desktop/xcb_handles.h"

namespace mistvale {
namespace {

constexpr std::array<std::string_view, 6> kAtomNames = {
    "_NET_WM_STATE",
    "_NET_WM_STATE_STICKY",
    "_NET_WM_STATE_SKIP_TASKBAR",
    "_NET_WM_STATE_SKIP_PAGER",
    "_NET_WM_STATE_ABOVE",
    "_NET_WM_DESKTOP",
};

// _NET_WM_DESKTOP's value for a window shown on every desktop.
constexpr std::uint32_t kAllDesktops = 0xFFFFFFFFu;

}  // namespace

void prepareOverlayWindowStates(xcb_connection_t* connection, xcb_window_t window) {
  if (connection == nullptr || xcb_connection_has_error(connection) != 0) return;

  // Every request goes out before the first reply is awaited: one round trip for all atoms.
  std::array<xcb_intern_atom_cookie_t, kAtomNames.size()> cookies{};
  for (std::size_t i = 0; i < kAtomNames.size(); ++i) {
    cookies[i] = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(kAtomNames[i].size()),
                                 kAtomNames[i].data());
  }
  std::array<xcb_atom_t, kAtomNames.size()> atoms{};
  bool complete = true;
  for (std::size_t i = 0; i < kAtomNames.size(); ++i) {
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookies[i], nullptr));
    atoms[i] = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    complete = complete && atoms[i] != XCB_ATOM_NONE;
  }
  if (!complete) return;

  const xcb_atom_t states[] = {atoms[1], atoms[2], atoms[3], atoms[4]};
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atoms[0], XCB_ATOM_ATOM, 32, 4,
                      states);
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atoms[5], XCB_ATOM_CARDINAL, 32, 1,
                      &kAllDesktops);
  xcb_flush(connection);
}

void setTransparentBackground(xcb_connection_t* connection, xcb_window_t window) {
  if (connection == nullptr || xcb_connection_has_error(connection) != 0) return;
  const std::uint32_t transparent = 0;
  xcb_change_window_attributes(connection, window, XCB_CW_BACK_PIXEL, &transparent);
  xcb_flush(connection);
}

namespace {

// Whether XFixes can set the shape; announces the client's version to the server first, which
// serves XFixes requests of a client only after that. The reply is not needed; requests on one
// connection are handled in order.
bool prepareXFixes(xcb_connection_t* connection) {
  if (connection == nullptr || xcb_connection_has_error(connection) != 0) return false;
  if (const xcb_query_extension_reply_t* extension =
          xcb_get_extension_data(connection, &xcb_xfixes_id);
      extension == nullptr || extension->present == 0) {
    return false;
  }
  xcb_discard_reply(connection, xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION,
                                                         XCB_XFIXES_MINOR_VERSION)
                                    .sequence);
  return true;
}

void setInputShape(xcb_connection_t* connection, xcb_window_t window,
                   std::span<const xcb_rectangle_t> rectangles) {
  const xcb_xfixes_region_t region = xcb_generate_id(connection);
  xcb_xfixes_create_region(connection, region, static_cast<std::uint32_t>(rectangles.size()),
                           rectangles.data());
  xcb_xfixes_set_window_shape_region(connection, window, XCB_SHAPE_SK_INPUT, 0, 0, region);
  xcb_xfixes_destroy_region(connection, region);
}

}  // namespace

void setInputPassthrough(xcb_connection_t* connection, xcb_window_t window, bool passthrough) {
  if (!prepareXFixes(connection)) return;
  if (passthrough) {
    setInputShape(connection, window, {});
  } else {
    xcb_xfixes_set_window_shape_region(connection, window, XCB_SHAPE_SK_INPUT, 0, 0,
                                       XCB_XFIXES_REGION_NONE);
  }
  xcb_flush(connection);
}

void setInputRegion(xcb_connection_t* connection, xcb_window_t window,
                    std::span<const xcb_rectangle_t> rectangles) {
  if (!prepareXFixes(connection)) return;
  setInputShape(connection, window, rectangles);
  xcb_flush(connection);
}

bool holdPointer(xcb_connection_t* connection, xcb_window_t window) {
  if (connection == nullptr || xcb_connection_has_error(connection) != 0) return false;
  constexpr std::uint16_t kEvents = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                    XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
                                    XCB_EVENT_MASK_LEAVE_WINDOW;
  // Owner events: the application's own windows get their events as without the grab.
  const auto cookie =
      xcb_grab_pointer(connection, 1, window, kEvents, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                       XCB_WINDOW_NONE, XCB_CURSOR_NONE, XCB_CURRENT_TIME);
  XcbReply<xcb_grab_pointer_reply_t> reply(xcb_grab_pointer_reply(connection, cookie, nullptr));
  return reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
}

std::optional<int> windowPixelHeight(xcb_connection_t* connection, xcb_window_t window) {
  if (connection == nullptr || xcb_connection_has_error(connection) != 0) return std::nullopt;
  XcbReply<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
  if (!geometry) return std::nullopt;
  return static_cast<int>(geometry->height);
}

namespace {

// How deep below the root a managed client may lie inside its window manager's frame
// (openbox: frame, client; xfwm4 and KWin: frame, wrapper, client).
constexpr int kFrameDepth = 8;

// The root's child that holds each of `clients` (its frame, or itself when it has none); a
// window that vanished, or lies deeper than kFrameDepth, is left out. One round trip per level
// of depth, for all clients at once.
std::vector<xcb_window_t> framesOf(xcb_connection_t* connection, xcb_window_t root,
                                   std::vector<xcb_window_t> clients) {
  std::vector<xcb_window_t> frames;
  for (int depth = 0; depth < kFrameDepth && !clients.empty(); ++depth) {
    std::vector<xcb_query_tree_cookie_t> cookies;
    cookies.reserve(clients.size());
    for (const xcb_window_t client : clients) {
      cookies.push_back(xcb_query_tree(connection, client));
    }
    std::vector<xcb_window_t> parents;
    for (std::size_t i = 0; i < clients.size(); ++i) {
      xcb_generic_error_t* error = nullptr;
      XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, cookies[i], &error));
      XcbReply<xcb_generic_error_t> ownedError(error);
      if (!tree) continue;
      if (tree->parent == root) {
        frames.push_back(clients[i]);
      } else if (tree->parent != XCB_WINDOW_NONE) {
        parents.push_back(tree->parent);
      }
    }
    clients = std::move(parents);
  }
  return frames;
}

// The attributes of each of `windows`, all asked before the first answer is awaited; none for
// a window that vanished.
std::vector<XcbReply<xcb_get_window_attributes_reply_t>> attributesOf(
    xcb_connection_t* connection, std::span<const xcb_window_t> windows) {
  std::vector<xcb_get_window_attributes_cookie_t> cookies;
  cookies.reserve(windows.size());
  for (const xcb_window_t window : windows) {
    cookies.push_back(xcb_get_window_attributes(connection, window));
  }
  std::vector<XcbReply<xcb_get_window_attributes_reply_t>> replies;
  replies.reserve(windows.size());
  for (const auto cookie : cookies) {
    xcb_generic_error_t* error = nullptr;
    replies.emplace_back(xcb_get_window_attributes_reply(connection, cookie, &error));
    XcbReply<xcb_generic_error_t> ownedError(error);
  }
  return replies;
}

// The root's children (`order`, bottom to top) the overlay must cover: with a window manager
// that keeps the stacking list (`stacking`), the frames of its clients; without one, every
// mapped top-level window that is not override-redirect (what a manager would manage). Other
// programs' override-redirect windows are never among them.
std::vector<xcb_window_t> windowsToCover(xcb_connection_t* connection, xcb_window_t root,
                                         std::span<const xcb_window_t> order,
                                         const xcb_get_property_reply_t* stacking) {
  if (stacking != nullptr && stacking->type == XCB_ATOM_WINDOW && stacking->format == 32) {
    const auto* clients = static_cast<const xcb_window_t*>(xcb_get_property_value(stacking));
    return framesOf(connection, root,
                    {clients, clients + xcb_get_property_value_length(stacking) / 4});
  }
  std::vector<xcb_window_t> covered;
  const auto attributes = attributesOf(connection, order);
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (attributes[i] && attributes[i]->override_redirect == 0 &&
        attributes[i]->map_state == XCB_MAP_STATE_VIEWABLE) {
      covered.push_back(order[i]);
    }
  }
  return covered;
}

// The lowest of `windows` (the root's children, bottom to top) that is mapped,
// override-redirect, not the application's own (`isOwn`) and shows on the screen (`root`, the
// root window's geometry; an input-only window shows nothing): a screen locker's window, a
// menu, a tooltip. None when there is no such window.
template <typename IsOwn>
xcb_window_t lowestShownForeignUnmanaged(xcb_connection_t* connection,
                                         std::span<const xcb_window_t> windows,
                                         const xcb_get_geometry_reply_t& root, IsOwn isOwn) {
  std::vector<xcb_get_geometry_cookie_t> geometryCookies;
  geometryCookies.reserve(windows.size());
  for (const xcb_window_t window : windows) {
    geometryCookies.push_back(xcb_get_geometry(connection, window));
  }
  const auto attributes = attributesOf(connection, windows);
  xcb_window_t lowest = XCB_WINDOW_NONE;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    xcb_generic_error_t* error = nullptr;
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, geometryCookies[i], &error));
    XcbReply<xcb_generic_error_t> ownedError(error);
    if (lowest != XCB_WINDOW_NONE || !geometry || !attributes[i] || isOwn(windows[i]) ||
        attributes[i]->override_redirect == 0 ||
        attributes[i]->map_state != XCB_MAP_STATE_VIEWABLE ||
        attributes[i]->_class == XCB_WINDOW_CLASS_INPUT_ONLY) {
      continue;
    }
    const int border = 2 * geometry->border_width;
    const bool onScreen = geometry->x + geometry->width + border > 0 &&
                          geometry->y + geometry->height + border > 0 && geometry->x < root.width &&
                          geometry->y < root.height;
    if (onScreen) lowest = windows[i];
  }
  return lowest;
}

}  // namespace

void stackAboveManagedWindows(xcb_connection_t* connection, xcb_window_t window,
                              std::span<const xcb_window_t> keepAbove) {
  if (connection == nullptr || xcb_connection_has_error(connection) != 0) return;
  // Both asked before either answer is awaited. The list's atom is none when no window manager
  // ever named it.
  constexpr std::string_view kStackingName = "_NET_CLIENT_LIST_STACKING";
  const auto atomCookie = xcb_intern_atom(
      connection, 1, static_cast<std::uint16_t>(kStackingName.size()), kStackingName.data());
  const auto ownCookie = xcb_query_tree(connection, window);
  XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(connection, atomCookie, nullptr));
  XcbReply<xcb_query_tree_reply_t> own(xcb_query_tree_reply(connection, ownCookie, nullptr));
  if (!own) return;
  const xcb_atom_t stackingAtom = atom ? atom->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  const xcb_window_t root = own->root;
  const auto treeCookie = xcb_query_tree(connection, root);
  const auto rootCookie = xcb_get_geometry(connection, root);
  std::optional<xcb_get_property_cookie_t> stackingCookie;
  if (stackingAtom != XCB_ATOM_NONE) {
    // Up to 64 Ki windows.
    stackingCookie =
        xcb_get_property(connection, 0, root, stackingAtom, XCB_ATOM_WINDOW, 0, 1u << 16);
  }
  XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, treeCookie, nullptr));
  XcbReply<xcb_get_geometry_reply_t> rootGeometry(
      xcb_get_geometry_reply(connection, rootCookie, nullptr));
  XcbReply<xcb_get_property_reply_t> stacking(
      stackingCookie ? xcb_get_property_reply(connection, *stackingCookie, nullptr) : nullptr);
  if (!tree || !rootGeometry) return;
  // The root's children from the bottom of the stack to its top.
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  const std::span<const xcb_window_t> order(
      children, static_cast<std::size_t>(xcb_query_tree_children_length(tree.get())));
  const auto isOwn = [&](xcb_window_t child) {
    return child == window ||
           std::find(keepAbove.begin(), keepAbove.end(), child) != keepAbove.end();
  };

  // The topmost window to cover...
  const std::vector<xcb_window_t> covered = windowsToCover(connection, root, order, stacking.get());
  const auto topmostCovered = std::find_if(order.rbegin(), order.rend(), [&](xcb_window_t child) {
    return !isOwn(child) && std::find(covered.begin(), covered.end(), child) != covered.end();
  });
  // ... and above it, the lowest of other programs' override-redirect windows that show on the
  // screen: the overlay goes right below that one, or on top when there is none. A window
  // manager's own unmapped, off-screen or input-only helpers (openbox keeps a 1×1 window at
  // -100,-100 on top and stacks the frames it raises under it; KWin keeps input-only windows
  // along the screen's edges on top) are not among them, so the overlay stays above where the
  // manager raises frames, as it does on top.
  const std::span<const xcb_window_t> above =
      order.subspan(static_cast<std::size_t>(order.rend() - topmostCovered));
  const auto ceiling = lowestShownForeignUnmanaged(connection, above, *rootGeometry, isOwn);
  if (ceiling != XCB_WINDOW_NONE) {
    const std::uint32_t values[] = {ceiling, XCB_STACK_MODE_BELOW};
    // The window may vanish before the request arrives; the change that removes it comes
    // with a pass of its own, so the error is dropped.
    xcb_discard_reply(
        connection,
        xcb_configure_window_checked(
            connection, window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values)
            .sequence);
  } else {
    const std::uint32_t top = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &top);
  }

  // The application's own mapped override-redirect windows below that place follow right
  // above the overlay, in their order; those above it stay where they are.
  const auto end =
      ceiling != XCB_WINDOW_NONE ? std::find(order.begin(), order.end(), ceiling) : order.end();
  std::vector<xcb_window_t> lifted;
  std::copy_if(order.begin(), end, std::back_inserter(lifted),
               [&](xcb_window_t child) { return child != window && isOwn(child); });
  const auto attributes = attributesOf(connection, lifted);
  xcb_window_t previous = window;
  for (std::size_t i = 0; i < lifted.size(); ++i) {
    if (!attributes[i] || attributes[i]->override_redirect == 0 ||
        attributes[i]->map_state != XCB_MAP_STATE_VIEWABLE) {
      continue;
    }
    const std::uint32_t values[] = {previous, XCB_STACK_MODE_ABOVE};
    xcb_configure_window(connection, lifted[i],
                         XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    previous = lifted[i];
  }
  xcb_flush(connection);
}

void releasePointer(xcb_connection_t* connection) {
  if (connection == nullptr || xcb_connection_has_error(connection) != 0) return;
  xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
  xcb_flush(connection);
}

}  // namespace mistvale
