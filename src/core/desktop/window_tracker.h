#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "core/base/executor.h"
#include "core/base/result.h"
#include "core/base/serial_queue.h"
#include "core/desktop/tracked_window.h"
#include "core/desktop/window_list_source.h"

namespace mistvale {

// Keeps a snapshot of every qualifying on-screen window, the application's own included, and
// delivers it on the main thread whenever it changes.
//
// The tracker owns a serial queue, its worker: every public operation only enqueues work there and
// returns at once, and all state below is read and written on that thread alone. The window list is
// read there, through the WindowListSource, at startup and then every poll interval. A changed
// snapshot is posted to the main-thread Executor together with the callback as it was at the time
// of the poll, so a snapshot polled just before stop() may still arrive after it; posted deliveries
// do not refer to the tracker. The source and the executor must outlive the tracker. Destroying the
// tracker drops the work that has not started, lets a read in progress finish and joins the worker;
// it must not happen on the worker itself, and cannot, since no work there owns the tracker.
class WindowTracker {
public:
  using UpdateCallback = std::function<void(const std::vector<TrackedWindow>&)>;

  // At most 15 polls per second.
  static constexpr double kMinimumPollInterval = 1.0 / 15.0;
  // Longer intervals are taken as one hour, which keeps the timer's arithmetic in range.
  static constexpr double kMaximumPollInterval = 3600.0;

  // Raises the interval to the minimum and caps it at the maximum; a value that is not a
  // number gives the minimum.
  [[nodiscard]] static double clampedPollInterval(double seconds);

  WindowTracker(std::int32_t excludedPID, double pollInterval, WindowListSource& source,
                Executor& mainExecutor);
  ~WindowTracker();
  WindowTracker(const WindowTracker&) = delete;
  WindowTracker& operator=(const WindowTracker&) = delete;

  // Stores the height and the callback, forgets the last snapshot and polls at once, then
  // every poll interval.
  void start(double primaryScreenHeight, UpdateCallback onUpdate);
  // Stores a height that differs by more than half a point and forgets the last snapshot so
  // that the next poll delivers; does not poll by itself.
  void updatePrimaryScreenHeight(double height);
  // Forgets the last snapshot and, when running, polls at once.
  void refresh();
  // Raised to at least 1/15 s; a change of more than 5 ms is stored and, when running,
  // restarts the timer, which polls at once.
  void setPollInterval(double seconds);
  // Stops polling, drops the callback and forgets the last snapshot.
  void stop();

  // Blocks until the work enqueued before this call has run. For shutdown and tests; must not
  // be called on the tracker's worker thread.
  void flush();

  // What the tracker works with once the work enqueued before this call has run.
  struct Status {
    bool isRunning = false;
    double pollInterval = 0;
    double primaryScreenHeight = 0;

    friend bool operator==(const Status&, const Status&) = default;
  };
  // Blocks like flush(), for diagnostics and tests; must not be called on the worker thread.
  [[nodiscard]] Status status();

  // The owner's process identifier. The snapshot is not filtered by it: each consumer
  // excludes what it must.
  [[nodiscard]] std::int32_t excludedPID() const { return excludedPID_; }

  // Applies the tracking rules to a raw window list and converts the bounds to the desktop's
  // global space with the primary screen height H: on screen, alpha above 0.01, an owner,
  // layer 0…23, at least 40 × 24 points.
  [[nodiscard]] static std::vector<TrackedWindow> trackedWindows(
      std::span<const WindowListEntry> entries, double primaryScreenHeight);

  // Reads the window list through `source` and applies trackedWindows(); the source's failure
  // is passed on.
  [[nodiscard]] static Result<std::vector<TrackedWindow>> captureWindows(
      WindowListSource& source, double primaryScreenHeight);

private:
  using Clock = std::chrono::steady_clock;

  void enqueue(std::function<void()> work);
  // The following run on the worker thread only.
  void scheduleTimer();
  void cancelTimer();
  // Posts the next firing for nextFire_.
  void armTimer();
  void fireTimer();
  void poll();
  [[nodiscard]] Clock::duration pollPeriod() const;

  const std::int32_t excludedPID_;
  WindowListSource& source_;
  Executor& mainExecutor_;

  // Set by the destructor: work that has not started does nothing.
  std::atomic<bool> shuttingDown_ = false;

  // Worker-thread state. A firing posted for an earlier timer finds another generation.
  std::uint64_t timerGeneration_ = 0;
  Clock::time_point nextFire_{};
  double pollInterval_;
  double primaryScreenHeight_ = 0;
  UpdateCallback onUpdate_;
  std::vector<TrackedWindow> lastSnapshot_;
  bool isRunning_ = false;
  bool readFailureLogged_ = false;

  // Last, so that it goes first and a read in progress finds the rest.
  SerialQueue worker_;
};

}  // namespace mistvale
