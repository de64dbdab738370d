#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/desktop/geometry.h"

namespace mistvale {

// An uncovered piece of a window's top edge on one screen, in the desktop's global space
// (points, y up). A window may yield several, all with the same number and frame.
struct ExposedSegment {
  ExposedSegment() = default;
  ExposedSegment(std::int64_t windowNumber, double minX, double maxX, double topY, Rect windowFrame)
      : windowNumber(windowNumber), minX(minX), maxX(maxX), topY(topY), windowFrame(windowFrame) {}

  [[nodiscard]] double width() const { return maxX - minX; }

  friend bool operator==(const ExposedSegment&, const ExposedSegment&) = default;

  std::int64_t windowNumber = 0;
  double minX = 0;
  double maxX = 0;
  // The window's top edge: its frame's maxY.
  double topY = 0;
  Rect windowFrame;
};

// An uncovered piece of a window's bottom edge on one screen, in the desktop's global space.
struct ExposedBottomSegment {
  ExposedBottomSegment() = default;
  ExposedBottomSegment(std::int64_t windowNumber, double minX, double maxX, double bottomY,
                       Rect windowFrame)
      : windowNumber(windowNumber),
        minX(minX),
        maxX(maxX),
        bottomY(bottomY),
        windowFrame(windowFrame) {}

  [[nodiscard]] double width() const { return maxX - minX; }

  friend bool operator==(const ExposedBottomSegment&, const ExposedBottomSegment&) = default;

  std::int64_t windowNumber = 0;
  double minX = 0;
  double maxX = 0;
  // The window's bottom edge: its frame's minY.
  double bottomY = 0;
  Rect windowFrame;
};

}  // namespace mistvale

template <>
struct std::hash<mistvale::ExposedSegment> {
  std::size_t operator()(const mistvale::ExposedSegment& segment) const;
};

template <>
struct std::hash<mistvale::ExposedBottomSegment> {
  std::size_t operator()(const mistvale::ExposedBottomSegment& segment) const;
};
