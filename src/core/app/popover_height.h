#pragma once

#include <optional>

namespace mistvale {

// The popover never grows taller than this many points, nor shorter than the least height,
// and keeps the margin free below the usable area of its screen.
inline constexpr double kMaxPopoverHeight = 660;
inline constexpr double kMinPopoverHeight = 440;
inline constexpr double kPopoverScreenMargin = 96;

// The tallest the popover may grow on a screen whose usable area is `visibleHeight` points
// tall: kPopoverScreenMargin points less than that area, but at least kMinPopoverHeight and at
// most kMaxPopoverHeight points.
[[nodiscard]] double maxPopoverHeightForVisibleHeight(double visibleHeight);
// The same for the main screen's usable height, or kMaxPopoverHeight when there is no screen.
[[nodiscard]] double defaultMaxPopoverHeight(std::optional<double> mainScreenVisibleHeight);

}  // namespace mistvale
