/*
 * Works out how much of a monitor is free for windows, from the struts passed in and the work
 * areas read from root window properties. readX11WorkAreas() talks to the server and fills an
 * X11WorkAreas; the two public functions after it are plain geometry over that snapshot. Both look
 * first for a work area lying inside the monitor and may fall back on the desktop's single one.
 * The struts set the baseline, and a work area only adds to what they already take.
 */
#include "platform/desktop/x11_work_area.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/desktop/x11_struts.h"
#include "platform/desktop/xcb_handles.h"

namespace mistvale {

namespace {

// Room for the work areas of 64 desktops or 64 monitors.
constexpr std::uint32_t kAreaValues = 4 * 64;

// Reads four values per rectangle and drops an incomplete group at the end: 10 values give two
// rectangles. A missing reply or one of another type or format gives an empty list, the same as a
// property that is not set.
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

// The desktop's work area `desktop` cut into `area` (a part of `monitor`) where it reaches
// further in from an edge of the root than the struts do.
PixelRect cutByUnexplainedInsets(PixelRect area, PixelRect monitor, PixelRect root,
                                 PixelRect desktop, const FrameExtents& strutInsets) {
  if (!overlapOf(desktop, monitor)) return area;
  const std::int64_t monitorRight = monitor.x + monitor.width;
  const std::int64_t monitorBottom = monitor.y + monitor.height;
  const auto inside = [](std::int64_t edge, std::int64_t min, std::int64_t max) {
    return min < edge && edge < max;
  };
  std::int64_t left = area.x;
  std::int64_t top = area.y;
  std::int64_t right = area.x + area.width;
  std::int64_t bottom = area.y + area.height;
  const std::int64_t desktopRight = desktop.x + desktop.width;
  const std::int64_t desktopBottom = desktop.y + desktop.height;
  // Each side moves only when the work area's inset from the root is larger than the strut's and
  // its edge lies strictly between the monitor's edges. With the root and monitor starting at y 0,
  // a work area at y 27 and no top strut, 27 > 0 moves the top to 27; a top strut of 27 already
  // explains it, and nothing changes.
  if (desktop.x - root.x > strutInsets[0] && inside(desktop.x, monitor.x, monitorRight)) {
    left = std::max(left, desktop.x);
  }
  if (root.x + root.width - desktopRight > strutInsets[1] &&
      inside(desktopRight, monitor.x, monitorRight)) {
    right = std::min(right, desktopRight);
  }
  if (desktop.y - root.y > strutInsets[2] && inside(desktop.y, monitor.y, monitorBottom)) {
    top = std::max(top, desktop.y);
  }
  if (root.y + root.height - desktopBottom > strutInsets[3] &&
      inside(desktopBottom, monitor.y, monitorBottom)) {
    bottom = std::min(bottom, desktopBottom);
  }
  // Cuts from opposite sides may cross, so a size stops at 0 instead of going negative.
  return {left, top, std::max<std::int64_t>(right - left, 0),
          std::max<std::int64_t>(bottom - top, 0)};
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
  // Both requests go out before either reply is awaited, which costs one round trip instead of
  // two. The 1 asks for existing atoms only, so the lookup creates none on the server.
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
    // The list is indexed by desktop number; with two rectangles, desktop 2 is past the end and
    // leaves the field empty.
    if (desktop < perDesktop.size()) areas.desktop = perDesktop[desktop];
  }
  if (gtkProperty) {
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, *gtkProperty, nullptr));
    areas.monitors = rectanglesOf(reply.get());
  }
  // A broken connection also yields null replies, which read above as unset properties. This
  // second check keeps that from passing for a desktop without work areas.
  if (session.connection.hasError()) {
    return makeError("readX11WorkAreas(): the connection to the X server broke");
  }
  return areas;
}

PixelRect freeAreaOfMonitor(PixelRect monitor, PixelRect root, std::span<const StrutPartial> struts,
                            const X11WorkAreas& areas) {
  const PixelRect strutFree = visibleAreaOfMonitor(monitor, root, struts);
  // The first non-empty area inside the monitor decides, and the desktop's area is then not
  // consulted. If that area and the strut-free part do not overlap, the struts alone count.
  for (const PixelRect& area : areas.monitors) {
    if (area.width > 0 && area.height > 0 && isWithin(area, monitor)) {
      return overlapOf(strutFree, area).value_or(strutFree);
    }
  }
  if (!areas.desktop) return strutFree;
  return cutByUnexplainedInsets(strutFree, monitor, root, *areas.desktop,
                                rootStrutInsets(root, struts));
}

std::optional<PixelRect> compositorPanelStrip(PixelRect monitor,
                                              std::span<const PixelRect> monitors, PixelRect root,
                                              std::span<const StrutPartial> struts,
                                              const X11WorkAreas& areas) {
  const std::int64_t monitorBottom = monitor.y + monitor.height;
  std::optional<std::int64_t> areaBottom;
  for (const PixelRect& area : areas.monitors) {
    if (area.width > 0 && area.height > 0 && isWithin(area, monitor)) {
      areaBottom = area.y + area.height;
      break;
    }
  }
  // Stricter than freeAreaOfMonitor(): once the list of monitor areas has any entry, the desktop's
  // area is not used, even if no entry fits this monitor.
  if (!areaBottom && areas.monitors.empty() && areas.desktop &&
      overlapOf(*areas.desktop, monitor)) {
    const std::int64_t edge = areas.desktop->y + areas.desktop->height;
    const auto spans = [edge](const PixelRect& m) { return m.y < edge && edge < m.y + m.height; };
    // For monitors 1080 and 1200 high, both starting at y 0, an edge at 1160 falls only in the
    // taller one and counts there. An edge at 1040 falls in both, so it cannot be assigned and
    // gives no strip.
    const auto count = std::count_if(monitors.begin(), monitors.end(), spans);
    if (spans(monitor) && count == 1) areaBottom = edge;
  }
  if (!areaBottom) return std::nullopt;
  // What the dock windows' struts keep at this monitor's bottom is theirs: the strip is what the
  // work area keeps beyond it.
  const PixelRect strutFree = visibleAreaOfMonitor(monitor, root, struts);
  const std::int64_t strutTop = std::min(monitorBottom, strutFree.y + strutFree.height);
  // With the monitor's bottom at 1080 and a strut of 30, strutTop is 1050; a work area ending at
  // 1010 leaves a strip 40 high from y 1010. One ending at 1050 or lower leaves none, so the
  // height returned is above zero.
  if (*areaBottom >= strutTop || *areaBottom <= monitor.y) return std::nullopt;
  return PixelRect{monitor.x, *areaBottom, monitor.width, strutTop - *areaBottom};
}

}  // namespace mistvale
