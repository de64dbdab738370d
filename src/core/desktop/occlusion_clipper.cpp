#include "core/desktop/occlusion_clipper.h"

#include <algorithm>
#include <limits>

namespace mistvale {
namespace {

// How one kind of edge is found and hidden.
struct EdgeRules {
  // The edge's y from the window's frame.
  bool useTopEdge;
  // The band of admissible edges, relative to the screen's minY and the ceiling's maxY.
  double bandAboveScreenBottom;
  double bandAboveCeilingTop;
  // How far below the screen's own top an edge must lie, whatever the ceiling.
  double leastDepthBelowScreenTop;
  // An occluder hides the edge when its minY ≤ edge + occluderMinYSlack and its
  // maxY ≥ edge − occluderMaxYSlack.
  double occluderMinYSlack;
  double occluderMaxYSlack;
};

// Writes the intervals minus from…to into `out`, which it clears first.
void subtractIntervalInto(std::span<const XInterval> intervals, double from, double to,
                          std::vector<XInterval>& out) {
  out.clear();
  if (!(from < to)) {
    out.assign(intervals.begin(), intervals.end());
    return;
  }
  for (const XInterval& interval : intervals) {
    if (to <= interval.from || from >= interval.to) {
      out.push_back(interval);
      continue;
    }
    if (from > interval.from) out.push_back(XInterval{interval.from, from});
    if (to < interval.to) out.push_back(XInterval{to, interval.to});
  }
}

// A top edge holds its pile above it: one within the shallowest pile's 6 points of the screen's
// top (a maximized window on a screen that reserves nothing at its top) would pile snow nobody
// sees, which would fall out of an empty sky when the window moves down.
constexpr EdgeRules kTopEdgeRules{true, 1, 1, 6, 2, 1};
constexpr EdgeRules kBottomEdgeRules{false, 18, -4, -std::numeric_limits<double>::infinity(), 1, 2};

// Whether a window carries an edge and hides the edges behind it: an ordinary window of
// another process, on screen and visible, large enough, and on `screen`.
bool isEdgeWindow(const TrackedWindow& window, std::int32_t excludedOwner, const Rect& screen,
                  double minWindowWidth, double minWindowHeight) {
  const Rect& frame = window.frame;
  return window.isOnscreen && window.alpha > 0.01 && window.ownerPID != excludedOwner &&
         window.layer == 0 && frame.width >= minWindowWidth && frame.height >= minWindowHeight &&
         frame.intersects(screen);
}

// Whether `occluder`, in front of an edge at `edge`, hides it where their spans meet.
bool coversEdge(const Rect& occluder, double edge, const EdgeRules& rules) {
  return occluder.minY() <= edge + rules.occluderMinYSlack &&
         occluder.maxY() >= edge - rules.occluderMaxYSlack && occluder.maxX() > occluder.minX();
}

template <typename Segment>
std::vector<Segment> exposedSegments(std::span<const TrackedWindow> windows,
                                     std::int32_t excludedOwner, const std::optional<Rect>& ceiling,
                                     const Rect& screen, double minWindowWidth,
                                     double minWindowHeight, double minSegmentWidth,
                                     const EdgeRules& rules) {
  const Rect& top = ceiling ? *ceiling : screen;
  const double bandLow = screen.minY() + rules.bandAboveScreenBottom;
  const double bandHigh = std::min(top.maxY() + rules.bandAboveCeilingTop,
                                   screen.maxY() - rules.leastDepthBelowScreenTop);

  std::vector<Segment> result;
  std::vector<Rect> occluders;
  occluders.reserve(windows.size());
  // Two piece lists that trade places, so that cutting pieces allocates only while they grow.
  std::vector<XInterval> pieces;
  std::vector<XInterval> remaining;

  for (const TrackedWindow& window : windows) {
    const Rect& frame = window.frame;
    if (!isEdgeWindow(window, excludedOwner, screen, minWindowWidth, minWindowHeight)) continue;

    const double edge = rules.useTopEdge ? frame.maxY() : frame.minY();
    if (edge >= bandLow && edge <= bandHigh) {
      const double from = std::max(frame.minX(), screen.minX());
      const double to = std::min(frame.maxX(), screen.maxX());
      if (to - from >= minSegmentWidth) {
        pieces.assign(1, XInterval{from, to});
        for (const Rect& occluder : occluders) {
          if (pieces.empty()) break;
          if (coversEdge(occluder, edge, rules)) {
            subtractIntervalInto(pieces, occluder.minX(), occluder.maxX(), remaining);
            pieces.swap(remaining);
          }
        }
        for (const XInterval& piece : pieces) {
          if (piece.to - piece.from >= minSegmentWidth) {
            result.emplace_back(window.windowNumber, piece.from, piece.to, edge, frame);
          }
        }
      }
    }
    occluders.push_back(frame);
  }
  return result;
}

}  // namespace

std::vector<ExposedSegment> OcclusionClipper::exposedTopSegments(
    std::span<const TrackedWindow> windows, std::int32_t excludedOwner,
    const std::optional<Rect>& ceiling, const Rect& screen, double minWindowWidth,
    double minWindowHeight, double minSegmentWidth) {
  return exposedSegments<ExposedSegment>(windows, excludedOwner, ceiling, screen, minWindowWidth,
                                         minWindowHeight, minSegmentWidth, kTopEdgeRules);
}

std::vector<ExposedBottomSegment> OcclusionClipper::exposedBottomSegments(
    std::span<const TrackedWindow> windows, std::int32_t excludedOwner,
    const std::optional<Rect>& ceiling, const Rect& screen, double minWindowWidth,
    double minWindowHeight, double minSegmentWidth) {
  return exposedSegments<ExposedBottomSegment>(windows, excludedOwner, ceiling, screen,
                                               minWindowWidth, minWindowHeight, minSegmentWidth,
                                               kBottomEdgeRules);
}

std::vector<XInterval> OcclusionClipper::exposedEdgeIntervals(
    std::span<const TrackedWindow> inFront, std::int32_t excludedOwner, const Rect& screen,
    double from, double to, double edgeY, double minWindowWidth, double minWindowHeight,
    double minSegmentWidth) {
  std::vector<XInterval> pieces;
  if (!(to - from >= minSegmentWidth)) return pieces;
  pieces.assign(1, XInterval{from, to});
  std::vector<XInterval> remaining;
  for (const TrackedWindow& window : inFront) {
    if (pieces.empty()) break;
    if (!isEdgeWindow(window, excludedOwner, screen, minWindowWidth, minWindowHeight) ||
        !coversEdge(window.frame, edgeY, kTopEdgeRules)) {
      continue;
    }
    subtractIntervalInto(pieces, window.frame.minX(), window.frame.maxX(), remaining);
    pieces.swap(remaining);
  }
  std::erase_if(pieces,
                [&](const XInterval& piece) { return piece.to - piece.from < minSegmentWidth; });
  return pieces;
}

std::vector<XInterval> OcclusionClipper::subtractInterval(std::span<const XInterval> intervals,
                                                          double from, double to) {
  std::vector<XInterval> result;
  result.reserve(intervals.size() + 1);
  subtractIntervalInto(intervals, from, to, result);
  return result;
}

}  // namespace mistvale
