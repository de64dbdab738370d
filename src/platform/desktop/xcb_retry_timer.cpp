/*
 * Runs a connection attempt and, when it returns false, arms a single-shot timer that runs it
 * again, until one succeeds.
 */
#include "platform/desktop/xcb_retry_timer.h"

#include <utility>

#include "platform/desktop/xcb_handles.h"

namespace mistvale {

XcbRetryTimer::XcbRetryTimer(std::string displayName, std::function<bool()> attempt,
                             QObject* parent)
    : displayName_(std::move(displayName)),
      attempt_(std::move(attempt)),
      timer_(new QTimer(parent)) {
  timer_->setSingleShot(true);
  QObject::connect(timer_, &QTimer::timeout, timer_, [this] { start(); });
}

void XcbRetryTimer::start() {
  if (!attempt_()) retryLater();
}

void XcbRetryTimer::retryLater() {
  // Asked anew each time, because the shared delay changes with every connection's attempts.
  timer_->start(XcbConnection::delayUntilNextAttempt(displayName_));
}

}  // namespace mistvale
