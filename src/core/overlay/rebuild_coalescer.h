#pragma once

#include <functional>

#include "core/base/executor.h"
#include "core/base/lifetime_token.h"

namespace mistvale {

// Turns a burst of screen-change reports into one rebuild of the overlays: the first report
// posts the rebuild to the main thread, and reports that arrive before it runs join it. A
// rebuild still pending when the coalescer is destroyed does not run. Main thread only.
class RebuildCoalescer {
public:
  // The executor must outlive every posted rebuild.
  RebuildCoalescer(Executor& mainExecutor, std::function<void()> rebuild);
  RebuildCoalescer(const RebuildCoalescer&) = delete;
  RebuildCoalescer& operator=(const RebuildCoalescer&) = delete;

  // Schedules the rebuild unless one is already pending.
  void request();

  [[nodiscard]] bool isPending() const { return pending_; }

private:
  Executor& mainExecutor_;
  std::function<void()> rebuild_;
  bool pending_ = false;
  LifetimeToken lifetime_;
};

}  // namespace mistvale
