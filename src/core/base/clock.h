#pragma once

#include <string>

namespace mistvale {

// The wall-clock second now, in UTC, as "20261216T115230Z": names stamped with it sort by time.
[[nodiscard]] std::string utcTimeStamp();

// Seconds of system uptime: one monotonic clock for every time the system keeps.
class Clock {
public:
  virtual ~Clock() = default;
  [[nodiscard]] virtual double now() const = 0;
};

// The process-wide monotonic clock (CLOCK_MONOTONIC), safe to call from any thread.
class MonotonicClock final : public Clock {
public:
  [[nodiscard]] double now() const override;
  // The shared instance.
  static const MonotonicClock& shared();
};

// A clock the test moves by hand.
class ManualClock final : public Clock {
public:
  explicit ManualClock(double start = 0) : now_(start) {}
  [[nodiscard]] double now() const override { return now_; }
  void set(double seconds) { now_ = seconds; }
  void advance(double seconds) { now_ += seconds; }

private:
  double now_;
};

}  // namespace mistvale
