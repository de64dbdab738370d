#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/desktop/geometry.h"

namespace mistvale {

// One on-screen window of any application, as the window tracker delivers it. Made with the
// fields named: `TrackedWindow{.windowNumber = 7, .ownerPID = pid, .frame = bounds}`.
struct TrackedWindow {
  // The layer of the Dock's window, and of a desktop panel's.
  static constexpr std::int64_t kDockLayer = 20;

  friend bool operator==(const TrackedWindow&, const TrackedWindow&) = default;

  // The window system's number of the window.
  std::int64_t windowNumber = 0;
  // The process identifier of the owning application.
  std::int32_t ownerPID = 0;
  // The stacking layer: 0 for ordinary windows, 20 for the Dock; 0…23 in a snapshot.
  std::int64_t layer = 0;
  // The bounds in the desktop's global space (points, y up).
  Rect frame;
  // Always true in a snapshot.
  bool isOnscreen = true;
  // The opacity, greater than 0.01 in a snapshot.
  double alpha = 1;
};

}  // namespace mistvale

template <>
struct std::hash<mistvale::TrackedWindow> {
  std::size_t operator()(const mistvale::TrackedWindow& window) const;
};
