#pragma once

#include <QTimer>
#include <functional>
#include <memory>

#include "core/overlay/heads_up_timer.h"

namespace mistvale {

// A OneShotTimer on the Qt main thread's event loop. Destroying it drops pending work.
class QtOneShotTimer final : public OneShotTimer {
public:
  QtOneShotTimer();

  void start(double delaySeconds, std::function<void()> work) override;
  void cancel() override;
  [[nodiscard]] bool isPending() const override { return timer_.isActive(); }

private:
  QTimer timer_;
  std::function<void()> work_;
};

// Makes QtOneShotTimers.
class QtOneShotTimerFactory final : public OneShotTimerFactory {
public:
  [[nodiscard]] std::unique_ptr<OneShotTimer> makeTimer() override {
    return std::make_unique<QtOneShotTimer>();
  }
};

}  // namespace mistvale
