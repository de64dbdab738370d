#include "platform/desktop/monitor_areas.h"

namespace mistvale {

namespace {

bool isEmpty(const PixelRect& r) {
  return r.width <= 0 || r.height <= 0;
}

}  // namespace

std::vector<bool> monitorsWithOwnArea(std::span<const MonitorArea> monitors) {
  std::vector<bool> own(monitors.size(), true);
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const MonitorArea& monitor = monitors[i];
    if (isEmpty(monitor.rect)) continue;
    for (std::size_t j = 0; j < monitors.size(); ++j) {
      const MonitorArea& other = monitors[j];
      if (j == i || other.xScreen != monitor.xScreen || isEmpty(other.rect) ||
          !isWithin(monitor.rect, other.rect)) {
        continue;
      }
      // Of two equal rectangles the earlier keeps its own; a larger one always does.
      if (!(other.rect == monitor.rect) || j < i) {
        own[i] = false;
        break;
      }
    }
  }
  return own;
}

}  // namespace mistvale
