/*
 * Turns the RandR monitors of a session's screen into records that pair each name with a display
 * number and a rectangle, and reduces an X display name to a scope string. Names and rectangles
 * are gathered in parallel lists, numbered together in one call, then joined by index.
 */
#include "platform/wallpaper/x11_named_monitors.h"

#include <xcb/randr.h>

#include <cstdlib>

#include "platform/desktop/display_numbers.h"

namespace mistvale {
namespace {

const xcb_screen_t* screenOf(const XcbConnection& connection) {
  auto it = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
  for (int index = 0; it.rem > 0; xcb_screen_next(&it), ++index) {
    if (index == connection.screenNumber()) return it.data;
  }
  return nullptr;
}

// Gives an empty string when the server sends no reply. The reply's name is not null-terminated,
// so its length is passed along.
std::string atomName(xcb_connection_t* c, xcb_atom_t atom) {
  XcbReply<xcb_get_atom_name_reply_t> reply(
      xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
  if (!reply) return {};
  return std::string(xcb_get_atom_name_name(reply.get()),
                     static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
}

}  // namespace

std::vector<X11NamedMonitor> readX11NamedMonitors(const X11Session& session) {
  xcb_connection_t* c = session.connection.get();
  const xcb_window_t root = session.connection.root();
  std::vector<std::string> names;
  std::vector<PixelRect> rects;
  if (session.hasMonitors) {
    // The final 1 asks for active monitors only.
    XcbReply<xcb_randr_get_monitors_reply_t> reply(
        xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr));
    if (reply) {
      for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
           xcb_randr_monitor_info_next(&it)) {
        // An empty name is still pushed, so that names and rects stay the same length.
        names.push_back(atomName(c, it.data->name));
        rects.push_back({it.data->x, it.data->y, it.data->width, it.data->height});
      }
    }
  }
  // Also reached when the RandR request failed, not only when it listed nothing.
  if (names.empty()) {
    if (const xcb_screen_t* screen = screenOf(session.connection)) {
      names.emplace_back("root");
      rects.push_back({0, 0, screen->width_in_pixels, screen->height_in_pixels});
    }
  }
  const auto numbers = displayNumbersForMonitors(session.connection.screenNumber(), names);
  std::vector<X11NamedMonitor> monitors;
  for (std::size_t i = 0; i < names.size(); ++i) {
    monitors.push_back({names[i], numbers[i], rects[i]});
  }
  return monitors;
}

std::string x11DisplayScope(const std::string& displayName) {
  char* host = nullptr;
  int display = 0;
  // Zero means failure; given null, xcb reads $DISPLAY itself.
  if (xcb_parse_display(displayName.empty() ? nullptr : displayName.c_str(), &host, &display,
                        nullptr) == 0) {
    if (!displayName.empty()) return displayName;
    const char* fromEnvironment = std::getenv("DISPLAY");
    return fromEnvironment != nullptr ? fromEnvironment : "";
  }
  std::string scope = host != nullptr ? host : "";
  // xcb allocates the host with malloc, so the caller frees it.
  std::free(host);
  // "unix" names the local socket, as an empty host does.
  if (scope == "unix") scope.clear();
  // The screen number is dropped: "far:10.2" gives "far:10".
  return scope + ":" + std::to_string(display);
}

}  // namespace mistvale
