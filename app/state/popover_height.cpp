#include "app/state/popover_height.h"

#include <algorithm>

namespace mistvale {

double maxPopoverHeightForVisibleHeight(double visibleHeight) {
  return std::min(660.0, std::max(visibleHeight - 96.0, 440.0));
}

double defaultMaxPopoverHeight(std::optional<double> mainScreenVisibleHeight) {
  // Without a screen, 800 points of usable height stand in; that gives the cap itself.
  return maxPopoverHeightForVisibleHeight(mainScreenVisibleHeight.value_or(800.0));
}

}  // namespace mistvale
