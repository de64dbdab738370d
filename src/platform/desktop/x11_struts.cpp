/*
 * Works out how much room panels leave, from the strut each one publishes. Each strut is split
 * into four edges, and an edge that reserves no pixel of the root is dropped before anything else
 * is computed. One function then trims a single monitor by the edges that end inside it, and the
 * other takes the deepest reach per edge of the whole root.
 */
#include "platform/desktop/x11_struts.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace mistvale {

namespace {

// The order matters: rootStrutInsets uses the value as an index into FrameExtents, which runs
// left, right, top, bottom.
enum class Edge { left, right, top, bottom };

// One edge of a strut: its thickness from the root's edge and its inclusive range along it.
struct StrutEdge {
  Edge edge;
  std::uint32_t thickness;
  std::uint32_t start;
  std::uint32_t end;
};

// The first four values are the thicknesses; a start and end pair for each edge follows in the
// same order.
std::array<StrutEdge, 4> edgesOf(const StrutPartial& strut) {
  return {{
      {Edge::left, strut[0], strut[4], strut[5]},
      {Edge::right, strut[1], strut[6], strut[7]},
      {Edge::top, strut[2], strut[8], strut[9]},
      {Edge::bottom, strut[3], strut[10], strut[11]},
  }};
}

bool isVertical(Edge edge) {
  return edge == Edge::left || edge == Edge::right;
}

struct Span {
  std::int64_t min = 0;
  std::int64_t max = 0;  // exclusive
};

// The root pixels along its edge that a strut edge reserves (a range running to 0xFFFFFFFF
// spans the whole edge); none when it reserves nothing.
std::optional<Span> rangeOnRoot(const StrutEdge& e, PixelRect root) {
  if (e.thickness == 0 || e.end < e.start) return std::nullopt;
  const std::int64_t origin = isVertical(e.edge) ? root.y : root.x;
  const std::int64_t length = isVertical(e.edge) ? root.height : root.width;
  // The inclusive end becomes exclusive by adding 1, in 64 bits so that 0xFFFFFFFF does not wrap
  // to 0. On a root 1920 wide, 0 to 1919 gives 0 to 1920, and so does 0 to 0xFFFFFFFF.
  const Span along{origin + std::min<std::int64_t>(e.start, length),
                   origin + std::min<std::int64_t>(static_cast<std::int64_t>(e.end) + 1, length)};
  // A range that starts past the root is clamped to nothing: 2000 to 2100 on a width of 1920
  // becomes 1920 to 1920.
  if (along.max <= along.min) return std::nullopt;
  return along;
}

// Where the strut's reserved band ends inside the root, in root pixels across its edge.
std::int64_t innerEdgeOf(const StrutEdge& e, PixelRect root) {
  const auto t = static_cast<std::int64_t>(e.thickness);
  switch (e.edge) {
    case Edge::left: return root.x + t;
    case Edge::right: return root.x + root.width - t;
    case Edge::top: return root.y + t;
    case Edge::bottom: return root.y + root.height - t;
  }
  return 0;
}

}  // namespace

PixelRect visibleAreaOfMonitor(PixelRect monitor, PixelRect root,
                               std::span<const StrutPartial> struts) {
  // These edges only ever move inwards, so the order of the struts does not affect the result.
  std::int64_t left = monitor.x;
  std::int64_t top = monitor.y;
  std::int64_t right = monitor.x + monitor.width;
  std::int64_t bottom = monitor.y + monitor.height;
  for (const StrutPartial& strut : struts) {
    for (const StrutEdge& e : edgesOf(strut)) {
      const auto along = rangeOnRoot(e, root);
      if (!along) continue;
      const bool vertical = isVertical(e.edge);
      const Span monitorAlong = vertical ? Span{monitor.y, monitor.y + monitor.height}
                                         : Span{monitor.x, monitor.x + monitor.width};
      if (along->max <= monitorAlong.min || monitorAlong.max <= along->min) continue;
      const Span monitorAcross = vertical ? Span{monitor.x, monitor.x + monitor.width}
                                          : Span{monitor.y, monitor.y + monitor.height};
      const std::int64_t inner = innerEdgeOf(e, root);
      // With monitors at y 0 to 1080 and 1080 to 2160, a bottom strut of 1120 ends at 2160 - 1120
      // = 1040: it cuts the upper monitor to 1040 and skips the lower one.
      if (inner <= monitorAcross.min || monitorAcross.max <= inner) continue;
      switch (e.edge) {
        case Edge::left: left = std::max(left, inner); break;
        case Edge::right: right = std::min(right, inner); break;
        case Edge::top: top = std::max(top, inner); break;
        case Edge::bottom: bottom = std::min(bottom, inner); break;
      }
    }
  }
  // Struts from opposite sides may cross, which gives an empty size instead of a negative one.
  return {left, top, std::max<std::int64_t>(right - left, 0),
          std::max<std::int64_t>(bottom - top, 0)};
}

FrameExtents rootStrutInsets(PixelRect root, std::span<const StrutPartial> struts) {
  FrameExtents insets{};
  for (const StrutPartial& strut : struts) {
    for (const StrutEdge& e : edgesOf(strut)) {
      if (!rangeOnRoot(e, root)) continue;
      auto& inset = insets[static_cast<std::size_t>(e.edge)];
      // Struts on the same edge overlap rather than stack: 30 and 24 at the top give 30, not 54.
      inset = std::max(inset, e.thickness);
    }
  }
  return insets;
}

}  // namespace mistvale
