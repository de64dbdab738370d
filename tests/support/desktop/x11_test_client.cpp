/*
 * Drives an X display over a connection of its own: it makes windows, sets and reads their
 * properties, fakes input and asks the window manager for changes. Requests without a reply stay
 * in xcb's buffer until a flush or a wait for a reply, so methods that must see their effect end
 * with sync() or poll through waitUntil(). A window goes from showWindow(), which waits until it
 * is on screen, through requests sent by sendToManager(), to the destructor, which destroys the
 * managed ones and waits until the manager has dropped them.
 */
#include "x11_test_client.h"

#include <unistd.h>
#include <xcb/shape.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>

namespace mistvale::testing {

// The condition is tested before the deadline, so it runs at least once even with a limit of zero.
// A slow condition can overrun the limit, since the clock is read only between calls.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool isCompositing(const std::string& displayName, int screen) {
  auto connection = XcbConnection::connect(displayName);
  if (!connection) return false;
  // A compositing manager owns one selection per screen, for screen 0 the one named
  // "_NET_WM_CM_S0"; a selection without an owner means that nothing composites there.
  const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
  xcb_connection_t* c = connection->get();
  XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr));
  if (!atom) return false;
  XcbReply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr));
  return owner && owner->owner != XCB_WINDOW_NONE;
}

X11TestClient::X11TestClient(const std::string& displayName) {
  if (auto connection = XcbConnection::connect(displayName)) connection_ = std::move(*connection);
}

// Makes the atom when the server does not know the name yet, so XCB_ATOM_NONE comes back only when
// the request itself fails. Each call is a round trip to the server.
xcb_atom_t X11TestClient::atom(const std::string& name) {
  XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      connection(),
      xcb_intern_atom(connection(), 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
      nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Replaces the whole property with 32-bit items. The change is only queued here: another client
// may not see it until this connection is flushed or synced.
void X11TestClient::setCardinals(xcb_window_t window, const std::string& property,
                                 const std::vector<std::uint32_t>& values) {
  xcb_change_property(connection(), XCB_PROP_MODE_REPLACE, window, atom(property),
                      XCB_ATOM_CARDINAL, 32, static_cast<std::uint32_t>(values.size()),
                      values.data());
}

void X11TestClient::setAtoms(xcb_window_t window, const std::string& property,
                             const std::vector<std::string>& values) {
  std::vector<xcb_atom_t> atoms;
  for (const auto& value : values)
    atoms.push_back(atom(value));
  xcb_change_property(connection(), XCB_PROP_MODE_REPLACE, window, atom(property), XCB_ATOM_ATOM,
                      32, static_cast<std::uint32_t>(atoms.size()), atoms.data());
}

void X11TestClient::setWindows(xcb_window_t window, const std::string& property,
                               const std::vector<xcb_window_t>& values) {
  xcb_change_property(connection(), XCB_PROP_MODE_REPLACE, window, atom(property), XCB_ATOM_WINDOW,
                      32, static_cast<std::uint32_t>(values.size()), values.data());
}

void X11TestClient::deleteProperty(xcb_window_t window, const std::string& property) {
  xcb_delete_property(connection(), window, atom(property));
}

// Asks for any type, so that atom and window lists can be read through it as well as cardinals.
// The length of 64 counts 32-bit units, so at most the first 64 values come back.
std::vector<std::uint32_t> X11TestClient::cardinals(xcb_window_t window,
                                                    const std::string& property) {
  XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection(),
      xcb_get_property(connection(), 0, window, atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
      nullptr));
  // A property that does not exist is answered with format 0, so it gives the same empty result as
  // a failed request.
  if (!reply || reply->format != 32) return {};
  const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  // The length is in bytes: 16 bytes make 4 values.
  return {data, data + xcb_get_property_value_length(reply.get()) / 4};
}

std::vector<std::string> X11TestClient::atomNames(xcb_window_t window,
                                                  const std::string& property) {
  std::vector<std::string> names;
  for (std::uint32_t value : cardinals(window, property)) {
    XcbReply<xcb_get_atom_name_reply_t> name(
        xcb_get_atom_name_reply(connection(), xcb_get_atom_name(connection(), value), nullptr));
    if (name) {
      names.emplace_back(xcb_get_atom_name_name(name.get()),
                         static_cast<std::size_t>(xcb_get_atom_name_name_length(name.get())));
    }
  }
  // Sorted by name, so that a test can compare the result without depending on the order in which
  // the property lists its atoms.
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<int> X11TestClient::inputShapeRectangles(xcb_window_t window) {
  XcbReply<xcb_shape_get_rectangles_reply_t> reply(xcb_shape_get_rectangles_reply(
      connection(), xcb_shape_get_rectangles(connection(), window, XCB_SHAPE_SK_INPUT), nullptr));
  // No value means that the request failed; a count of zero is a real answer, a window whose input
  // region is empty and which lets the pointer through.
  if (!reply) return std::nullopt;
  return reply->rectangles_len;
}

std::optional<std::vector<PixelRect>> X11TestClient::inputShape(xcb_window_t window) {
  XcbReply<xcb_shape_get_rectangles_reply_t> reply(xcb_shape_get_rectangles_reply(
      connection(), xcb_shape_get_rectangles(connection(), window, XCB_SHAPE_SK_INPUT), nullptr));
  if (!reply) return std::nullopt;
  const xcb_rectangle_t* rectangles = xcb_shape_get_rectangles_rectangles(reply.get());
  std::vector<PixelRect> shape;
  for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply.get()); ++i) {
    const xcb_rectangle_t& r = rectangles[i];
    shape.push_back({r.x, r.y, r.width, r.height});
  }
  return shape;
}

// Sets this client's whole event mask for the window, replacing what it selected there before. The
// sync makes the selection take effect before the caller causes a press, even through another
// connection.
void X11TestClient::listenForPresses(xcb_window_t window) {
  const std::uint32_t mask = XCB_EVENT_MASK_BUTTON_PRESS;
  xcb_change_window_attributes(connection(), window, XCB_CW_EVENT_MASK, &mask);
  sync();
}

// Takes events off the queue until a press turns up and discards the others, so events of other
// kinds are lost to later readers. Presses behind the first stay queued for the next call. Returns
// XCB_WINDOW_NONE when none comes within waitUntil()'s default limit.
xcb_window_t X11TestClient::nextPress() {
  xcb_window_t pressed = XCB_WINDOW_NONE;
  waitUntil([&] {
    while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(connection())}) {
      // The top bit marks events sent by another client and is masked out: 0x84 and 0x04 both
      // count as a button press.
      if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS) {
        pressed = reinterpret_cast<const xcb_button_press_event_t*>(event.get())->event;
        return true;
      }
    }
    return false;
  });
  return pressed;
}

void X11TestClient::clickAt(std::int16_t x, std::int16_t y) {
  xcb_connection_t* c = connection();
  // The pointer is moved first because a faked button acts wherever the pointer is; the detail of
  // 0 makes the position absolute, measured from the root window.
  xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root(), x, y, 0);
  xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
  xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
  sync();
}

// Finds the first keycode that carries the keysym in any of its columns, so the caller may still
// need a modifier to produce it. Returns 0, which is below any valid keycode, when the keysym is
// not mapped or the request fails.
xcb_keycode_t X11TestClient::keycodeOf(std::uint32_t keysym) {
  xcb_connection_t* c = connection();
  const xcb_setup_t* setup = xcb_get_setup(c);
  const auto first = setup->min_keycode;
  // Both ends count: keycodes 8 to 255 are 248 codes, which still fits the byte the request takes.
  const auto count = static_cast<std::uint8_t>(setup->max_keycode - first + 1);
  XcbReply<xcb_get_keyboard_mapping_reply_t> mapping(
      xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, count), nullptr));
  if (!mapping || mapping->keysyms_per_keycode == 0) return 0;
  const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
  const int total = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
  for (int i = 0; i < total; ++i) {
    // The table is flat, one row of keysyms per keycode. With a first keycode of 8 and 7 keysyms
    // per keycode, index 15 lies in row 2 and belongs to keycode 10.
    if (keysyms[i] == keysym)
      return static_cast<xcb_keycode_t>(first + i / mapping->keysyms_per_keycode);
  }
  return 0;
}

// Only queues the event, so several keys can be put together in order; a sync() afterwards makes
// sure that the server has handled them.
void X11TestClient::fakeKey(xcb_keycode_t keycode, bool down) {
  xcb_test_fake_input(connection(), down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode,
                      XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
}

// Any request with a reply would do: the server handles one connection's requests in order, so
// this answer means that all earlier ones are done.
void X11TestClient::sync() {
  XcbReply<xcb_get_input_focus_reply_t> reply(
      xcb_get_input_focus_reply(connection(), xcb_get_input_focus(connection()), nullptr));
}

// The manager learns of the destroyed windows a little later than the server. Waiting until its
// client list no longer names them keeps them out of what the next test reads; after two seconds
// the wait is given up.
X11TestClient::~X11TestClient() {
  if (!connected() || managedWindows_.empty()) return;
  for (const xcb_window_t window : managedWindows_)
    xcb_destroy_window(connection(), window);
  sync();
  waitUntil(
      [&] {
        const std::vector<std::uint32_t> managed = cardinals(root(), "_NET_CLIENT_LIST");
        return std::none_of(managedWindows_.begin(), managedWindows_.end(), [&](xcb_window_t w) {
          return std::find(managed.begin(), managed.end(), w) != managed.end();
        });
      },
      std::chrono::seconds(2));
}

xcb_window_t X11TestClient::showWindow(const TestWindowSpec& spec, bool expectManager) {
  xcb_connection_t* c = connection();
  const xcb_window_t window = xcb_generate_id(c);
  const std::uint32_t values[] = {spec.overrideRedirect ? 1u : 0u};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root(), spec.x, spec.y, spec.width,
                    spec.height, spec.borderWidth, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values);
  // Without size hints a window manager may place the window where it likes; with them
  // (user-specified position and size) it keeps what the test asked for.
  const std::uint32_t hints[18] = {1u | 2u, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                      XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
  // The properties are set before the window is mapped, so that the manager finds them when it
  // first handles the window.
  if (!spec.types.empty()) setAtoms(window, "_NET_WM_WINDOW_TYPE", spec.types);
  if (!spec.states.empty()) setAtoms(window, "_NET_WM_STATE", spec.states);
  if (spec.opacity) setCardinals(window, "_NET_WM_WINDOW_OPACITY", {*spec.opacity});
  if (spec.strutPartial) {
    setCardinals(window, "_NET_WM_STRUT_PARTIAL",
                 {spec.strutPartial->begin(), spec.strutPartial->end()});
  }
  if (spec.gtkFrameExtents) {
    setCardinals(window, "_GTK_FRAME_EXTENTS",
                 {spec.gtkFrameExtents->begin(), spec.gtkFrameExtents->end()});
  }
  setCardinals(window, "_NET_WM_PID", {spec.pid.value_or(static_cast<std::uint32_t>(getpid()))});
  if (spec.undecorated) {
    // flags: decorations given; decorations: none.
    const std::uint32_t motif[5] = {2, 0, 0, 0, 0};
    // This property's type is the same atom as its name.
    const xcb_atom_t motifAtom = atom("_MOTIF_WM_HINTS");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, motifAtom, motifAtom, 32, 5, motif);
  }
  xcb_map_window(c, window);
  xcb_flush(c);
  // Recorded before the wait, so that the destructor cleans up even when the window never appears
  // in time. Windows that bypass the manager are not in its client list and need no such wait.
  if (expectManager && !spec.overrideRedirect) managedWindows_.push_back(window);
  waitUntil([&] {
    if (!isViewable(window)) return false;
    if (!expectManager || spec.overrideRedirect) return true;
    // Frame extents tell that the manager has taken the window over. An undecorated window passes
    // too, since four zeros are still a non-empty list. The window is returned even when this wait
    // times out.
    return !cardinals(window, "_NET_FRAME_EXTENTS").empty();
  });
  return window;
}

// Window managers listen on the root window for these two event masks, so the message goes there
// and names the window it is about inside. It is flushed but not awaited: the caller has to poll
// for the manager's reaction.
void X11TestClient::sendToManager(xcb_window_t window, const std::string& type,
                                  const std::array<std::uint32_t, 5>& data) {
  xcb_client_message_event_t event;
  std::memset(&event, 0, sizeof event);
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = atom(type);
  std::copy(data.begin(), data.end(), event.data.data32);
  xcb_send_event(connection(), 0, root(),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(connection());
}

void X11TestClient::activate(xcb_window_t window) {
  // The request comes from a pager (2).
  sendToManager(window, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0, 0, 0});
}

void X11TestClient::setFullscreen(xcb_window_t window, bool fullscreen) {
  // _NET_WM_STATE's actions: 0 removes the state, 1 adds it; the request comes from a pager.
  sendToManager(window, "_NET_WM_STATE",
                {fullscreen ? 1u : 0u, atom("_NET_WM_STATE_FULLSCREEN"), 0, 2, 0});
}

// One message can change two states, so both directions switch together; the 2 again names a pager
// as the source.
void X11TestClient::setMaximized(xcb_window_t window, bool maximized) {
  sendToManager(window, "_NET_WM_STATE",
                {maximized ? 1u : 0u, atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                 atom("_NET_WM_STATE_MAXIMIZED_HORZ"), 2, 0});
}

void X11TestClient::destroy(xcb_window_t window) {
  xcb_destroy_window(connection(), window);
  sync();
}

// Viewable means that the window and all its ancestors are mapped, so a window inside a manager's
// frame counts only once the frame is mapped too.
bool X11TestClient::isViewable(xcb_window_t window) {
  XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
      connection(), xcb_get_window_attributes(connection(), window), nullptr));
  return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

// Climbs from parent to parent up to the child of the root, which is the manager's frame when
// there is one and the window itself otherwise. If a query fails, the last window reached is
// returned.
xcb_window_t X11TestClient::topLevelOf(xcb_window_t window) {
  xcb_connection_t* c = connection();
  xcb_window_t topLevel = window;
  for (;;) {
    XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, topLevel), nullptr));
    if (!tree || tree->parent == root() || tree->parent == XCB_WINDOW_NONE) break;
    topLevel = tree->parent;
  }
  return topLevel;
}

// The server lists the root's children from bottom to top. With a reparenting manager these are
// frames, so look for topLevelOf(window) here rather than the window itself.
std::vector<xcb_window_t> X11TestClient::stackingOrder() {
  xcb_connection_t* c = connection();
  XcbReply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(c, xcb_query_tree(c, root()), nullptr));
  if (!tree) return {};
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  return {children, children + xcb_query_tree_children_length(tree.get())};
}

PixelRect X11TestClient::outerFrame(xcb_window_t window) {
  xcb_connection_t* c = connection();
  XcbReply<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(c, xcb_get_geometry(c, topLevelOf(window)), nullptr));
  if (!geometry) return {};
  const std::int64_t border = geometry->border_width;
  // The position is already that of the border's outer corner, but the size leaves the border out:
  // a width of 100 with a border of 2 gives 104.
  return {geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border};
}

}  // namespace mistvale::testing
