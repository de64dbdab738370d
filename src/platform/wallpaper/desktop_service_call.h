#pragma once

#include <QDBusMessage>
#include <chrono>
#include <optional>
#include <string>

namespace mistvale {

// The replies of a desktop's settings service on the session bus. Its calls wait at most a
// timeout of the caller's for the reply: a hung service (its daemon, or the bus itself, stopped)
// would otherwise hold the caller for D-Bus's own 25 seconds per call.

// Whether `reply` says that the service did not answer in time.
[[nodiscard]] bool isUnanswered(const QDBusMessage& reply);

// How long a call may wait: `timeout`, shortened to what is left before `deadline` (none when
// it has passed).
[[nodiscard]] std::chrono::milliseconds callBudget(
    std::chrono::milliseconds timeout,
    std::optional<std::chrono::steady_clock::time_point> deadline);

// What the log says of a service that did not answer within `timeout`: "no answer within
// <timeout> s (the desktop's settings service or the session bus may be hung)".
[[nodiscard]] std::string unansweredWithin(std::chrono::milliseconds timeout);

// Why `reply` is no answer, as the log says it: "no answer within <timeout> …" for a call that
// was not answered in time, else the bus's or the service's own error text.
[[nodiscard]] std::string replyFailure(const QDBusMessage& reply,
                                       std::chrono::milliseconds timeout);

}  // namespace mistvale
