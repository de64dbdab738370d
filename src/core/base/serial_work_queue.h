#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "core/base/executor.h"

namespace mistvale {

// Runs posted work on one thread of its own, one piece after another in the order posted.
// The destructor lets the work already posted finish, then joins the thread; whatever the
// work uses must therefore outlive the queue. post() is safe from any thread.
class SerialWorkQueue final : public Executor {
public:
  SerialWorkQueue();
  ~SerialWorkQueue() override;
  SerialWorkQueue(const SerialWorkQueue&) = delete;
  SerialWorkQueue& operator=(const SerialWorkQueue&) = delete;

  void post(std::function<void()> work) override;

private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace mistvale
