#pragma once

#include <functional>
#include <optional>

#include "app/overlay/heads_up_timer.h"
#include "core/base/clock.h"

namespace mistvale::testing {

// A timer the test fires by hand after moving its clock to the due time.
class FakeOneShotTimer final : public OneShotTimer {
public:
  explicit FakeOneShotTimer(ManualClock& clock) : clock_(clock) {}

  void start(double delaySeconds, std::function<void()> work) override {
    delay = delaySeconds;
    dueAt = clock_.now() + delaySeconds;
    work_ = std::move(work);
    ++starts;
  }
  void cancel() override {
    work_ = nullptr;
    dueAt.reset();
  }
  [[nodiscard]] bool isPending() const override { return static_cast<bool>(work_); }

  // Moves the clock to the due time and runs the pending work; false when none is pending.
  bool fire() {
    if (!work_) return false;
    clock_.set(*dueAt);
    auto work = std::move(work_);
    work_ = nullptr;
    dueAt.reset();
    work();
    return true;
  }

  double delay = 0;
  std::optional<double> dueAt;
  int starts = 0;

private:
  ManualClock& clock_;
  std::function<void()> work_;
};

}  // namespace mistvale::testing
