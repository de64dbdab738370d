#pragma once

#include <QTimer>
#include <functional>
#include <string>

namespace mistvale {

// Connects a watcher on the main thread on the retry schedule that every X connection of the
// process to one display shares (XcbConnection::connect()): start() makes the first attempt at
// once, and each attempt that fails, or retryLater(), brings the next one when the schedule
// allows it.
class XcbRetryTimer final {
public:
  // `attempt` connects and returns whether that succeeded; `parent` owns the timer.
  XcbRetryTimer(std::string displayName, std::function<bool()> attempt, QObject* parent);
  XcbRetryTimer(const XcbRetryTimer&) = delete;
  XcbRetryTimer& operator=(const XcbRetryTimer&) = delete;

  void start();
  void retryLater();

private:
  std::string displayName_;
  std::function<bool()> attempt_;
  QTimer* timer_;
};

}  // namespace mistvale
