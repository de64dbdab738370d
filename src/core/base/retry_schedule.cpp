/*
 * Keeps the delay for the next failure beside the time of the next attempt, so a failure uses the
 * delay before doubling it.
 */
#include "core/base/retry_schedule.h"

#include <algorithm>

namespace mistvale {

RetrySchedule::RetrySchedule(Clock::duration firstDelay, Clock::duration longestDelay)
    : firstDelay_(firstDelay),
      longestDelay_(std::max(firstDelay, longestDelay)),
      delay_(firstDelay) {}

bool RetrySchedule::mayTry(Clock::time_point now) const {
  return !nextTry_ || now >= *nextTry_;
}

void RetrySchedule::failed(Clock::time_point now) {
  nextTry_ = now + delay_;
  // With delays of 1 s and 5 s, successive failures wait 1, 2, 4, 5 and 5 s.
  delay_ = std::min(delay_ * 2, longestDelay_);
}

void RetrySchedule::succeeded() {
  nextTry_.reset();
  delay_ = firstDelay_;
}

}  // namespace mistvale
