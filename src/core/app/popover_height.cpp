#include "core/app/popover_height.h"

#include <algorithm>

namespace mistvale {
namespace {

// Without a screen this much usable height stands in; it gives the largest cap itself.
constexpr double kFallbackVisibleHeight = 800;

}  // namespace

double maxPopoverHeightForVisibleHeight(double visibleHeight) {
  return std::min(kMaxPopoverHeight,
                  std::max(visibleHeight - kPopoverScreenMargin, kMinPopoverHeight));
}

double defaultMaxPopoverHeight(std::optional<double> mainScreenVisibleHeight) {
  return maxPopoverHeightForVisibleHeight(mainScreenVisibleHeight.value_or(kFallbackVisibleHeight));
}

}  // namespace mistvale
