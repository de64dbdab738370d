#pragma once

#include <condition_variable>
#include <mutex>

namespace mistvale::testing {

// Holds the wallpaper service's paintings on its queue while the test looks at what the main
// thread sees meanwhile. Open unless closed; thread-safe.
class PaintingGate {
public:
  void close() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  // Called by the painter: counts a painting as begun, then waits while the gate is closed.
  void pass() {
    std::unique_lock lock(mutex_);
    ++begun_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  // Blocks until `count` paintings have begun.
  void waitUntilBegun(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this, count] { return begun_ >= count; });
  }
  [[nodiscard]] int begun() const {
    std::lock_guard lock(mutex_);
    return begun_;
  }

private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = true;
  int begun_ = 0;
};

}  // namespace mistvale::testing
