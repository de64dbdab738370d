#include "core/overlay/screen_ledges.h"

#include <algorithm>
#include <unordered_map>

#include "core/desktop/occlusion_clipper.h"

namespace mistvale {
namespace {

// One window's edge while its exposed pieces are collected: the extent and height come from
// the window's first piece, every piece adds an interval.
struct EdgeAccumulator {
  std::int64_t windowNumber = 0;
  float minX = 0;
  float maxX = 0;
  float y = 0;
  std::vector<ExposedInterval> intervals;
  Rect localRect;
};

// Groups the clipper's pieces by window, in the order the windows first appear. `edgeY`
// gives the global y of the piece's edge.
template <typename Segment, typename EdgeY>
std::vector<EdgeAccumulator> groupByWindow(std::span<const Segment> segments,
                                           const ScreenDescriptor& screen, EdgeY edgeY) {
  const Rect& frame = screen.frame;
  const double originX = frame.minX();
  std::vector<EdgeAccumulator> groups;
  std::unordered_map<std::int64_t, std::size_t> indexOf;
  for (const Segment& segment : segments) {
    const ExposedInterval interval{static_cast<float>(segment.minX - originX),
                                   static_cast<float>(segment.maxX - originX)};
    const auto [it, inserted] = indexOf.try_emplace(segment.windowNumber, groups.size());
    if (!inserted) {
      groups[it->second].intervals.push_back(interval);
      continue;
    }
    // The ledge spans the window's whole width on this screen; the intervals say where snow
    // may lie.
    const Rect& window = segment.windowFrame;
    groups.push_back(EdgeAccumulator{
        .windowNumber = segment.windowNumber,
        .minX = static_cast<float>(std::max(window.minX(), originX) - originX),
        .maxX = static_cast<float>(std::min(frame.maxX(), window.maxX()) - originX),
        .y = static_cast<float>(screen.localY(edgeY(segment))),
        .intervals = {interval},
        .localRect = screen.localRect(window),
    });
  }
  return groups;
}

// Where the Dock's own window, the one its ledge was found on, stands in `windows` (front to
// back). None when the ledge names no window or its window is not there.
std::optional<std::size_t> dockWindowIndex(std::span<const TrackedWindow> windows,
                                           const DockLedge& dock) {
  if (dock.windowNumber == 0) return std::nullopt;
  const auto found = std::find_if(windows.begin(), windows.end(), [&](const TrackedWindow& window) {
    return window.windowNumber == dock.windowNumber;
  });
  if (found == windows.end()) return std::nullopt;
  return static_cast<std::size_t>(found - windows.begin());
}

// The Dock's ledge. The windows stacked in front of the Dock's window cover its top edge as
// they cover a window's, but a Dock whose top edge they cover entirely (a fullscreen window
// over the panel) is hidden rather than gone: its pile is kept for when it shows again.
LedgeGeometry dockTop(std::span<const TrackedWindow> windows, const ScreenDescriptor& screen,
                      std::int32_t ownPID, const DockLedge& dock) {
  const auto minX = static_cast<float>(dock.minX);
  const auto maxX = static_cast<float>(dock.maxX);
  LedgeGeometry ledge{
      LedgeID::dock(screen.displayID), minX, maxX, static_cast<float>(dock.topY), {{minX, maxX}}};
  const std::optional<std::size_t> index = dockWindowIndex(windows, dock);
  if (!index || *index == 0) return ledge;

  const double originX = screen.frame.minX();
  const std::vector<XInterval> pieces = OcclusionClipper::exposedEdgeIntervals(
      windows.first(*index), ownPID, screen.frame, originX + dock.minX, originX + dock.maxX,
      screen.frame.maxY() - dock.topY, ScreenLedges::kMinWindowWidth,
      ScreenLedges::kMinWindowHeight, ScreenLedges::kMinTopPieceWidth);
  if (pieces.empty()) {
    ledge.visibility = LedgeVisibility::hidden;
    return ledge;
  }
  ledge.exposedIntervals.clear();
  for (const XInterval& piece : pieces) {
    ledge.exposedIntervals.push_back(ExposedInterval{static_cast<float>(piece.from - originX),
                                                     static_cast<float>(piece.to - originX)});
  }
  return ledge;
}

}  // namespace

ScreenLedges ScreenLedges::build(std::span<const TrackedWindow> windows,
                                 const ScreenDescriptor& screen, std::int32_t ownPID,
                                 const std::optional<DockLedge>& dock, bool withIcicles) {
  ScreenLedges ledges;
  const std::optional<Rect> ceiling = screen.visibleFrame;

  // Only this process's windows are left out: the sibling builds' windows carry snow like any
  // other application's.
  const std::vector<ExposedSegment> topSegments = OcclusionClipper::exposedTopSegments(
      windows, ownPID, ceiling, screen.frame, kMinWindowWidth, kMinWindowHeight, kMinTopPieceWidth);
  std::vector<EdgeAccumulator> tops = groupByWindow<ExposedSegment>(
      topSegments, screen, [](const ExposedSegment& s) { return s.topY; });
  ledges.tops.reserve(tops.size() + 1);
  ledges.windowRects.reserve(tops.size());
  for (EdgeAccumulator& top : tops) {
    ledges.tops.push_back(LedgeGeometry{LedgeID::window(top.windowNumber), top.minX, top.maxX,
                                        top.y, std::move(top.intervals)});
    ledges.windowRects.push_back(top.localRect);
  }

  if (dock) ledges.tops.push_back(dockTop(windows, screen, ownPID, *dock));

  if (withIcicles) {
    const std::vector<ExposedBottomSegment> bottomSegments =
        OcclusionClipper::exposedBottomSegments(windows, ownPID, ceiling, screen.frame,
                                                kMinWindowWidth, kMinWindowHeight,
                                                kMinBottomPieceWidth);
    std::vector<EdgeAccumulator> bottoms = groupByWindow<ExposedBottomSegment>(
        bottomSegments, screen, [](const ExposedBottomSegment& s) { return s.bottomY; });
    ledges.bottoms.reserve(bottoms.size());
    for (EdgeAccumulator& bottom : bottoms) {
      ledges.bottoms.push_back(WindowBottomLedge{bottom.windowNumber, bottom.minX, bottom.maxX,
                                                 bottom.y, std::move(bottom.intervals)});
    }
  }
  return ledges;
}

}  // namespace mistvale
