#pragma once

#include <cmath>
#include <functional>

#include "app/overlay/heads_up_timer.h"
#include "core/base/clock.h"

namespace mistvale {

// A OneShotTimer that the overlays' frames drive: the controller calls runIfDue() at the start
// of every drawn frame, so the work runs on the first frame at or after its time. The heads-up
// displays are painted only in drawn frames, so nothing they show can lag behind it; while
// every overlay is paused nothing is drawn, and the work waits for the next frame. Main thread
// only.
class FrameTickTimer final : public OneShotTimer {
public:
  // The clock must outlive the timer.
  explicit FrameTickTimer(const Clock& clock) : clock_(clock) {}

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

private:
  const Clock& clock_;
  std::function<void()> work_;
  double dueAt_ = 0;
};

}  // namespace mistvale
