/*
 * Limits the content's reported height to what the popover's cap leaves for the middle part.
 */
#include "core/popover/popover_middle_height.h"

#include <algorithm>
#include <cmath>

namespace mistvale {

double PopoverMiddleHeight::maxMiddleHeight(double maxPopoverHeight) {
  // A cap of 660 leaves 556; a cap of 300 would leave 196, so 240 wins.
  return std::max(maxPopoverHeight - PopoverFrameMetrics::kChromeHeight,
                  PopoverFrameMetrics::kSmallestMiddleHeight);
}

bool PopoverMiddleHeight::report(double height) {
  if (!maxPopoverHeight_) return false;
  // A NaN fails this test too, so it is never stored.
  if (!(height > 0)) return false;
  // Compared with the stored height, so slow drift still counts: from 300, 300.4 is ignored and
  // 300.6 stored.
  if (!(std::abs(measuredMiddleHeight_ - height) > 0.5)) return false;
  measuredMiddleHeight_ = height;
  return true;
}

std::optional<double> PopoverMiddleHeight::areaHeight() const {
  if (!maxPopoverHeight_) return std::nullopt;
  const double maxMiddle = maxMiddleHeight(*maxPopoverHeight_);
  return measuredMiddleHeight_ > 0 ? std::min(maxMiddle, measuredMiddleHeight_) : maxMiddle;
}

}  // namespace mistvale
