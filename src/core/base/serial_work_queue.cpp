/*
 * One thread takes work from a queue that posting fills under the mutex; the destructor raises a
 * stop flag and joins.
 */
#include "core/base/serial_work_queue.h"

#include <utility>

namespace mistvale {

// thread_ is the last member declared, so the others exist before run() uses them.
SerialWorkQueue::SerialWorkQueue() : thread_([this] { run(); }) {}

SerialWorkQueue::~SerialWorkQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void SerialWorkQueue::post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  wake_.notify_one();
}

void SerialWorkQueue::run() {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Empty here means stopping, since the wait ended without work.
      if (queue_.empty()) return;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    work();
  }
}

}  // namespace mistvale
