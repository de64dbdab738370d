#include "app/overlay/overlay_drag_clock.h"

#include <algorithm>

namespace mistvale {

float OverlayDragClock::drag(double timestamp) {
  // The difference is taken in double precision and only then narrowed.
  const float step =
      lastTimestamp_ > 0 ? static_cast<float>(timestamp - lastTimestamp_) : kFirstStep;
  lastTimestamp_ = timestamp;
  return std::max(std::min(step, kMaxStep), kMinStep);
}

}  // namespace mistvale
