#include "platform/overlay/x11_overlay_window.h"

#include <xcb/shape.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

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

void raiseBelowOwnWindows(xcb_connection_t* connection, xcb_window_t window,
                          std::span<const xcb_window_t> keepAbove) {
  if (connection == nullptr || xcb_connection_has_error(connection) != 0) return;
  const std::uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  if (!keepAbove.empty()) {
    XcbReply<xcb_query_tree_reply_t> own(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    XcbReply<xcb_query_tree_reply_t> tree(
        own ? xcb_query_tree_reply(connection, xcb_query_tree(connection, own->root), nullptr)
            : nullptr);
    if (tree) {
      // The root's children from the bottom of the stack to its top.
      const xcb_window_t* children = xcb_query_tree_children(tree.get());
      const int count = xcb_query_tree_children_length(tree.get());
      for (int i = 0; i < count; ++i) {
        const xcb_window_t child = children[i];
        if (child == window ||
            std::find(keepAbove.begin(), keepAbove.end(), child) == keepAbove.end()) {
          continue;
        }
        XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, child), nullptr));
        if (!attributes || attributes->override_redirect == 0 ||
            attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
          continue;
        }
        xcb_configure_window(connection, child, XCB_CONFIG_WINDOW_STACK_MODE, &above);
      }
    }
  }
  xcb_flush(connection);
}

void releasePointer(xcb_connection_t* connection) {
  if (connection == nullptr || xcb_connection_has_error(connection) != 0) return;
  xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
  xcb_flush(connection);
}

}  // namespace mistvale
