/*
 * Takes a snapshot of an X desktop: the root window's properties, the monitors, and the windows
 * with the properties that placement and stacking need. X11DesktopReader keeps one session across
 * reads, opens it on demand and drops it on failure; readX11Desktop() does the reading in two
 * stages, first the root, then the windows it names. In both stages the requests are sent before
 * their replies are awaited, so the wait does not grow by a round trip for each value. A window
 * that vanishes in between is left out, while a broken connection fails the whole read.
 */
#include "platform/desktop/x11_desktop_reader.h"

#include <xcb/randr.h>
#include <xcb/res.h>

#include <algorithm>
#include <utility>

#include "core/base/log.h"

namespace mistvale {

namespace {

// Longest property we read, in 32-bit units: a client list of 64 Ki windows.
constexpr std::uint32_t kListLength = 1u << 16;
// Enough for every small property we read (a strut has 12 values).
constexpr std::uint32_t kSmallLength = 32;

// Waits for one reply; an error reply (a window that vanished) is freed and reads as none.
template <typename Reply, typename Cookie>
XcbReply<Reply> await(xcb_connection_t* connection,
                      Reply* (*replyFunction)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
                      Cookie cookie) {
  xcb_generic_error_t* error = nullptr;
  XcbReply<Reply> reply(replyFunction(connection, cookie, &error));
  // Takes ownership of the error so that it is freed on return; callers see only a null reply.
  XcbReply<xcb_generic_error_t> ownedError(error);
  return reply;
}

// The 32-bit values of a property; empty when it is absent or not of format 32.
std::vector<std::uint32_t> values32(const xcb_get_property_reply_t* reply) {
  if (reply == nullptr || reply->format != 32) return {};
  const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
  // The length is in bytes: a partial strut of 48 bytes gives 12 values.
  const int count = xcb_get_property_value_length(reply) / 4;
  return std::vector<std::uint32_t>(data, data + std::max(count, 0));
}

// For properties that hold a single value; none when the property is absent, empty or not of
// format 32.
std::optional<std::uint32_t> firstValue(const xcb_get_property_reply_t* reply) {
  const auto values = values32(reply);
  if (values.empty()) return std::nullopt;
  return values.front();
}

// All or nothing: fewer than N values give none, so three frame extents are not taken for four,
// and values beyond the first N are ignored.
template <std::size_t N>
std::optional<std::array<std::uint32_t, N>> fixedValues(const xcb_get_property_reply_t* reply) {
  const auto values = values32(reply);
  if (values.size() < N) return std::nullopt;
  std::array<std::uint32_t, N> result{};
  std::copy_n(values.begin(), N, result.begin());
  return result;
}

xcb_get_property_cookie_t requestProperty(xcb_connection_t* connection, xcb_window_t window,
                                          xcb_atom_t property, std::uint32_t length) {
  // Reads from offset 0 without deleting the property, and accepts any type. The length counts
  // 32-bit units, and a longer property is cut off there.
  return xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, length);
}

// Every request about one window, sent before any reply is awaited.
struct WindowRequests {
  xcb_window_t window = XCB_WINDOW_NONE;
  xcb_get_window_attributes_cookie_t attributes{};
  xcb_get_geometry_cookie_t geometry{};
  xcb_translate_coordinates_cookie_t position{};
  xcb_get_property_cookie_t types{};
  xcb_get_property_cookie_t states{};
  xcb_get_property_cookie_t desktop{};
  xcb_get_property_cookie_t frameExtents{};
  xcb_get_property_cookie_t gtkFrameExtents{};
  xcb_get_property_cookie_t opacity{};
  xcb_get_property_cookie_t pid{};
  xcb_get_property_cookie_t strutPartial{};
  xcb_get_property_cookie_t strut{};
  // Set only when the session has the X-Resource extension; collectWindow() awaits it only then.
  std::optional<xcb_res_query_client_ids_cookie_t> clientIds;
};

// Only queues requests and waits for nothing. Each cookie stored here is redeemed once, by
// collectWindow().
WindowRequests sendWindowRequests(const X11Session& session, xcb_window_t window) {
  xcb_connection_t* c = session.connection.get();
  const X11Atoms& atoms = session.atoms;
  WindowRequests requests;
  requests.window = window;
  requests.attributes = xcb_get_window_attributes(c, window);
  requests.geometry = xcb_get_geometry(c, window);
  // The geometry reply gives a position relative to the parent, which may be a window manager's
  // frame. Translating the window's own (0, 0) gives its place in root pixels whatever its parent
  // is.
  requests.position = xcb_translate_coordinates(c, window, session.connection.root(), 0, 0);
  requests.types = requestProperty(c, window, atoms.netWmWindowType, kSmallLength);
  requests.states = requestProperty(c, window, atoms.netWmState, kSmallLength);
  requests.desktop = requestProperty(c, window, atoms.netWmDesktop, 1);
  requests.frameExtents = requestProperty(c, window, atoms.netFrameExtents, 4);
  requests.gtkFrameExtents = requestProperty(c, window, atoms.gtkFrameExtents, 4);
  requests.opacity = requestProperty(c, window, atoms.netWmWindowOpacity, 1);
  requests.pid = requestProperty(c, window, atoms.netWmPid, 1);
  requests.strutPartial = requestProperty(c, window, atoms.netWmStrutPartial, 12);
  requests.strut = requestProperty(c, window, atoms.netWmStrut, 4);
  // XCB shuts the connection down when a request uses an extension the server lacks, so the check
  // must come first.
  if (session.hasResourceExtension) {
    const xcb_res_client_id_spec_t spec{.client = window,
                                        .mask = XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    requests.clientIds = xcb_res_query_client_ids(c, 1, &spec);
  }
  return requests;
}

// Takes the first entry that is marked as a local client's process ID and carries a value; none
// when there is no reply or no such entry.
std::optional<std::int32_t> pidFromClientIds(const xcb_res_query_client_ids_reply_t* reply) {
  if (reply == nullptr) return std::nullopt;
  for (auto ids = xcb_res_query_client_ids_ids_iterator(reply); ids.rem > 0;
       xcb_res_client_id_value_next(&ids)) {
    if ((ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
        xcb_res_client_id_value_value_length(ids.data) >= 1) {
      return static_cast<std::int32_t>(xcb_res_client_id_value_value(ids.data)[0]);
    }
  }
  return std::nullopt;
}

// A _NET_WM_STRUT reads as a partial strut spanning whole edges.
StrutPartial strutFromFullEdges(const std::array<std::uint32_t, 4>& strut) {
  // Each of the four edges gets the range from 0 to the largest value, so it reaches past the end
  // of any screen: {0, 0, 30, 0} reserves 30 pixels at the top over the full width.
  constexpr std::uint32_t kWholeEdge = 0xFFFFFFFF;
  return {strut[0], strut[1],   strut[2], strut[3],   0, kWholeEdge,
          0,        kWholeEdge, 0,        kWholeEdge, 0, kWholeEdge};
}

// Collects the replies of one window; none when it vanished or cannot be drawn on.
std::optional<X11WindowProperties> collectWindow(const X11Session& session,
                                                 const WindowRequests& requests) {
  xcb_connection_t* c = session.connection.get();
  // All replies are awaited before the first return below. Leaving early would keep the remaining
  // replies of a vanished window queued in the connection.
  auto attributes = await(c, xcb_get_window_attributes_reply, requests.attributes);
  auto geometry = await(c, xcb_get_geometry_reply, requests.geometry);
  auto position = await(c, xcb_translate_coordinates_reply, requests.position);
  auto types = await(c, xcb_get_property_reply, requests.types);
  auto states = await(c, xcb_get_property_reply, requests.states);
  auto desktop = await(c, xcb_get_property_reply, requests.desktop);
  auto frameExtents = await(c, xcb_get_property_reply, requests.frameExtents);
  auto gtkFrameExtents = await(c, xcb_get_property_reply, requests.gtkFrameExtents);
  auto opacity = await(c, xcb_get_property_reply, requests.opacity);
  auto pid = await(c, xcb_get_property_reply, requests.pid);
  auto strutPartial = await(c, xcb_get_property_reply, requests.strutPartial);
  auto strut = await(c, xcb_get_property_reply, requests.strut);
  XcbReply<xcb_res_query_client_ids_reply_t> clientIds;
  if (requests.clientIds) {
    clientIds = await(c, xcb_res_query_client_ids_reply, *requests.clientIds);
  }
  // These three are required; a missing property reply only leaves its field empty.
  if (!attributes || !geometry || !position) return std::nullopt;
  if (attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY) return std::nullopt;

  X11WindowProperties window;
  window.window = requests.window;
  window.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  window.overrideRedirect = attributes->override_redirect != 0;
  // The width and height exclude the border, which is stored separately.
  window.clientArea = {position->dst_x, position->dst_y, geometry->width, geometry->height};
  window.borderWidth = geometry->border_width;
  for (std::uint32_t atom : values32(types.get()))
    window.types.push_back(atom);
  for (std::uint32_t atom : values32(states.get()))
    window.states.push_back(atom);
  window.desktop = firstValue(desktop.get());
  window.frameExtents = fixedValues<4>(frameExtents.get());
  window.gtkFrameExtents = fixedValues<4>(gtkFrameExtents.get());
  window.opacity = firstValue(opacity.get());
  // The partial strut wins when a window sets both, since it also says which part of the edge is
  // reserved. One with fewer than 12 values counts as absent.
  if (auto partial = fixedValues<12>(strutPartial.get())) {
    window.strut = *partial;
  } else if (auto full = fixedValues<4>(strut.get())) {
    window.strut = strutFromFullEdges(*full);
  }
  // The process ID known to the server is preferred to _NET_WM_PID, which the client writes itself
  // and which serves only as a fallback.
  window.ownerPID = pidFromClientIds(clientIds.get());
  if (!window.ownerPID) {
    if (auto propertyPid = firstValue(pid.get())) {
      window.ownerPID = static_cast<std::int32_t>(*propertyPid);
    }
  }
  return window;
}

// The windows of a bottom-to-top list, read and returned frontmost first.
std::vector<X11WindowProperties> readWindows(const X11Session& session,
                                             const std::vector<xcb_window_t>& bottomToTop) {
  std::vector<WindowRequests> requests;
  requests.reserve(bottomToTop.size());
  // X lists windows from the bottom up, so walking backwards puts the frontmost first: A, B, C is
  // read as C, B, A. The second loop keeps that order and skips windows that gave no result.
  for (auto it = bottomToTop.rbegin(); it != bottomToTop.rend(); ++it) {
    requests.push_back(sendWindowRequests(session, *it));
  }
  std::vector<X11WindowProperties> windows;
  windows.reserve(requests.size());
  for (const WindowRequests& request : requests) {
    if (auto window = collectWindow(session, request)) windows.push_back(std::move(*window));
  }
  return windows;
}

// A null reply, as when the monitor request was not sent, gives an empty list; readX11Desktop()
// then puts the whole root in its place.
std::vector<X11Monitor> monitorsFrom(const xcb_randr_get_monitors_reply_t* reply) {
  std::vector<X11Monitor> monitors;
  if (reply == nullptr) return monitors;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem > 0;
       xcb_randr_monitor_info_next(&it)) {
    monitors.push_back({.rect = {it.data->x, it.data->y, it.data->width, it.data->height},
                        .primary = it.data->primary != 0});
  }
  return monitors;
}

Result<X11DesktopState> brokenConnection() {
  return makeError("readX11Desktop(): the connection to the X server broke");
}

}  // namespace

// Filters the snapshot by the desktop that was current when it was taken, and keeps the
// frontmost-first order. The atoms must come from the session that read it, since window types and
// states are compared by atom.
std::vector<X11Window> X11DesktopState::shownWindows(const X11Atoms& atoms) const {
  std::vector<X11Window> shown;
  shown.reserve(windows.size());
  for (const X11WindowProperties& window : windows) {
    if (auto listed = x11WindowFromProperties(window, atoms, currentDesktop)) {
      shown.push_back(*listed);
    }
  }
  return shown;
}

// Falls back to the first monitor when none is marked primary; none only for an empty list, which
// readX11Desktop() does not return.
std::optional<X11Monitor> X11DesktopState::primaryMonitor() const {
  for (const X11Monitor& monitor : monitors) {
    if (monitor.primary) return monitor;
  }
  if (monitors.empty()) return std::nullopt;
  return monitors.front();
}

Result<X11DesktopState> readX11Desktop(const X11Session& session) {
  if (session.connection.hasError()) return brokenConnection();
  xcb_connection_t* c = session.connection.get();
  const xcb_window_t root = session.connection.root();
  const X11Atoms& atoms = session.atoms;

  // Stage 1: everything the root window says.
  const auto checkCookie = requestProperty(c, root, atoms.netSupportingWmCheck, 1);
  const auto stackingCookie = requestProperty(c, root, atoms.netClientListStacking, kListLength);
  const auto clientListCookie = requestProperty(c, root, atoms.netClientList, kListLength);
  const auto desktopCookie = requestProperty(c, root, atoms.netCurrentDesktop, 1);
  const auto treeCookie = xcb_query_tree(c, root);
  std::optional<xcb_randr_get_monitors_cookie_t> monitorsCookie;
  // The 1 asks for active monitors only.
  if (session.hasMonitors) monitorsCookie = xcb_randr_get_monitors(c, root, 1);
  const auto rootGeometryCookie = xcb_get_geometry(c, root);

  auto check = await(c, xcb_get_property_reply, checkCookie);
  auto stacking = await(c, xcb_get_property_reply, stackingCookie);
  auto clientList = await(c, xcb_get_property_reply, clientListCookie);
  auto desktop = await(c, xcb_get_property_reply, desktopCookie);
  auto tree = await(c, xcb_query_tree_reply, treeCookie);
  XcbReply<xcb_randr_get_monitors_reply_t> monitors;
  if (monitorsCookie) monitors = await(c, xcb_randr_get_monitors_reply, *monitorsCookie);
  auto rootGeometry = await(c, xcb_get_geometry_reply, rootGeometryCookie);
  // The root window always exists, so a missing tree or geometry counts as a broken connection.
  // Missing properties do not: without a window manager they are normal.
  if (session.connection.hasError() || !tree || !rootGeometry) return brokenConnection();

  X11DesktopState state;
  state.root = {rootGeometry->x, rootGeometry->y, rootGeometry->width, rootGeometry->height};
  state.currentDesktop = firstValue(desktop.get());
  state.monitors = monitorsFrom(monitors.get());
  if (state.monitors.empty()) {
    state.monitors.push_back(
        {.rect = {0, 0, rootGeometry->width, rootGeometry->height}, .primary = true});
  }

  // Stage 2: with a window manager that claims EWMH support, its client list; the claim is
  // checked in the same round trip, since a manager that quit leaves its root properties.
  const auto checkWindow = firstValue(check.get());
  const auto stackingList = values32(stacking.get());
  // The type tells an absent property from an empty one. A stacking list that is present but empty
  // means there are no client windows, and must not lead to the other list or to the root's
  // children.
  const bool hasStacking = stacking && stacking->type != XCB_ATOM_NONE;
  const auto ewmhList = hasStacking ? stackingList : values32(clientList.get());
  const bool hasEwmhList = hasStacking || (clientList && clientList->type != XCB_ATOM_NONE);
  if (checkWindow && hasEwmhList) {
    // Queued ahead of the window requests so that it shares their round trip.
    const auto liveCheckCookie = requestProperty(c, *checkWindow, atoms.netSupportingWmCheck, 1);
    state.windows =
        readWindows(session, std::vector<xcb_window_t>(ewmhList.begin(), ewmhList.end()));
    auto liveCheck = await(c, xcb_get_property_reply, liveCheckCookie);
    if (session.connection.hasError()) return brokenConnection();
    // A live manager's check window carries the same property pointing to itself. If the manager
    // quit, the window is normally gone, the reply reads as none and the comparison fails; the
    // windows read so far are then replaced by the root's children below.
    if (firstValue(liveCheck.get()) == checkWindow) {
      state.listKind =
          hasStacking ? X11WindowListKind::clientListStacking : X11WindowListKind::clientList;
      return state;
    }
  }

  // Without a window manager the root's children are the top-level windows.
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  const int childCount = xcb_query_tree_children_length(tree.get());
  state.listKind = X11WindowListKind::rootChildren;
  // The children lie inside the tree reply, which must stay alive until they are copied here. The
  // server lists them bottom to top, as readWindows() expects.
  state.windows = readWindows(session, std::vector<xcb_window_t>(children, children + childCount));
  if (session.connection.hasError()) return brokenConnection();
  return state;
}

X11DesktopReader::X11DesktopReader(std::string displayName)
    : displayName_(std::move(displayName)) {}

// Reuses the open session and connects only when there is none or its connection has failed.
// inOutage_ limits the log to one warning for an outage, however often read() is called, and one
// message when it ends; a first connection that succeeds logs nothing.
Result<X11DesktopState> X11DesktopReader::read() {
  if (!session_ || session_->connection.hasError()) {
    session_.reset();
    auto opened = X11Session::open(displayName_);
    if (!opened) {
      if (!inOutage_) logWarning("X11DesktopReader::read(): " + opened.error().message);
      inOutage_ = true;
      return Unexpected{opened.error()};
    }
    // The old session was reset above, so a failed attempt to open leaves none behind and the next
    // read tries again.
    session_.emplace(std::move(*opened));
  }
  auto state = readX11Desktop(*session_);
  if (!state) {
    // The broken connection is dropped now; the next read connects afresh.
    session_.reset();
    if (!inOutage_) logWarning(state.error().message);
    inOutage_ = true;
    return state;
  }
  if (inOutage_) logInfo("X11DesktopReader::read(): connected to the X server again");
  inOutage_ = false;
  return state;
}

// Null before the first successful connection and after a failed read. The pointer leads into the
// reader itself, so it must not be kept across a later read(), which may drop or replace the
// session.
const X11Session* X11DesktopReader::session() const {
  return session_ ? &*session_ : nullptr;
}

}  // namespace mistvale
