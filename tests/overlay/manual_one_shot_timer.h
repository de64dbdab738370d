#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "core/base/clock.h"
#include "core/overlay/heads_up_timer.h"

namespace mistvale::testing {

// A OneShotTimer of the tests' hand-turned main loop: its work runs when the test turns the
// loop with runIfDue() at or after the work's time on the test's clock.
class ManualOneShotTimer final : public OneShotTimer {
public:
  // The clock must outlive the timer.
  explicit ManualOneShotTimer(const Clock& clock) : clock_(clock) {}
  ~ManualOneShotTimer() override {
    if (onDestroyed) onDestroyed(this);
  }
  ManualOneShotTimer(const ManualOneShotTimer&) = delete;
  ManualOneShotTimer& operator=(const ManualOneShotTimer&) = delete;

  void start(double delaySeconds, std::function<void()> work) override {
    // A delay that is not a finite positive number makes the work due at once.
    const double delay = std::isfinite(delaySeconds) && delaySeconds > 0 ? delaySeconds : 0;
    dueAt_ = clock_.now() + delay;
    work_ = std::move(work);
  }
  void cancel() override { work_ = nullptr; }
  [[nodiscard]] bool isPending() const override { return static_cast<bool>(work_); }
  // When the pending work is due.
  [[nodiscard]] double dueAt() const { return dueAt_; }

  // Runs the pending work when `now` has reached its time. The work may start the timer again.
  void runIfDue(double now) {
    if (!work_ || now < dueAt_) return;
    std::function<void()> work = std::move(work_);
    work_ = nullptr;
    work();
  }

  // Told when the timer goes, so that whoever turns it stops.
  std::function<void(ManualOneShotTimer*)> onDestroyed;

private:
  const Clock& clock_;
  std::function<void()> work_;
  double dueAt_ = 0;
};

// Makes ManualOneShotTimers and turns them all at once, as the main loop would.
class ManualTimerFactory final : public OneShotTimerFactory {
public:
  explicit ManualTimerFactory(const Clock& clock) : clock_(clock) {}
  ~ManualTimerFactory() override {
    for (ManualOneShotTimer* timer : timers_)
      timer->onDestroyed = nullptr;
  }
  ManualTimerFactory(const ManualTimerFactory&) = delete;
  ManualTimerFactory& operator=(const ManualTimerFactory&) = delete;

  [[nodiscard]] std::unique_ptr<OneShotTimer> makeTimer() override {
    auto timer = std::make_unique<ManualOneShotTimer>(clock_);
    timer->onDestroyed = [this](ManualOneShotTimer* gone) { std::erase(timers_, gone); };
    timers_.push_back(timer.get());
    return timer;
  }
  // Runs the work of every living timer that is due at the clock's time.
  void runDue() {
    const std::vector<ManualOneShotTimer*> timers = timers_;
    for (ManualOneShotTimer* timer : timers)
      timer->runIfDue(clock_.now());
  }

private:
  const Clock& clock_;
  std::vector<ManualOneShotTimer*> timers_;
};

}  // namespace mistvale::testing
