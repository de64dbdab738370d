/*
 * Reads the system's clocks: the monotonic one as fractional seconds, the wall clock as UTC text.
 */
#include "core/base/clock.h"

#include <time.h>

#include <ctime>

namespace mistvale {

double MonotonicClock::now() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::string utcTimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  ::gmtime_r(&now, &parts);
  char text[32];
  const std::size_t length = std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
  return std::string(text, length);
}

const MonotonicClock& MonotonicClock::shared() {
  // Built on the first call; the language runs this initialisation once even when several threads
  // arrive together.
  static const MonotonicClock clock;
  return clock;
}

}  // namespace mistvale
