#pragma once

#include <QObject>

#include "core/base/executor.h"

namespace mistvale {

// Runs posted work on the Qt main thread at a later turn of its event loop. Work posted
// after the context object is gone is dropped.
class QtMainExecutor final : public Executor {
public:
  // `context` lives on the main thread and outlives every service that posts.
  explicit QtMainExecutor(QObject* context) : context_(context) {}
  void post(std::function<void()> work) override;

private:
  QObject* context_;
};

}  // namespace mistvale
