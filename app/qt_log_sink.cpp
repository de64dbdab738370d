/*
 * Passes each log message to Qt's logging at the matching severity.
 */
#include "app/qt_log_sink.h"

#include <QLoggingCategory>
#include <QString>

namespace mistvale {
namespace {

Q_LOGGING_CATEGORY(kMistvaleCategory, "mistvale")

}  // namespace

void QtLogSink::write(LogLevel level, std::string_view message) {
  // A string_view need not end in a null byte, so its length goes along.
  const QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
  switch (level) {
    // Without noquote() Qt would put the text in quotation marks.
    case LogLevel::debug: qCDebug(kMistvaleCategory).noquote() << text; break;
    case LogLevel::info: qCInfo(kMistvaleCategory).noquote() << text; break;
    case LogLevel::warning: qCWarning(kMistvaleCategory).noquote() << text; break;
    case LogLevel::error: qCCritical(kMistvaleCategory).noquote() << text; break;
  }
}

}  // namespace mistvale
