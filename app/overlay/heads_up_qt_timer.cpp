#include "app/overlay/heads_up_qt_timer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace mistvale {

QtOneShotTimer::QtOneShotTimer() {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    // The work may start the timer again, so it is taken out first.
    std::function<void()> work = std::move(work_);
    work_ = nullptr;
    if (work) work();
  });
}

void QtOneShotTimer::start(double delaySeconds, std::function<void()> work) {
  // A delay that is not a finite positive number runs the work on the next turn of the loop.
  const double milliseconds =
      std::isfinite(delaySeconds) && delaySeconds > 0 ? std::min(delaySeconds, 86400.0) * 1000 : 0;
  work_ = std::move(work);
  timer_.start(std::chrono::milliseconds(std::llround(milliseconds)));
}

void QtOneShotTimer::cancel() {
  timer_.stop();
  work_ = nullptr;
}

}  // namespace mistvale
