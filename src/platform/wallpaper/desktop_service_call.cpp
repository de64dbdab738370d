/*
 * Turns a call's time limits into one wait and its failed reply into log text, keeping no state
 * between calls.
 */
#include "platform/wallpaper/desktop_service_call.h"

#include <QDBusError>
#include <algorithm>

namespace mistvale {

bool isUnanswered(const QDBusMessage& reply) {
  if (reply.type() != QDBusMessage::ErrorMessage) return false;
  switch (QDBusError(reply).type()) {
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut: return true;
    default: return false;
  }
}

std::chrono::milliseconds callBudget(
    std::chrono::milliseconds timeout,
    std::optional<std::chrono::steady_clock::time_point> deadline) {
  if (!deadline) return timeout;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      *deadline - std::chrono::steady_clock::now());
  // A passed deadline leaves a negative rest, which becomes 0; with 8000 ms left and a 5000 ms
  // timeout the result is 5000. The timeout must not be negative, since std::clamp needs its
  // bounds in order.
  return std::clamp(left, std::chrono::milliseconds(0), timeout);
}

std::string unansweredWithin(std::chrono::milliseconds timeout) {
  // Rounds to the nearest tenth of a second: 1250 ms gives 13, printed "1.3"; 5000 ms gives 50,
  // printed "5"; below 50 ms it prints "0".
  const auto tenths = (timeout.count() + 50) / 100;
  std::string seconds = std::to_string(tenths / 10);
  // Appended piece by piece: GCC 12 takes `"." + text` for an overlapping copy (-Wrestrict).
  if (tenths % 10 != 0) {
    seconds += '.';
    seconds += std::to_string(tenths % 10);
  }
  return "no answer within " + seconds +
         " s (the desktop's settings service or the session bus may be hung)";
}

std::string replyFailure(const QDBusMessage& reply, std::chrono::milliseconds timeout) {
  if (isUnanswered(reply)) return unansweredWithin(timeout);
  // A reply that is not an error message carries no error text to quote.
  if (reply.type() != QDBusMessage::ErrorMessage) return "no answer";
  // An error may come without a message; its name then keeps the log line from ending empty.
  return reply.errorMessage().isEmpty() ? reply.errorName().toStdString()
                                        : reply.errorMessage().toStdString();
}

}  // namespace mistvale
