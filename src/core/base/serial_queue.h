#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "core/base/executor.h"

namespace mistvale {

// What destroying a SerialQueue does with its thread. Either way the work already posted still
// runs, in order; work posted for a later time that has not come yet is dropped.
enum class QueueShutdown {
  // The destructor waits for that work: whatever it uses must outlive the queue.
  JoinThread,
  // The destructor returns at once and the thread ends by itself after the work: the work must
  // hold (shared) what it uses, never the queue's owner.
  DetachThread,
};

// Runs posted work on one thread of its own, one piece after another in the order posted. The
// owner states at construction what the destructor does with the thread (QueueShutdown).
// post(), drain(), drainFor() and isCurrent() are safe from any thread.
class SerialQueue final : public Executor {
public:
  // `name` names the thread (the first 15 characters, as the system keeps them). A thread that
  // cannot be started (the process limit reached, no memory for its stack) ends the process
  // with one line and status 1 (exitForResourceShortage()).
  SerialQueue(const char* name, QueueShutdown shutdown);
  ~SerialQueue() override;
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void post(std::function<void()> work) override;
  // Runs `work` once `due` has come and no work posted for now waits; pieces due at the same
  // time run in the order posted.
  void postAt(std::chrono::steady_clock::time_point due, std::function<void()> work);
  // Blocks until the work posted before the call has run. Never call it on the queue.
  void drain();
  // The same, giving up after `limit`; true when the work ran.
  [[nodiscard]] bool drainFor(std::chrono::milliseconds limit);
  // Whether the caller runs on the queue's thread.
  [[nodiscard]] bool isCurrent() const;

private:
  struct State;
  void startThread(const char* name);
  std::shared_ptr<State> state_;
  QueueShutdown shutdown_;
  std::thread thread_;
};

}  // namespace mistvale
