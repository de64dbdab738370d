#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/desktop/dock_ledge.h"
#include "core/desktop/geometry.h"
#include "core/desktop/screen_descriptor.h"
#include "core/desktop/tracked_window.h"
#include "core/scene/ledge_geometry.h"
#include "core/scene/window_bottom_ledge.h"

namespace mistvale {

// The ledges of one running screen in the form its scene takes them: one top ledge per window
// whose top edge shows (plus the Dock's), one bottom ledge per window whose bottom edge shows,
// and the rectangles of the windows with a top ledge, all in the screen's local space.
struct ScreenLedges {
  // Windows narrower or lower than this carry no snow, points.
  static constexpr double kMinWindowWidth = 60;
  static constexpr double kMinWindowHeight = 30;
  // Exposed pieces of a top edge shorter than this hold no snow, points.
  static constexpr double kMinTopPieceWidth = 12;
  // Exposed pieces of a bottom edge shorter than this grow no icicles, points.
  static constexpr double kMinBottomPieceWidth = 16;

  // Builds the ledges of `screen` from the windows (front to back), leaving out the windows of
  // `ownPID`; the top panel's strip is the ceiling. The Dock's ledge, when there is one, is the
  // last top ledge and has no rectangle; the windows stacked in front of the Dock's window
  // cover it, and it is hidden while they cover all of it. Bottom ledges only with
  // `withIcicles`.
  [[nodiscard]] static ScreenLedges build(std::span<const TrackedWindow> windows,
                                          const ScreenDescriptor& screen, std::int32_t ownPID,
                                          const std::optional<DockLedge>& dock, bool withIcicles);

  std::vector<LedgeGeometry> tops;
  std::vector<WindowBottomLedge> bottoms;
  // One per window in `tops`, in the same order; the Dock has none.
  std::vector<Rect> windowRects;
};

}  // namespace mistvale
