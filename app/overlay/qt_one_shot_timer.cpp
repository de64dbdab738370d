#include "app/overlay/qt_one_shot_timer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace mistvale {

QtOneShotTimer::QtOneShotTimer() {
  timer_.setSingleShot(true);
  // The pill's expiry is meant to land about 50 ms after its due time, so the coarse timer's
  // 5 % slack would be too much for the longer delays.
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    // The work may start the timer again, which replaces work_.
    std::function<void()> work = std::move(work_);
    work_ = nullptr;
    if (work) work();
  });
}

void QtOneShotTimer::start(double delaySeconds, std::function<void()> work) {
  // A delay that is not a finite positive number runs the work on the next turn of the loop.
  const double delay = std::isfinite(delaySeconds) && delaySeconds > 0 ? delaySeconds : 0;
  work_ = std::move(work);
  timer_.start(static_cast<int>(std::lround(std::min(delay, 86400.0) * 1000)));
}

void QtOneShotTimer::cancel() {
  timer_.stop();
  work_ = nullptr;
}

}  // namespace mistvale
