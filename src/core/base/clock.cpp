#include "core/base/clock.h"

#include <time.h>

namespace mistvale {

double MonotonicClock::now() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

const MonotonicClock& MonotonicClock::shared() {
  static const MonotonicClock clock;
  return clock;
}

}  // namespace mistvale
