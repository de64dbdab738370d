#pragma once

#include <QTimer>
#include <functional>

#include "app/overlay/heads_up_timer.h"

namespace mistvale {

// A OneShotTimer on Qt's event loop of the main thread.
class QtOneShotTimer final : public OneShotTimer {
public:
  QtOneShotTimer();
  QtOneShotTimer(const QtOneShotTimer&) = delete;
  QtOneShotTimer& operator=(const QtOneShotTimer&) = delete;

  void start(double delaySeconds, std::function<void()> work) override;
  void cancel() override;
  [[nodiscard]] bool isPending() const override { return timer_.isActive(); }

private:
  QTimer timer_;
  std::function<void()> work_;
};

}  // namespace mistvale
