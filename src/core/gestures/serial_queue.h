#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace mistvale {

// A serial queue on a thread of its own: work runs in the order posted, one at a time.
// Destroying the queue does not wait: the work already posted still runs, then the thread
// ends by itself. Work must therefore hold (shared) what it uses, never the queue's owner.
class SerialQueue {
public:
  explicit SerialQueue(const char* name);
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  // Thread-safe.
  void post(std::function<void()> work);
  // Blocks until the work posted before the call has run. Never call it on the queue.
  void drain();
  // The same, giving up after `limit`; true when the work ran.
  [[nodiscard]] bool drainFor(std::chrono::milliseconds limit);
  // Whether the caller runs on the queue's thread.
  [[nodiscard]] bool isCurrent() const;

private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace mistvale
