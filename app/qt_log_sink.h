#pragma once

#include "core/base/log.h"

namespace mistvale {

// Forwards the core's log lines to Qt's logging under the category "mistvale", so that one
// message handler (and QT_LOGGING_RULES) governs everything the application prints.
class QtLogSink final : public LogSink {
public:
  void write(LogLevel level, std::string_view message) override;
};

}  // namespace mistvale
