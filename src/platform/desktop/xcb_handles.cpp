#include "platform/desktop/xcb_handles.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "core/base/retry_schedule.h"

namespace mistvale {

XcbConnection::XcbConnection(XcbConnection&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)),
      root_(std::exchange(other.root_, XCB_WINDOW_NONE)),
      screenNumber_(std::exchange(other.screenNumber_, 0)) {}

XcbConnection& XcbConnection::operator=(XcbConnection&& other) noexcept {
  if (this != &other) {
    if (connection_ != nullptr) xcb_disconnect(connection_);
    connection_ = std::exchange(other.connection_, nullptr);
    root_ = std::exchange(other.root_, XCB_WINDOW_NONE);
    screenNumber_ = std::exchange(other.screenNumber_, 0);
  }
  return *this;
}

XcbConnection::~XcbConnection() {
  if (connection_ != nullptr) xcb_disconnect(connection_);
}

namespace {

// The retry schedule of each display name the process connected to.
class RetrySchedules {
public:
  // Whether an attempt may reach the server now. While attempts fail, the one let through
  // books the next time at once, so that the other connections' attempts wait for it.
  bool mayTry(const std::string& display) {
    std::lock_guard lock(mutex_);
    RetrySchedule& schedule = scheduleOf(display);
    const auto now = std::chrono::steady_clock::now();
    if (!schedule.mayTry(now)) return false;
    if (schedule.isFailing()) schedule.failed(now);
    return true;
  }
  void record(const std::string& display, bool connected) {
    std::lock_guard lock(mutex_);
    RetrySchedule& schedule = scheduleOf(display);
    if (connected) {
      schedule.succeeded();
    } else if (!schedule.isFailing()) {
      schedule.failed(std::chrono::steady_clock::now());
    }
  }
  std::optional<std::chrono::steady_clock::time_point> nextTry(const std::string& display) {
    std::lock_guard lock(mutex_);
    return scheduleOf(display).nextTry();
  }

private:
  RetrySchedule& scheduleOf(const std::string& display) {
    return schedules_
        .try_emplace(display, XcbConnection::kFirstRetryDelay, XcbConnection::kLongestRetryDelay)
        .first->second;
  }

  std::mutex mutex_;
  std::map<std::string, RetrySchedule> schedules_;
};

RetrySchedules& retrySchedules() {
  // Never destroyed: a thread may still connect while the process exits.
  static auto* const schedules = new RetrySchedules;
  return *schedules;
}

// The display a name selects: $DISPLAY for an empty one.
std::string displayOf(const std::string& displayName) {
  if (!displayName.empty()) return displayName;
  const char* display = std::getenv("DISPLAY");
  return display != nullptr ? display : "";
}

}  // namespace

std::chrono::milliseconds XcbConnection::delayUntilNextAttempt(const std::string& displayName) {
  const auto next = retrySchedules().nextTry(displayOf(displayName));
  if (!next) return std::chrono::milliseconds(0);
  // A little past the schedule's time, so that the attempt is not turned away as too early.
  const auto wait =
      std::chrono::ceil<std::chrono::milliseconds>(*next - std::chrono::steady_clock::now());
  return std::max(wait, std::chrono::milliseconds(0)) + std::chrono::milliseconds(10);
}

Result<XcbConnection> XcbConnection::connect(const std::string& displayName) {
  const std::string display = displayOf(displayName);
  if (!retrySchedules().mayTry(display)) {
    return makeError("XcbConnection::connect(): cannot connect to the X server '" + display +
                     "' (the last attempt failed moments ago)");
  }
  int screenNumber = 0;
  xcb_connection_t* raw =
      xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), &screenNumber);
  retrySchedules().record(display, xcb_connection_has_error(raw) == 0);
  return adopt(raw, screenNumber, displayName);
}

Result<XcbConnection> XcbConnection::adopt(xcb_connection_t* raw, int screenNumber,
                                           const std::string& displayName) {
  XcbConnection connection;
  // xcb_connect never returns null: a failed connection is an object in the error state that
  // must still be disconnected, which the owner now does.
  connection.connection_ = raw;
  if (xcb_connection_has_error(raw) != 0) {
    const char* shown = displayName.empty() ? std::getenv("DISPLAY") : displayName.c_str();
    return makeError(std::string("XcbConnection::connect(): cannot connect to the X server '") +
                     (shown != nullptr ? shown : "") + "'");
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(raw));
  for (int index = 0; screens.rem > 0; xcb_screen_next(&screens), ++index) {
    if (index == screenNumber) {
      connection.root_ = screens.data->root;
      connection.screenNumber_ = screenNumber;
      return connection;
    }
  }
  return makeError("XcbConnection::connect(): the X server has no screen " +
                   std::to_string(screenNumber));
}

bool XcbConnection::hasError() const {
  return connection_ == nullptr || xcb_connection_has_error(connection_) != 0;
}

}  // namespace mistvale
