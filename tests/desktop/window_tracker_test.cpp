#include "core/desktop/window_tracker.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

#include "core/desktop/dock_ledge.h"
#include "support/log_capture.h"
#include "support/runtime/manual_executor.h"

namespace mistvale {
namespace {

// A poll interval long enough that the timer never fires during a test: every poll a test
// sees comes from start, refresh or a changed interval.
constexpr double kQuietInterval = 1000;

WindowListEntry entry(std::int64_t number, Rect bounds, std::int64_t layer = 0) {
  WindowListEntry e;
  e.windowNumber = number;
  e.ownerPID = 500;
  e.layer = layer;
  e.bounds = bounds;
  return e;
}

// A window list that the test edits, which can fail, and which can hold the worker inside a
// read until the test lets it go.
class FakeWindowListSource final : public WindowListSource {
public:
  Result<std::vector<WindowListEntry>> copyWindowList() override {
    std::unique_lock lock(mutex_);
    ++calls_;
    readerThread_ = std::this_thread::get_id();
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    readerThreadName_ = name;
    // The list is read on entry, as the window system would answer.
    std::vector<WindowListEntry> entries = entries_;
    std::optional<std::string> failure = failure_;
    if (holdNextRead_) {
      holdNextRead_ = false;
      isHeld_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return !isHeld_; });
    }
    if (failure) return makeError(*failure);
    return entries;
  }

  void setEntries(std::vector<WindowListEntry> entries) {
    std::lock_guard lock(mutex_);
    entries_ = std::move(entries);
  }
  void setFailure(std::optional<std::string> failure) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(failure);
  }
  int calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::thread::id readerThread() const {
    std::lock_guard lock(mutex_);
    return readerThread_;
  }
  std::string readerThreadName() const {
    std::lock_guard lock(mutex_);
    return readerThreadName_;
  }
  void holdNextRead() {
    std::lock_guard lock(mutex_);
    holdNextRead_ = true;
  }
  void waitUntilHeld() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return isHeld_; });
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      isHeld_ = false;
    }
    changed_.notify_all();
  }

private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<WindowListEntry> entries_;
  std::optional<std::string> failure_;
  int calls_ = 0;
  std::thread::id readerThread_;
  std::string readerThreadName_;
  bool holdNextRead_ = false;
  bool isHeld_ = false;
};

class WindowTrackerTest : public ::testing::Test {
protected:
  void SetUp() override { source.setEntries({entry(1, Rect{100, 33, 800, 600})}); }

  WindowTracker::UpdateCallback recorder() {
    return [this](const std::vector<TrackedWindow>& windows) { deliveries.push_back(windows); };
  }

  // Lets the worker finish what was asked of it, then runs what it posted to the main thread.
  void settle() {
    tracker.flush();
    mainThread.runPending();
  }

  FakeWindowListSource source;
  ManualExecutor mainThread;
  WindowTracker tracker{42, kQuietInterval, source, mainThread};
  std::vector<std::vector<TrackedWindow>> deliveries;
};

TEST(WindowTrackerRules, KeepsOnlyTrackableWindows) {
  struct Case {
    const char* name;
    WindowListEntry entry;
    bool kept;
  };
  auto with = [](auto change) {
    WindowListEntry e = entry(1, Rect{0, 0, 400, 300});
    change(e);
    return e;
  };
  // A std::vector rather than a built-in array: g++ 12 crashes (internal compiler error in
  // gimplify_modify_expr) at -O2 on an array of these cases built from lambdas.
  const std::vector<Case> cases = {
      {"plain", with([](auto&) {}), true},
      {"39 wide", with([](auto& e) { e.bounds.width = 39; }), false},
      {"23 high", with([](auto& e) { e.bounds.height = 23; }), false},
      {"40 by 24", with([](auto& e) {
         e.bounds = Rect{0, 0, 40, 24};
       }),
       true},
      {"alpha 0.01", with([](auto& e) { e.alpha = 0.01; }), false},
      {"alpha 0.02", with([](auto& e) { e.alpha = 0.02; }), true},
      {"alpha not a number",
       with([](auto& e) { e.alpha = std::numeric_limits<double>::quiet_NaN(); }), false},
      {"layer 20", with([](auto& e) { e.layer = 20; }), true},
      // A panel may be thinner than a window: MATE's 24-pixel panel at a 1.0417 scale, a side
      // panel as narrow.
      {"panel 23.04 high", with([](auto& e) {
         e.layer = 20;
         e.bounds.height = 23.04;
       }),
       true},
      {"panel 23.04 wide", with([](auto& e) {
         e.layer = 20;
         e.bounds.width = 23.04;
       }),
       true},
      {"panel 15 high", with([](auto& e) {
         e.layer = 20;
         e.bounds.height = 15;
       }),
       false},
      {"window 23.04 high", with([](auto& e) { e.bounds.height = 23.04; }), false},
      {"layer 23", with([](auto& e) { e.layer = 23; }), true},
      {"layer 24", with([](auto& e) { e.layer = 24; }), false},
      {"layer -1", with([](auto& e) { e.layer = -1; }), false},
      {"on screen", with([](auto& e) { e.isOnscreen = true; }), true},
      {"not on screen", with([](auto& e) { e.isOnscreen = false; }), false},
      {"no owner", with([](auto& e) { e.ownerPID.reset(); }), false},
      {"infinite origin",
       with([](auto& e) { e.bounds.x = std::numeric_limits<double>::infinity(); }), false},
      {"negative width", with([](auto& e) { e.bounds.width = -400; }), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<WindowListEntry> entries{c.entry};
    EXPECT_EQ(WindowTracker::trackedWindows(entries, 982).size(), c.kept ? 1u : 0u);
  }
}

// MATE's desktop at its settings daemon's 1.0417 scale (Xft.dpi 100): a 25-pixel top panel, a
// 24-pixel bottom panel (23.04 points) and a fullscreen terminal in front of both. The bottom
// panel stays tracked, so it is the Dock: the tree stands on it and hides with its pile under
// the terminal, as on a desktop at scale 1.
TEST(WindowTrackerRules, AThinPanelAtAFractionalScaleIsTheDock) {
  constexpr double kScale = 100.0 / 96.0;
  const double width = 1920 / kScale;
  const double height = 1080 / kScale;
  WindowListEntry terminal = entry(3, Rect{0, 0, width, height});
  WindowListEntry top = entry(1, Rect{0, 0, width, 25 / kScale});
  top.layer = TrackedWindow::kDockLayer;
  WindowListEntry bottom = entry(2, Rect{0, 1056 / kScale, width, 24 / kScale});
  bottom.layer = TrackedWindow::kDockLayer;
  const std::vector<WindowListEntry> entries{terminal, top, bottom};
  const auto windows = WindowTracker::trackedWindows(entries, height);
  ASSERT_EQ(windows.size(), 3u);
  const ScreenDescriptor screen(1, Rect{0, 0, width, height},
                                Rect{0, 24 / kScale, width, height - 49 / kScale}, kScale, true,
                                std::nullopt, std::nullopt);
  const auto dock = DockLedge::detectEdgeWindow(screen, windows);
  ASSERT_TRUE(dock.has_value());
  EXPECT_NEAR(dock->topY, 1056 / kScale, 1e-9);
  EXPECT_NEAR(dock->maxX - dock->minX, width, 1e-9);
}

TEST(WindowTrackerRules, ConvertsToTheGlobalSpaceInOrder) {
  WindowListEntry back = entry(2, Rect{100, 33, 800, 600}, 3);
  back.alpha = 0.5;
  const std::vector<WindowListEntry> entries{entry(1, Rect{0, 0, 40, 24}), back};
  const std::vector<TrackedWindow> expected{
      TrackedWindow{.windowNumber = 1, .ownerPID = 500, .layer = 0, .frame = Rect{0, 958, 40, 24}},
      TrackedWindow{.windowNumber = 2,
                    .ownerPID = 500,
                    .layer = 3,
                    .frame = Rect{100, 349, 800, 600},
                    .alpha = 0.5},
  };
  EXPECT_EQ(WindowTracker::trackedWindows(entries, 982), expected);
}

TEST(WindowTrackerRules, PollIntervalLimits) {
  EXPECT_EQ(WindowTracker::clampedPollInterval(0.01), 1.0 / 15.0);
  EXPECT_EQ(WindowTracker::clampedPollInterval(1.0 / 6.0), 1.0 / 6.0);
  EXPECT_EQ(WindowTracker::clampedPollInterval(std::numeric_limits<double>::quiet_NaN()),
            1.0 / 15.0);
  EXPECT_EQ(WindowTracker::clampedPollInterval(std::numeric_limits<double>::infinity()), 3600);
}

TEST_F(WindowTrackerTest, StartPollsAtOnceAndDeliversOnTheMainThread) {
  tracker.start(982, recorder());
  tracker.flush();
  EXPECT_EQ(source.calls(), 1);
  EXPECT_NE(source.readerThread(), std::this_thread::get_id());
  EXPECT_EQ(source.readerThreadName(), "mv-windowtrack");
  // Nothing reaches the callback until the main thread runs its work.
  EXPECT_TRUE(deliveries.empty());
  mainThread.runPending();
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(
      deliveries[0],
      (std::vector<TrackedWindow>{TrackedWindow{
          .windowNumber = 1, .ownerPID = 500, .layer = 0, .frame = Rect{100, 349, 800, 600}}}));
  EXPECT_EQ(tracker.excludedPID(), 42);
}

TEST_F(WindowTrackerTest, UnchangedDesktopDeliversOnce) {
  tracker.start(982, recorder());
  tracker.setPollInterval(kQuietInterval / 2);  // reschedules, which polls at once
  settle();
  EXPECT_EQ(source.calls(), 2);
  EXPECT_EQ(deliveries.size(), 1u);

  source.setEntries({entry(1, Rect{100, 40, 800, 600})});
  tracker.setPollInterval(kQuietInterval);
  settle();
  ASSERT_EQ(deliveries.size(), 2u);
  EXPECT_EQ(deliveries[1][0].frame, (Rect{100, 342, 800, 600}));
}

TEST_F(WindowTrackerTest, SmallIntervalChangesAreIgnored) {
  tracker.start(982, recorder());
  tracker.setPollInterval(kQuietInterval + 0.004);
  settle();
  EXPECT_EQ(source.calls(), 1);
  tracker.setPollInterval(kQuietInterval + 0.006);
  settle();
  EXPECT_EQ(source.calls(), 2);
}

TEST_F(WindowTrackerTest, RefreshDeliversAnUnchangedSnapshot) {
  tracker.start(982, recorder());
  tracker.refresh();
  settle();
  EXPECT_EQ(source.calls(), 2);
  EXPECT_EQ(deliveries.size(), 2u);
}

TEST_F(WindowTrackerTest, EmptySnapshotIsNotRedelivered) {
  source.setEntries({});
  tracker.start(982, recorder());
  tracker.refresh();
  settle();
  EXPECT_EQ(source.calls(), 2);
  EXPECT_TRUE(deliveries.empty());
}

TEST_F(WindowTrackerTest, ScreenHeightChange) {
  tracker.start(982, recorder());
  settle();
  ASSERT_EQ(deliveries.size(), 1u);

  // Half a point or less is ignored: the next poll finds the snapshot unchanged.
  tracker.updatePrimaryScreenHeight(982.4);
  tracker.setPollInterval(kQuietInterval / 2);
  settle();
  EXPECT_EQ(deliveries.size(), 1u);

  // A real change does not poll by itself, but the next poll delivers at the new height.
  tracker.updatePrimaryScreenHeight(983);
  settle();
  EXPECT_EQ(source.calls(), 2);
  tracker.setPollInterval(kQuietInterval);
  settle();
  ASSERT_EQ(deliveries.size(), 2u);
  EXPECT_EQ(deliveries[1][0].frame, (Rect{100, 350, 800, 600}));
}

TEST_F(WindowTrackerTest, HeightChangeRedeliversEvenWhenFramesMatch) {
  // A height changed and changed back still forgets the last snapshot, so the next poll
  // delivers the same windows again.
  tracker.start(982, recorder());
  settle();
  tracker.updatePrimaryScreenHeight(1000);
  tracker.updatePrimaryScreenHeight(982);
  tracker.setPollInterval(kQuietInterval / 2);
  settle();
  ASSERT_EQ(deliveries.size(), 2u);
  EXPECT_EQ(deliveries[0], deliveries[1]);
}

TEST_F(WindowTrackerTest, StatusFollowsEveryOperationInOrder) {
  using Status = WindowTracker::Status;
  struct Step {
    const char* name;
    std::function<void(WindowTracker&)> operation;
    Status expected;
  };
  const Step steps[] = {
      {"created", [](WindowTracker&) {}, Status{false, kQuietInterval, 0}},
      {"interval before start", [](WindowTracker& t) { t.setPollInterval(kQuietInterval / 2); },
       Status{false, kQuietInterval / 2, 0}},
      {"interval below the minimum", [](WindowTracker& t) { t.setPollInterval(0.01); },
       Status{false, WindowTracker::kMinimumPollInterval, 0}},
      {"started", [&](WindowTracker& t) { t.start(982, recorder()); },
       Status{true, WindowTracker::kMinimumPollInterval, 982}},
      {"height within half a point", [](WindowTracker& t) { t.updatePrimaryScreenHeight(982.4); },
       Status{true, WindowTracker::kMinimumPollInterval, 982}},
      {"height changed", [](WindowTracker& t) { t.updatePrimaryScreenHeight(768); },
       Status{true, WindowTracker::kMinimumPollInterval, 768}},
      {"interval within 5 ms",
       [](WindowTracker& t) { t.setPollInterval(WindowTracker::kMinimumPollInterval + 0.004); },
       Status{true, WindowTracker::kMinimumPollInterval, 768}},
      {"quiet again", [](WindowTracker& t) { t.setPollInterval(kQuietInterval); },
       Status{true, kQuietInterval, 768}},
      {"stopped", [](WindowTracker& t) { t.stop(); }, Status{false, kQuietInterval, 768}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.operation(tracker);
    EXPECT_EQ(tracker.status(), step.expected);
  }
}

TEST_F(WindowTrackerTest, NothingIsPolledBeforeStartOrWithoutHeight) {
  tracker.refresh();
  tracker.setPollInterval(kQuietInterval / 2);
  settle();
  EXPECT_EQ(source.calls(), 0);

  tracker.start(0, recorder());
  tracker.refresh();
  settle();
  EXPECT_EQ(source.calls(), 0);
  EXPECT_TRUE(deliveries.empty());
}

TEST_F(WindowTrackerTest, NothingIsPolledAfterStop) {
  tracker.start(982, recorder());
  settle();
  tracker.stop();
  source.setEntries({entry(9, Rect{0, 0, 400, 300})});
  tracker.refresh();
  tracker.setPollInterval(kQuietInterval / 2);
  settle();
  EXPECT_EQ(source.calls(), 1);
  EXPECT_EQ(deliveries.size(), 1u);

  // It can be started again, with a fresh snapshot.
  tracker.start(982, recorder());
  settle();
  ASSERT_EQ(deliveries.size(), 2u);
  EXPECT_EQ(deliveries[1][0].windowNumber, 9);
}

TEST_F(WindowTrackerTest, SnapshotPolledBeforeStopStillArrives) {
  tracker.start(982, recorder());
  tracker.stop();
  settle();
  EXPECT_EQ(deliveries.size(), 1u);
}

TEST_F(WindowTrackerTest, UnreadableListKeepsTheLastSnapshotAndLogsOnce) {
  testing::LogCapture log;
  tracker.start(982, recorder());
  settle();
  ASSERT_EQ(deliveries.size(), 1u);

  source.setFailure("no connection to the display");
  tracker.refresh();
  tracker.refresh();
  settle();
  EXPECT_EQ(source.calls(), 3);
  EXPECT_EQ(deliveries.size(), 1u);  // no empty snapshot reaches the scene
  EXPECT_EQ(log.count(), 1u);
  EXPECT_NE(log.text().find("WindowTracker::poll(): cannot read the window list: no connection "
                            "to the display"),
            std::string::npos);

  // Once readable again, polling goes on; a changed list is delivered.
  source.setFailure(std::nullopt);
  source.setEntries({entry(3, Rect{0, 0, 400, 300})});
  tracker.setPollInterval(kQuietInterval / 2);
  settle();
  ASSERT_EQ(deliveries.size(), 2u);
  EXPECT_EQ(deliveries[1][0].windowNumber, 3);
  EXPECT_NE(log.text().find("can be read again"), std::string::npos);

  // A later outage is reported again.
  source.setFailure("broken reply");
  tracker.refresh();
  settle();
  EXPECT_NE(log.text().find("broken reply"), std::string::npos);
}

TEST_F(WindowTrackerTest, FailureBeforeAnySnapshotDeliversNothing) {
  testing::LogCapture log;
  source.setFailure("no connection to the display");
  tracker.start(982, recorder());
  settle();
  EXPECT_TRUE(deliveries.empty());
  EXPECT_EQ(log.count(), 1u);
}

TEST_F(WindowTrackerTest, OperationsReturnWhileTheWorkerReads) {
  source.holdNextRead();
  tracker.start(982, recorder());
  source.waitUntilHeld();
  // The worker is inside the window-list read; every operation only enqueues.
  source.setEntries({entry(5, Rect{0, 0, 400, 300})});
  tracker.refresh();
  tracker.updatePrimaryScreenHeight(900);
  tracker.setPollInterval(kQuietInterval / 2);
  EXPECT_EQ(source.calls(), 1);
  source.release();
  settle();
  // In order: the held read delivered the old list, the refresh read the new one, and the
  // new interval's poll delivered it again at the new height.
  ASSERT_EQ(deliveries.size(), 3u);
  EXPECT_EQ(deliveries[0][0].windowNumber, 1);
  EXPECT_EQ(deliveries[1][0].windowNumber, 5);
  EXPECT_EQ(deliveries[1][0].frame, (Rect{0, 682, 400, 300}));
  EXPECT_EQ(deliveries[2][0].frame, (Rect{0, 600, 400, 300}));
}

TEST_F(WindowTrackerTest, CallbackIsTheOneOfItsPoll) {
  std::vector<int> calls;
  tracker.start(982, [&](const std::vector<TrackedWindow>&) { calls.push_back(1); });
  tracker.flush();
  tracker.start(982, [&](const std::vector<TrackedWindow>&) { calls.push_back(2); });
  settle();
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));
}

TEST(WindowTrackerLifetime, DestroyedWhileRunningDeliversNothingMore) {
  FakeWindowListSource source;
  source.setEntries({entry(1, Rect{0, 0, 400, 300})});
  ManualExecutor mainThread;
  int deliveries = 0;
  {
    WindowTracker tracker(1, 1.0 / 6.0, source, mainThread);
    tracker.start(982, [&](const std::vector<TrackedWindow>&) { ++deliveries; });
    tracker.flush();
  }
  const int callsAtDestruction = source.calls();
  mainThread.runPending();
  // What was posted before destruction may still arrive; it holds no reference to the tracker.
  EXPECT_LE(deliveries, 1);
  EXPECT_EQ(source.calls(), callsAtDestruction);
}

}  // namespace
}  // namespace mistvale
