#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/base/log.h"

namespace mistvale::testing {

// Captures the core's log lines for as long as it lives.
class LogCapture final : public LogSink {
public:
  LogCapture();
  ~LogCapture() override;
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  void write(LogLevel level, std::string_view message) override;

  // Every captured line joined by line feeds.
  [[nodiscard]] std::string text() const;
  [[nodiscard]] std::size_t count() const;

private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace mistvale::testing
