/*
 * Passes each log line to the installed sink, or to a built-in one when none is installed; the
 * sink pointer and debug switch are atomics, so they can change while other threads log.
 */
#include "core/base/log.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace mistvale {
namespace {

class StandardErrorSink final : public LogSink {
public:
  void write(LogLevel level, std::string_view message) override {
    if (level < LogLevel::warning) return;
    std::lock_guard lock(mutex_);
    // A string_view need not end in a null character, so its length is passed as the precision.
    std::fprintf(stderr, "mistvale: %.*s\n", static_cast<int>(message.size()), message.data());
  }

private:
  std::mutex mutex_;
};

StandardErrorSink gStandardErrorSink;
std::atomic<LogSink*> gSink{nullptr};
std::atomic<bool> gDebugEnabled{false};

}  // namespace

void setLogSink(LogSink* sink) {
  gSink.store(sink);
}

void setDebugLoggingEnabled(bool enabled) {
  gDebugEnabled.store(enabled);
}

bool isDebugLoggingEnabled() {
  // Relaxed order is enough because the flag guards no other data.
  return gDebugEnabled.load(std::memory_order_relaxed);
}

void logMessage(LogLevel level, std::string_view message) {
  LogSink* sink = gSink.load();
  (sink != nullptr ? *sink : static_cast<LogSink&>(gStandardErrorSink)).write(level, message);
}

}  // namespace mistvale
