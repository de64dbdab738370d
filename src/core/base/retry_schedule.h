#pragma once

#include <chrono>
#include <optional>

namespace mistvale {

// When to try again something that failed (a connection a server refused, say): soon after the
// first failure, then each time twice as long after the one before, up to a longest delay; a
// success starts afresh. Not thread-safe: its owner guards it.
class RetrySchedule {
public:
  using Clock = std::chrono::steady_clock;

  RetrySchedule(Clock::duration firstDelay, Clock::duration longestDelay);

  // Whether an attempt may be made at `now`: always until something failed, else once the
  // delay since the last failure has passed.
  [[nodiscard]] bool mayTry(Clock::time_point now) const;
  // When the next attempt may be made; none while nothing failed.
  [[nodiscard]] std::optional<Clock::time_point> nextTry() const { return nextTry_; }
  // Whether the last attempt failed.
  [[nodiscard]] bool isFailing() const { return nextTry_.has_value(); }

  void failed(Clock::time_point now);
  void succeeded();

private:
  Clock::duration firstDelay_;
  Clock::duration longestDelay_;
  Clock::duration delay_;
  std::optional<Clock::time_point> nextTry_;
};

}  // namespace mistvale
