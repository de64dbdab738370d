#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>

#include "core/base/hash_combine.h"

namespace mistvale {

// Desktop geometry works in points as 64-bit floats, like the window system reports them.
// Which of the three coordinate spaces a value lives in is said where it is stored: the
// desktop's global space (origin at the bottom-left of the primary screen, y up), the window
// list's global space (origin at the top-left of the primary screen, y down) or a screen's
// local space (origin at the top-left of that screen, y down).

struct Point {
  double x = 0;
  double y = 0;

  friend constexpr bool operator==(const Point&, const Point&) = default;
};

struct Size {
  double width = 0;
  double height = 0;

  friend constexpr bool operator==(const Size&, const Size&) = default;
};

// A velocity or displacement.
struct Vector {
  double dx = 0;
  double dy = 0;

  friend constexpr bool operator==(const Vector&, const Vector&) = default;
};

// A rectangle by origin and size. A negative width or height describes the same area as its
// standardised form; the edge accessors and equality work on that form, as the platform's
// rectangles do.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  [[nodiscard]] constexpr Rect standardized() const {
    Rect r = *this;
    if (r.width < 0) {
      r.x += r.width;
      r.width = -r.width;
    }
    if (r.height < 0) {
      r.y += r.height;
      r.height = -r.height;
    }
    return r;
  }

  [[nodiscard]] constexpr double minX() const { return width < 0 ? x + width : x; }
  [[nodiscard]] constexpr double maxX() const { return width < 0 ? x : x + width; }
  [[nodiscard]] constexpr double minY() const { return height < 0 ? y + height : y; }
  [[nodiscard]] constexpr double maxY() const { return height < 0 ? y : y + height; }
  [[nodiscard]] constexpr double midX() const { return (minX() + maxX()) * 0.5; }
  [[nodiscard]] constexpr double midY() const { return (minY() + maxY()) * 0.5; }
  [[nodiscard]] constexpr double absWidth() const { return width < 0 ? -width : width; }
  [[nodiscard]] constexpr double absHeight() const { return height < 0 ? -height : height; }
  [[nodiscard]] constexpr bool isEmpty() const { return width == 0 || height == 0; }

  // True when the two rectangles share some area: both non-empty and overlapping with more
  // than an edge.
  [[nodiscard]] constexpr bool intersects(const Rect& other) const {
    if (isEmpty() || other.isEmpty()) return false;
    return minX() < other.maxX() && other.minX() < maxX() && minY() < other.maxY() &&
           other.minY() < maxY();
  }

  friend constexpr bool operator==(const Rect& a, const Rect& b) {
    const Rect sa = a.standardized();
    const Rect sb = b.standardized();
    return sa.x == sb.x && sa.y == sb.y && sa.width == sb.width && sa.height == sb.height;
  }
};

// Hashing helpers for the geometry values, so that equal values hash alike.
namespace geometry_hash {

// Negative zero equals zero, so it hashes as zero.
inline std::size_t ofDouble(double value) {
  return std::hash<double>{}(value == 0 ? 0.0 : value);
}

inline std::size_t ofRect(const Rect& rect) {
  const Rect r = rect.standardized();
  std::size_t seed = 0;
  hashCombine(seed, ofDouble(r.x));
  hashCombine(seed, ofDouble(r.y));
  hashCombine(seed, ofDouble(r.width));
  hashCombine(seed, ofDouble(r.height));
  return seed;
}

}  // namespace geometry_hash

}  // namespace mistvale

template <>
struct std::hash<mistvale::Rect> {
  std::size_t operator()(const mistvale::Rect& rect) const {
    return mistvale::geometry_hash::ofRect(rect);
  }
};
