/*
 * Gathers log messages under one mutex, so one thread may log while another reads; destruction
 * sets the sink to null instead of restoring whichever was set before.
 */
#include "support/log_capture.h"

namespace mistvale::testing {

LogCapture::LogCapture() {
  setLogSink(this);
}

LogCapture::~LogCapture() {
  setLogSink(nullptr);
}

void LogCapture::write(LogLevel, std::string_view message) {
  std::lock_guard lock(mutex_);
  lines_.emplace_back(message);
}

std::string LogCapture::text() const {
  std::lock_guard lock(mutex_);
  std::string all;
  for (const auto& line : lines_) {
    if (!all.empty()) all += '\n';
    all += line;
  }
  return all;
}

std::size_t LogCapture::count() const {
  std::lock_guard lock(mutex_);
  return lines_.size();
}

}  // namespace mistvale::testing
