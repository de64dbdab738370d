#pragma once

#include <string_view>

namespace mistvale {

enum class LogLevel { debug, info, warning, error };

// Receives every log line of the core. The application forwards it to its own logging; tests
// capture the text. Called on whichever thread logs, so implementations must be thread-safe.
class LogSink {
public:
  virtual ~LogSink() = default;
  virtual void write(LogLevel level, std::string_view message) = 0;
};

// Installs the sink that receives the log lines (nullptr restores the default, which writes
// warnings and errors to standard error). The sink must outlive its installation.
void setLogSink(LogSink* sink);

// Debug lines are dropped unless enabled, so callers can skip building them.
void setDebugLoggingEnabled(bool enabled);
[[nodiscard]] bool isDebugLoggingEnabled();

void logMessage(LogLevel level, std::string_view message);

inline void logDebug(std::string_view message) {
  if (isDebugLoggingEnabled()) logMessage(LogLevel::debug, message);
}
inline void logInfo(std::string_view message) {
  logMessage(LogLevel::info, message);
}
inline void logWarning(std::string_view message) {
  logMessage(LogLevel::warning, message);
}
inline void logError(std::string_view message) {
  logMessage(LogLevel::error, message);
}

}  // namespace mistvale
