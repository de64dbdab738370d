#include "platform/desktop/x11_work_area.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/desktop/xcb_handles.h"

namespace mistvale {

namespace {

// Room for the work areas of 64 desktops or 64 monitors.
constexpr std::uint32_t kAreaValues = 4 * 64;

std::vector<PixelRect> rectanglesOf(const xcb_get_property_reply_t* reply) {
  std::vector<PixelRect> rectangles;
  if (reply == nullptr || reply->format != 32 || reply->type != XCB_ATOM_CARDINAL) {
    return rectangles;
  }
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
  const int count = xcb_get_property_value_length(reply) / 4;
  for (int i = 0; i + 3 < count; i += 4) {
    // Positions are signed on a root whose monitors start left of or above the origin.
    rectangles.push_back({static_cast<std::int32_t>(values[i]),
                          static_cast<std::int32_t>(values[i + 1]), values[i + 2], values[i + 3]});
  }
  return rectangles;
}

bool contains(const PixelRect& outer, const PixelRect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y &&
         inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

}  // namespace

Result<X11WorkAreas> readX11WorkAreas(const X11Session& session,
                                      std::optional<std::uint32_t> currentDesktop) {
  xcb_connection_t* c = session.connection.get();
  if (session.connection.hasError()) {
    return makeError("readX11WorkAreas(): the connection to the X server broke");
  }
  const std::uint32_t desktop = currentDesktop.value_or(0);
  const std::string gtkName = "_GTK_WORKAREAS_D" + std::to_string(desktop);
  constexpr std::string_view kNetWorkArea = "_NET_WORKAREA";
  const auto netCookie =
      xcb_intern_atom(c, 1, static_cast<std::uint16_t>(kNetWorkArea.size()), kNetWorkArea.data());
  const auto gtkCookie =
      xcb_intern_atom(c, 1, static_cast<std::uint16_t>(gtkName.size()), gtkName.c_str());
  XcbReply<xcb_intern_atom_reply_t> netAtom(xcb_intern_atom_reply(c, netCookie, nullptr));
  XcbReply<xcb_intern_atom_reply_t> gtkAtom(xcb_intern_atom_reply(c, gtkCookie, nullptr));

  // An atom nobody interned yet names no property.
  const auto request = [&](const XcbReply<xcb_intern_atom_reply_t>& atom) {
    return xcb_get_property(c, 0, session.connection.root(), atom->atom, XCB_ATOM_CARDINAL, 0,
                            kAreaValues);
  };
  std::optional<xcb_get_property_cookie_t> netProperty;
  std::optional<xcb_get_property_cookie_t> gtkProperty;
  if (netAtom && netAtom->atom != XCB_ATOM_NONE) netProperty = request(netAtom);
  if (gtkAtom && gtkAtom->atom != XCB_ATOM_NONE) gtkProperty = request(gtkAtom);

  X11WorkAreas areas;
  if (netProperty) {
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, *netProperty, nullptr));
    const auto perDesktop = rectanglesOf(reply.get());
    if (desktop < perDesktop.size()) areas.desktop = perDesktop[desktop];
  }
  if (gtkProperty) {
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, *gtkProperty, nullptr));
    areas.monitors = rectanglesOf(reply.get());
  }
  if (session.connection.hasError()) {
    return makeError("readX11WorkAreas(): the connection to the X server broke");
  }
  return areas;
}

std::optional<PixelRect> overlapOf(PixelRect a, PixelRect b) {
  const std::int64_t left = std::max(a.x, b.x);
  const std::int64_t top = std::max(a.y, b.y);
  const std::int64_t right = std::min(a.x + a.width, b.x + b.width);
  const std::int64_t bottom = std::min(a.y + a.height, b.y + b.height);
  if (right <= left || bottom <= top) return std::nullopt;
  return PixelRect{left, top, right - left, bottom - top};
}

PixelRect workAreaOfMonitor(PixelRect monitor, const X11WorkAreas& areas) {
  for (const PixelRect& area : areas.monitors) {
    if (area.width > 0 && area.height > 0 && contains(monitor, area)) return area;
  }
  if (areas.desktop) {
    if (const auto overlap = overlapOf(monitor, *areas.desktop)) return *overlap;
  }
  return monitor;
}

}  // namespace mistvale
