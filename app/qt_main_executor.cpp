#include "app/qt_main_executor.h"

#include <QMetaObject>

namespace mistvale {

void QtMainExecutor::post(std::function<void()> work) {
  // A queued invocation is safe from any thread and always runs after post() has returned.
  QMetaObject::invokeMethod(context_, std::move(work), Qt::QueuedConnection);
}

}  // namespace mistvale
