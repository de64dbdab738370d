#include "core/desktop/window_tracker.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <string>
#include <utility>

#include "core/base/assert.h"
#include "core/base/log.h"

namespace mistvale {
namespace {

// Layers 0…23 hold application windows, their panels and the Dock; pop-ups, tooltips and
// notifications sit higher and carry no snow.
constexpr std::int64_t kMaxTrackedLayer = 23;
constexpr double kMinWindowWidth = 40;
constexpr double kMinWindowHeight = 24;
// A panel may be thinner than a window worth tracking: MATE's 24-pixel bottom panel is 23
// points at a 1.0417 scale. Windows of the Dock's layer are kept down to this thickness; the
// ledge detectors judge whether one is a panel that holds snow.
constexpr double kMinPanelThickness = 16;
constexpr double kMinAlpha = 0.01;
// Changes this small are noise from the screen layout and the settings' arithmetic.
constexpr double kScreenHeightTolerance = 0.5;
constexpr double kPollIntervalTolerance = 0.005;

bool isFinite(const Rect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
         std::isfinite(r.height);
}

// Reading the window list is background work that must never compete with drawing, so the
// worker runs at a lower priority (its queue names it for debuggers and `top -H`). On Linux a
// nice value set for a thread's own id applies to that thread alone. It may be refused (a
// sandbox, a container); the worker then runs as it is.
void lowerWorkerPriority() {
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
      // The work on the worker uses the tracker, so its destructor waits for it.
      worker_("mv-windowtrack", QueueShutdown::JoinThread) {
  worker_.post(lowerWorkerPriority);
}

WindowTracker::~WindowTracker() {
  MV_ASSERT(!worker_.isCurrent(),
            "WindowTracker::~WindowTracker(): destroyed on its own worker thread");
  // Work that has not started yet does nothing once the tracker is gone; the worker's
  // destructor then waits for a read in progress.
  shuttingDown_ = true;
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
  MV_ASSERT(!worker_.isCurrent(), "WindowTracker::flush(): called on its own worker thread");
  worker_.drain();
}

WindowTracker::Status WindowTracker::status() {
  MV_ASSERT(!worker_.isCurrent(), "WindowTracker::status(): called on its own worker thread");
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
    const bool panel = entry.layer == TrackedWindow::kDockLayer;
    if (bounds.width < (panel ? kMinPanelThickness : kMinWindowWidth) ||
        bounds.height < (panel ? kMinPanelThickness : kMinWindowHeight)) {
      continue;
    }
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
  if (shuttingDown_) return;
  worker_.post([this, work = std::move(work)] {
    if (!shuttingDown_) work();
  });
}

void WindowTracker::scheduleTimer() {
  // The first firing is now: poll at once, then every interval.
  ++timerGeneration_;
  nextFire_ = Clock::now() + pollPeriod();
  armTimer();
  poll();
}

void WindowTracker::cancelTimer() {
  ++timerGeneration_;
}

void WindowTracker::armTimer() {
  worker_.postAt(nextFire_, [this, generation = timerGeneration_] {
    if (!shuttingDown_ && generation == timerGeneration_) fireTimer();
  });
}

void WindowTracker::fireTimer() {
  // Like a dispatch timer, a late firing is not repeated for the intervals it missed.
  const Clock::time_point now = Clock::now();
  nextFire_ += pollPeriod();
  if (nextFire_ <= now) nextFire_ = now + pollPeriod();
  armTimer();
  poll();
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
