/*
 * Runs posted work on one thread, which takes it from two lists in a shared state: work for now,
 * and work sorted by due time. The thread looks at the first list before the second and sleeps on
 * the condition variable when neither has anything to run. Every access to the lists holds the
 * state's mutex, while the work itself runs without it. Draining posts a marker behind the waiting
 * work and waits for the marker to run.
 */
#include "core/base/serial_queue.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

#include "core/base/resource_shortage.h"

namespace mistvale {

// Shared by the queue and its thread, so that a detached thread keeps it after the queue is gone.
struct SerialQueue::State {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> work;
  // Sorted by time; among equal times in the order posted.
  std::deque<std::pair<std::chrono::steady_clock::time_point, std::function<void()>>> later;
  bool closed = false;
  std::thread::id thread;
};

SerialQueue::SerialQueue(const char* name, QueueShutdown shutdown)
    : state_(std::make_shared<State>()), shutdown_(shutdown) {
  try {
    startThread(name);
  } catch (const std::system_error& error) {
    exitForResourceShortage(std::string("SerialQueue: cannot start the thread \"") + name +
                            "\": " + error.what());
  }
  std::lock_guard lock(state_->mutex);
  // isCurrent() compares with this copy rather than with thread_, which the destructor's join() or
  // detach() changes while work may still be running.
  state_->thread = thread_.get_id();
}

void SerialQueue::startThread(const char* name) {
  // The name is copied because the caller's string may be gone when the thread starts. Linux
  // refuses names longer than 15 characters.
  thread_ = std::thread([state = state_, threadName = std::string(name).substr(0, 15)] {
    pthread_setname_np(pthread_self(), threadName.c_str());
    for (;;) {
      std::function<void()> next;
      {
        std::unique_lock lock(state->mutex);
        for (;;) {
          if (!state->work.empty()) {
            next = std::move(state->work.front());
            state->work.pop_front();
            break;
          }
          // Tested only once no work for now is left, so closing still lets that work run but
          // drops what is in `later`, even if already due.
          if (state->closed) return;
          if (state->later.empty()) {
            state->wake.wait(lock);
          } else if (std::chrono::steady_clock::now() >= state->later.front().first) {
            next = std::move(state->later.front().second);
            state->later.pop_front();
            break;
          } else {
            // A new post or an earlier due time can end this wait early, so the loop looks at both
            // lists again.
            state->wake.wait_until(lock, state->later.front().first);
          }
        }
      }
      // The lock is released by now, so the work can itself post to this queue.
      next();
    }
  });
}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
  }
  state_->wake.notify_one();
  if (shutdown_ == QueueShutdown::JoinThread) {
    thread_.join();
  } else {
    thread_.detach();
  }
}

void SerialQueue::post(std::function<void()> work) {
  {
    std::lock_guard lock(state_->mutex);
    state_->work.push_back(std::move(work));
  }
  state_->wake.notify_one();
}

void SerialQueue::postAt(std::chrono::steady_clock::time_point due, std::function<void()> work) {
  {
    std::lock_guard lock(state_->mutex);
    auto& later = state_->later;
    // Finds the first entry due later than `due`: among times 5, 7, 7 and 9, a new 7 goes just
    // before the 9.
    const auto place =
        std::upper_bound(later.begin(), later.end(), due,
                         [](auto time, const auto& entry) { return time < entry.first; });
    later.emplace(place, due, std::move(work));
  }
  state_->wake.notify_one();
}

void SerialQueue::drain() {
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  post([&done] { done.set_value(); });
  finished.wait();
}

bool SerialQueue::drainFor(std::chrono::milliseconds limit) {
  // Shared with the marker, which may run after a caller that gave up has returned.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  post([done] { done->set_value(); });
  // On a timeout the marker stays queued and still runs later.
  return finished.wait_for(limit) == std::future_status::ready;
}

bool SerialQueue::isCurrent() const {
  std::lock_guard lock(state_->mutex);
  return state_->thread == std::this_thread::get_id();
}

}  // namespace mistvale
