/*
 * Runs posted work one piece at a time, in posting order, on a detached thread. Queue and thread
 * share ownership of State, so the thread can outlive the queue object.
 */
#include "core/gestures/serial_queue.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace mistvale {

struct SerialQueue::State {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> work;
  bool closed = false;
};

SerialQueue::SerialQueue(const char* name) : state_(std::make_shared<State>()) {
  // Linux limits a thread name to 15 characters plus the terminator and rejects longer ones.
  std::thread thread([state = state_, threadName = std::string(name).substr(0, 15)] {
    pthread_setname_np(pthread_self(), threadName.c_str());
    for (;;) {
      std::function<void()> next;
      {
        std::unique_lock lock(state->mutex);
        state->wake.wait(lock, [&] { return state->closed || !state->work.empty(); });
        // Empty here implies closed, so work posted before destruction still runs.
        if (state->work.empty()) return;
        next = std::move(state->work.front());
        state->work.pop_front();
      }
      // Runs unlocked, so work may itself post to this queue.
      next();
    }
  });
  thread.detach();
}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
  }
  state_->wake.notify_one();
}

void SerialQueue::post(std::function<void()> work) {
  {
    std::lock_guard lock(state_->mutex);
    state_->work.push_back(std::move(work));
  }
  state_->wake.notify_one();
}

void SerialQueue::drain() {
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  // Never call this from the queue's own work: the wait would block the thread that has to run
  // this marker.
  post([&done] { done.set_value(); });
  finished.wait();
}

}  // namespace mistvale
