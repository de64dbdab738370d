#include "core/desktop/window_tracker.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <string>

#include "core/base/assert.h"
#include "core/base/log.h"

namespace mistvale {
namespace {

// Layers 0…23 hold application windows, their panels and the Dock; pop-ups, tooltips and
// notifications sit higher and carry no snow.
constexpr std::int64_t kMaxTrackedLayer = 23;
constexpr double kMinWindowWidth = 40;
constexpr double kMinWindowHeight = 24;
constexpr double kMinAlpha = 0.01;
// Changes this small are noise from the screen layout and the settings' arithmetic.
constexpr double kScreenHeightTolerance = 0.5;
constexpr double kPollIntervalTolerance = 0.005;

bool isFinite(const Rect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
         std::isfinite(r.height);
}

// Reading the window list is background work that must never compete with drawing, so the
// worker runs at a lower priority, and carries a name that shows in debuggers and `top -H`.
// On Linux a nice value set for a thread's own id applies to that thread alone. Either step
// may be refused (a sandbox, a container); the worker then runs as it is.
void prepareWorkerThread() {
  pthread_setname_np(pthread_self(), "mv-windowtrack");
  constexpr int kBackgroundNice = 10;
  const auto threadID = static_cast<id_t>(::syscall(SYS_gettid));
  if (setpriority(PRIO_PROCESS, threadID, kBackgroundNice) != 0) {
    logDebug("WindowTracker: cannot lower the worker thread's priority");
  }
}

}  // namespace

double WindowTracker::clampedPollInterval(double seconds) {
  if (std::isnan(seconds)) return kMinimumPollInterval;
  return std::clamp(seconds, kMinimumPollInterval, kMaximumPollInterval);
}

WindowTracker::WindowTracker(std::int32_t excludedPID, double pollInterval,
                             WindowListSource& source, Executor& mainExecutor)
    : excludedPID_(excludedPID),
      source_(source),
      mainExecutor_(mainExecutor),
      pollInterval_(clampedPollInterval(pollInterval)),
      worker_([this] { workerLoop(); }) {}

WindowTracker::~WindowTracker() {
  MV_ASSERT(std::this_thread::get_id() != worker_.get_id(),
            "WindowTracker::~WindowTracker(): destroyed on its own worker thread");
  {
    std::lock_guard lock(mutex_);
    // Work that has not started yet does nothing once the tracker is gone.
    work_.clear();
    shuttingDown_ = true;
  }
  wake_.notify_one();
  worker_.join();
}

void WindowTracker::start(double primaryScreenHeight, UpdateCallback onUpdate) {
  enqueue([this, primaryScreenHeight, onUpdate = std::move(onUpdate)]() mutable {
    cancelTimer();
    primaryScreenHeight_ = primaryScreenHeight;
    onUpdate_ = std::move(onUpdate);
    lastSnapshot_.clear();
    isRunning_ = true;
    scheduleTimer();
  });
}

void WindowTracker::updatePrimaryScreenHeight(double height) {
  enqueue([this, height] {
    if (!(std::abs(height - primaryScreenHeight_) > kScreenHeightTolerance)) return;
    primaryScreenHeight_ = height;
    lastSnapshot_.clear();
  });
}

void WindowTracker::refresh() {
  enqueue([this] {
    lastSnapshot_.clear();
    if (isRunning_) poll();
  });
}

void WindowTracker::setPollInterval(double seconds) {
  const double interval = clampedPollInterval(seconds);
  enqueue([this, interval] {
    if (!(std::abs(interval - pollInterval_) > kPollIntervalTolerance)) return;
    pollInterval_ = interval;
    if (isRunning_) scheduleTimer();
  });
}

void WindowTracker::stop() {
  enqueue([this] {
    isRunning_ = false;
    cancelTimer();
    onUpdate_ = nullptr;
    lastSnapshot_.clear();
  });
}

void WindowTracker::flush() {
  MV_ASSERT(std::this_thread::get_id() != worker_.get_id(),
            "WindowTracker::flush(): called on its own worker thread");
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  enqueue([&done] { done.set_value(); });
  finished.wait();
}

WindowTracker::Status WindowTracker::status() {
  MV_ASSERT(std::this_thread::get_id() != worker_.get_id(),
            "WindowTracker::status(): called on its own worker thread");
  std::promise<Status> reply;
  std::future<Status> answer = reply.get_future();
  enqueue([this, &reply] {
    reply.set_value(Status{.isRunning = isRunning_,
                           .pollInterval = pollInterval_,
                           .primaryScreenHeight = primaryScreenHeight_});
  });
  return answer.get();
}

std::vector<TrackedWindow> WindowTracker::trackedWindows(std::span<const WindowListEntry> entries,
                                                         double primaryScreenHeight) {
  std::vector<TrackedWindow> windows;
  windows.reserve(entries.size());
  for (const WindowListEntry& entry : entries) {
    if (!entry.isOnscreen.value_or(true)) continue;
    const double alpha = entry.alpha.value_or(1.0);
    if (!(alpha > kMinAlpha)) continue;
    if (!entry.ownerPID) continue;
    if (entry.layer < 0 || entry.layer > kMaxTrackedLayer) continue;
    const Rect& bounds = entry.bounds;
    // A rectangle the window system cannot have meant is dropped rather than carried into
    // the geometry, where it would poison every comparison.
    if (!isFinite(bounds)) continue;
    if (bounds.width < kMinWindowWidth || bounds.height < kMinWindowHeight) continue;
    const Rect frame{bounds.x, primaryScreenHeight - bounds.y - bounds.height, bounds.width,
                     bounds.height};
    windows.push_back(TrackedWindow{.windowNumber = entry.windowNumber,
                                    .ownerPID = *entry.ownerPID,
                                    .layer = entry.layer,
                                    .frame = frame,
                                    .isOnscreen = true,
                                    .alpha = alpha});
  }
  return windows;
}

Result<std::vector<TrackedWindow>> WindowTracker::captureWindows(WindowListSource& source,
                                                                 double primaryScreenHeight) {
  Result<std::vector<WindowListEntry>> entries = source.copyWindowList();
  if (!entries) return Unexpected{entries.error()};
  return trackedWindows(*entries, primaryScreenHeight);
}

void WindowTracker::enqueue(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    if (shuttingDown_) return;
    work_.push_back(std::move(work));
  }
  wake_.notify_one();
}

void WindowTracker::workerLoop() {
  prepareWorkerThread();
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!work_.empty()) {
      std::function<void()> work = std::move(work_.front());
      work_.pop_front();
      lock.unlock();
      work();
      lock.lock();
      continue;
    }
    if (shuttingDown_) break;
    if (!timerActive_) {
      wake_.wait(lock);
      continue;
    }
    const Clock::time_point now = Clock::now();
    if (now < nextFire_) {
      wake_.wait_until(lock, nextFire_);
      continue;
    }
    // Like a dispatch timer, a late firing is not repeated for the intervals it missed.
    nextFire_ += pollPeriod();
    if (nextFire_ <= now) nextFire_ = now + pollPeriod();
    lock.unlock();
    poll();
    lock.lock();
  }
  // Going idle: nothing is delivered any more.
  lock.unlock();
  isRunning_ = false;
  onUpdate_ = nullptr;
  cancelTimer();
}

void WindowTracker::scheduleTimer() {
  // The first firing is now: poll at once, then every interval.
  timerActive_ = true;
  nextFire_ = Clock::now() + pollPeriod();
  poll();
}

void WindowTracker::cancelTimer() {
  timerActive_ = false;
}

WindowTracker::Clock::duration WindowTracker::pollPeriod() const {
  return std::chrono::round<Clock::duration>(std::chrono::duration<double>(pollInterval_));
}

void WindowTracker::poll() {
  if (!isRunning_ || !(primaryScreenHeight_ > 0) || !onUpdate_) return;
  Result<std::vector<TrackedWindow>> snapshot = captureWindows(source_, primaryScreenHeight_);
  if (!snapshot) {
    // An unreadable list says nothing about the windows: keep the last snapshot rather than
    // telling everyone that every window vanished. The source reconnects on the next poll.
    if (!readFailureLogged_) {
      logWarning("WindowTracker::poll(): cannot read the window list: " + snapshot.error().message);
      readFailureLogged_ = true;
    }
    return;
  }
  if (readFailureLogged_) {
    logInfo("WindowTracker::poll(): the window list can be read again");
    readFailureLogged_ = false;
  }
  if (*snapshot == lastSnapshot_) return;
  lastSnapshot_ = std::move(*snapshot);
  mainExecutor_.post([callback = onUpdate_, windows = lastSnapshot_] { callback(windows); });
}

}  // namespace mistvale
