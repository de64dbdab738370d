#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include "core/base/executor.h"

namespace mistvale {

// An executor whose work runs only when the owner calls runPending(): the main-thread
// executor of tests and of tools without an event loop.
class ManualExecutor final : public Executor {
public:
  void post(std::function<void()> work) override {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }

  // Runs the work posted so far, including work it posts; returns how many ran.
  std::size_t runPending() {
    std::size_t count = 0;
    for (;;) {
      std::function<void()> work;
      {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return count;
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      work();
      ++count;
    }
  }

private:
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace mistvale
