#pragma once

#include <optional>

namespace mistvale {

// The tallest the popover may grow on a screen whose usable area is `visibleHeight` points
// tall: 96 points less than that area, but at least 440 and at most 660 points.
[[nodiscard]] double maxPopoverHeightForVisibleHeight(double visibleHeight);
// The same for the main screen's usable height, or 660 points when there is no screen.
[[nodiscard]] double defaultMaxPopoverHeight(std::optional<double> mainScreenVisibleHeight);

}  // namespace mistvale
