#include "platform/desktop/x11_struts.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace mistvale {

namespace {

enum class Edge { left, right, top, bottom };

struct Span {
  std::int64_t min = 0;
  std::int64_t max = 0;  // exclusive
};

// The root rectangle a strut reserves on one edge, given its thickness and its inclusive
// range along the edge (clamped to the root, so a range running to 0xFFFFFFFF spans it all).
std::optional<PixelRect> reservedArea(Edge edge, std::uint32_t thickness, std::uint32_t start,
                                      std::uint32_t end, PixelRect root) {
  if (thickness == 0 || end < start) return std::nullopt;
  const bool vertical = edge == Edge::left || edge == Edge::right;
  const std::int64_t length = vertical ? root.height : root.width;
  const Span along{std::min<std::int64_t>(start, length),
                   std::min<std::int64_t>(static_cast<std::int64_t>(end) + 1, length)};
  if (along.max <= along.min) return std::nullopt;
  const auto t = static_cast<std::int64_t>(thickness);
  switch (edge) {
    case Edge::left: return PixelRect{root.x, root.y + along.min, t, along.max - along.min};
    case Edge::right:
      return PixelRect{root.x + root.width - t, root.y + along.min, t, along.max - along.min};
    case Edge::top: return PixelRect{root.x + along.min, root.y, along.max - along.min, t};
    case Edge::bottom:
      return PixelRect{root.x + along.min, root.y + root.height - t, along.max - along.min, t};
  }
  return std::nullopt;
}

std::optional<PixelRect> intersection(PixelRect a, PixelRect b) {
  const std::int64_t left = std::max(a.x, b.x);
  const std::int64_t top = std::max(a.y, b.y);
  const std::int64_t right = std::min(a.x + a.width, b.x + b.width);
  const std::int64_t bottom = std::min(a.y + a.height, b.y + b.height);
  if (right <= left || bottom <= top) return std::nullopt;
  return PixelRect{left, top, right - left, bottom - top};
}

}  // namespace

PixelRect visibleAreaOfMonitor(PixelRect monitor, PixelRect root,
                               std::span<const StrutPartial> struts) {
  std::int64_t left = monitor.x;
  std::int64_t top = monitor.y;
  std::int64_t right = monitor.x + monitor.width;
  std::int64_t bottom = monitor.y + monitor.height;
  for (const StrutPartial& strut : struts) {
    const struct {
      Edge edge;
      std::uint32_t thickness, start, end;
    } edges[] = {
        {Edge::left, strut[0], strut[4], strut[5]},
        {Edge::right, strut[1], strut[6], strut[7]},
        {Edge::top, strut[2], strut[8], strut[9]},
        {Edge::bottom, strut[3], strut[10], strut[11]},
    };
    for (const auto& e : edges) {
      const auto reserved = reservedArea(e.edge, e.thickness, e.start, e.end, root);
      if (!reserved) continue;
      const auto covered = intersection(*reserved, monitor);
      if (!covered) continue;
      switch (e.edge) {
        case Edge::left: left = std::max(left, covered->x + covered->width); break;
        case Edge::right: right = std::min(right, covered->x); break;
        case Edge::top: top = std::max(top, covered->y + covered->height); break;
        case Edge::bottom: bottom = std::min(bottom, covered->y); break;
      }
    }
  }
  return {left, top, std::max<std::int64_t>(right - left, 0),
          std::max<std::int64_t>(bottom - top, 0)};
}

}  // namespace mistvale
