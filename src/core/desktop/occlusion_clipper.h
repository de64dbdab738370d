#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/desktop/exposed_segment.h"
#include "core/desktop/geometry.h"
#include "core/desktop/tracked_window.h"

namespace mistvale {

// A stretch of x from `from` to `to`.
struct XInterval {
  double from = 0;
  double to = 0;

  friend constexpr bool operator==(const XInterval&, const XInterval&) = default;
};

// Finds the pieces of windows' top and bottom edges that no window in front of them hides,
// on one screen, in the desktop's global space. Pure functions, callable from any thread.
struct OcclusionClipper {
  OcclusionClipper() = delete;

  // The exposed top edges of the ordinary (layer 0) windows of other processes that are at
  // least minWindowWidth × minWindowHeight, on screen and visible on `screen`, whose top lies
  // between screen.minY + 1 and the ceiling's maxY + 1 (the screen when there is no ceiling),
  // and at least 6 points below the screen's top, leaving room for a pile above it.
  // Pieces shorter than minSegmentWidth are dropped. Segments come in window order (front
  // to back), each window's from left to right.
  [[nodiscard]] static std::vector<ExposedSegment> exposedTopSegments(
      std::span<const TrackedWindow> windows, std::int32_t excludedOwner,
      const std::optional<Rect>& ceiling, const Rect& screen, double minWindowWidth,
      double minWindowHeight, double minSegmentWidth);

  // The same for bottom edges, whose band runs from screen.minY + 18 to the ceiling's
  // maxY − 4.
  [[nodiscard]] static std::vector<ExposedBottomSegment> exposedBottomSegments(
      std::span<const TrackedWindow> windows, std::int32_t excludedOwner,
      const std::optional<Rect>& ceiling, const Rect& screen, double minWindowWidth,
      double minWindowHeight, double minSegmentWidth);

  // The pieces of a top edge from `from` to `to` at height `edgeY` (global space) that the
  // windows of `inFront` (those stacked in front of the edge's own window) leave uncovered,
  // by the rules of a window's top edge: only the windows that carry edges themselves hide
  // it, and pieces shorter than minSegmentWidth are dropped. Left to right.
  [[nodiscard]] static std::vector<XInterval> exposedEdgeIntervals(
      std::span<const TrackedWindow> inFront, std::int32_t excludedOwner, const Rect& screen,
      double from, double to, double edgeY, double minWindowWidth, double minWindowHeight,
      double minSegmentWidth);

  // Removes a…b from the intervals, keeping their order and producing no empty interval;
  // a ≥ b leaves them unchanged.
  [[nodiscard]] static std::vector<XInterval> subtractInterval(std::span<const XInterval> intervals,
                                                               double from, double to);
};

}  // namespace mistvale
