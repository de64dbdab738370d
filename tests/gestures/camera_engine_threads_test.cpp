// The camera engine and the coordinator over a camera whose opening, start and stop run on a
// camera thread of its own and wait for it, as the Qt camera does: whatever the main thread
// does while the camera is still starting (stop, stop again, destroy, pause and resume, quit),
// nothing hangs, the camera is released, and the main thread never runs a camera call. Each
// wait is bounded by a guard of many seconds that only turns a hang into a failure.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/gestures/air_gesture_lifecycle_coordinator.h"
#include "core/gestures/camera_gesture_engine.h"
#include "core/localization/mistvale_strings.h"
#include "core/vocabulary/camera_error_messages.h"
#include "gestures/camera_engine_fakes.h"
#include "support/runtime/manual_executor.h"

namespace mistvale {
namespace {

using testing::FakeHandPoseReading;
using testing::FakeReadingState;
using testing::SharedManualClock;

constexpr auto kHangGuard = std::chrono::seconds(20);

// A camera thread: calls made on it wait until it has run them, as Qt's blocking queued calls
// do. The test can hold it, so that a camera call is still waiting while the main thread acts.
class FakeCameraThread {
public:
  explicit FakeCameraThread(std::thread::id mainThread) : mainThread_(mainThread) {
    thread_ = std::thread([this] { loop(); });
  }
  ~FakeCameraThread() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  // Runs `work` on the camera thread and waits for it.
  void run(const std::function<void()>& work) {
    if (std::this_thread::get_id() == mainThread_) ++callsOnMain;
    bool done = false;
    {
      std::lock_guard lock(mutex_);
      queue_.push_back([&] {
        work();
        std::lock_guard doneLock(mutex_);
        done = true;
      });
    }
    changed_.notify_all();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done; });
  }

  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    changed_.notify_all();
  }
  // Waits (a hang guard) until a call is waiting for the held thread.
  bool waitForWaitingCall() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kHangGuard, [&] { return !queue_.empty(); });
  }
  [[nodiscard]] bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

  // Camera calls made on the main thread; none is allowed.
  std::atomic<int> callsOnMain{0};

private:
  void loop() {
    for (;;) {
      std::function<void()> next;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return closed_ || (!held_ && !queue_.empty()); });
        if (closed_ && queue_.empty()) return;
        next = std::move(queue_.front());
        queue_.pop_front();
      }
      next();
      changed_.notify_all();
    }
  }

  std::thread::id mainThread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> queue_;
  bool held_ = false;
  bool closed_ = false;
  std::thread thread_;
};

// What the sessions went through; every count is of calls that ran on the camera thread.
struct CameraLedger {
  std::atomic<int> opens{0};
  std::atomic<int> starts{0};
  std::atomic<int> stops{0};
  std::atomic<int> closes{0};
  // Sessions opened and not yet destroyed, and of those the ones running.
  std::atomic<int> open{0};
  std::atomic<int> running{0};
  // Calls that did not run on the camera thread.
  std::atomic<int> offThread{0};
};

class ThreadedSession final : public CameraSession {
public:
  ThreadedSession(FakeCameraThread& thread, CameraLedger& ledger)
      : thread_(thread), ledger_(ledger) {}
  ~ThreadedSession() override {
    stop();
    thread_.run([this] {
      check();
      ++ledger_.closes;
      --ledger_.open;
    });
  }

  std::string start() override {
    thread_.run([this] {
      check();
      ++ledger_.starts;
      running_ = true;
      ++ledger_.running;
    });
    return {};
  }
  void stop() override {
    thread_.run([this] {
      check();
      ++ledger_.stops;
      if (running_) --ledger_.running;
      running_ = false;
    });
  }
  [[nodiscard]] bool isRunning() const override { return running_; }

private:
  void check() {
    if (!thread_.isCurrent()) ++ledger_.offThread;
  }

  FakeCameraThread& thread_;
  CameraLedger& ledger_;
  std::atomic<bool> running_{false};
};

class ThreadedSource final : public CameraFrameSource {
public:
  ThreadedSource(FakeCameraThread& thread, CameraLedger& ledger)
      : thread_(thread), ledger_(ledger) {}

  CameraOpenResult open(CameraFrameSink&) override {
    CameraOpenResult result;
    thread_.run([&] {
      if (!thread_.isCurrent()) ++ledger_.offThread;
      ++ledger_.opens;
      ++ledger_.open;
    });
    result.session = std::make_unique<ThreadedSession>(thread_, ledger_);
    return result;
  }

private:
  FakeCameraThread& thread_;
  CameraLedger& ledger_;
};

// The main thread (run by hand), the camera thread, the shared capture context and the
// coordinator over engines made on them.
struct ThreadRig {
  ThreadRig() {
    coordinator.emplace([this] { return makeEngine(); }, main);
    coordinator->onStateChanged = [this](bool, const VisionGestureStatus& status) {
      lastStatus = status;
    };
  }
  ~ThreadRig() {
    // Whatever the case left, the rig ends as the program does: engines released on the main
    // thread close what they hold on the capture thread, before the camera thread goes.
    coordinator.reset();
    engine.reset();
    for (int turn = 0; turn < 3; ++turn) {
      EXPECT_TRUE(context->drainFor(kHangGuard));
      main.runPending();
    }
  }

  std::unique_ptr<CameraGestureEngine> makeEngine() {
    return std::make_unique<CameraGestureEngine>(
        main, clock, std::make_unique<ThreadedSource>(camera, ledger), context);
  }

  // Runs the main thread's turns until `done` holds; false when the guard ran out.
  template <typename Predicate>
  bool pumpUntil(Predicate done) {
    const auto giveUp = std::chrono::steady_clock::now() + kHangGuard;
    for (;;) {
      main.runPending();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > giveUp) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Lets the capture thread finish its work, without the main thread's help.
  bool captureIdle() { return context->drainFor(kHangGuard); }

  [[nodiscard]] bool cameraReleased() const {
    return ledger.open.load() == 0 && ledger.running.load() == 0;
  }

  ManualExecutor main;
  SharedManualClock clock;
  CameraLedger ledger;
  FakeCameraThread camera{std::this_thread::get_id()};
  std::shared_ptr<GestureCaptureContext> context = GestureCaptureContext::withReading(
      std::make_shared<FakeHandPoseReading>(std::make_shared<FakeReadingState>()));
  std::optional<AirGestureLifecycleCoordinator> coordinator;
  // An engine driven directly, without the coordinator.
  std::unique_ptr<CameraGestureEngine> engine;
  VisionGestureStatus lastStatus = VisionGestureStatus::off();
  int completions = 0;
};

enum class Driver { engine, coordinator };

struct DuringStartCase {
  const char* name;
  Driver driver;
  // What the main thread does while the camera is still being opened.
  std::function<void(ThreadRig&)> act;
  // Whether the main thread's event loop runs afterwards (not after a quit).
  bool mainLoopGoesOn;
  int completions;
};

const DuringStartCase kDuringStartCases[] = {
    {"stop, then stop again", Driver::engine,
     [](ThreadRig& rig) {
       rig.engine->stop([&rig] { ++rig.completions; });
       rig.engine->stop([&rig] { ++rig.completions; });
     },
     true, 2},
    {"stop, then destroy", Driver::engine,
     [](ThreadRig& rig) {
       rig.engine->stop([&rig] { ++rig.completions; });
       rig.engine.reset();
     },
     true, 0},
    {"destroy", Driver::engine, [](ThreadRig& rig) { rig.engine.reset(); }, true, 0},
    {"pause and resume", Driver::coordinator,
     [](ThreadRig& rig) {
       rig.coordinator->updateSuspension(RenderPauseReason::userPaused);
       rig.coordinator->updateSuspension(std::nullopt);
     },
     true, 0},
    {"quit", Driver::coordinator,
     [](ThreadRig& rig) {
       // The application state's shutdown, then its destruction; the event loop has ended.
       rig.coordinator->disable();
       rig.coordinator.reset();
     },
     false, 0},
};

TEST(CameraEngineThreads, NothingTheMainThreadDoesWhileTheCameraStartsHangsOrLeavesItOn) {
  for (const DuringStartCase& c : kDuringStartCases) {
    SCOPED_TRACE(c.name);
    ThreadRig rig;
    rig.camera.hold();
    if (c.driver == Driver::engine) {
      rig.engine = rig.makeEngine();
      rig.engine->start();
    } else {
      rig.coordinator->enable();
    }
    // The camera's opening waits for the held camera thread.
    ASSERT_TRUE(rig.camera.waitForWaitingCall());
    c.act(rig);
    rig.camera.release();

    if (c.mainLoopGoesOn) {
      ASSERT_TRUE(rig.pumpUntil([&] { return rig.completions == c.completions; }));
    }
    // The capture thread finishes on its own, the main thread not running.
    ASSERT_TRUE(rig.captureIdle());
    if (c.mainLoopGoesOn) rig.main.runPending();

    if (c.driver == Driver::coordinator && rig.coordinator) {
      // Resumed: a new engine has the camera, and it runs.
      ASSERT_TRUE(rig.pumpUntil([&] { return rig.lastStatus == VisionGestureStatus::running(); }));
      EXPECT_EQ(rig.ledger.running.load(), 1);
      rig.coordinator->disable();
      ASSERT_TRUE(rig.captureIdle());
      ASSERT_TRUE(rig.pumpUntil([&] { return !rig.coordinator->hasActiveEngine(); }));
      ASSERT_TRUE(rig.captureIdle());
    }
    EXPECT_TRUE(rig.cameraReleased())
        << rig.ledger.open.load() << " open, " << rig.ledger.running.load() << " running";
    EXPECT_EQ(rig.ledger.opens.load(), rig.ledger.closes.load());
    EXPECT_EQ(rig.completions, c.completions);
    EXPECT_EQ(rig.ledger.offThread.load(), 0);
    EXPECT_EQ(rig.camera.callsOnMain.load(), 0);
  }
}

// A camera whose every call waits for the main thread, as a camera living on the main thread
// would: the engine must hold no lock while it waits, or the main thread, reaching for that
// lock, freezes with it.
struct MainThreadCamera {
  ManualExecutor& main;
  std::atomic<int> running{0};
  std::atomic<int> waiting{0};

  void onMain(const std::function<void()>& work) {
    std::promise<void> done;
    ++waiting;
    main.post([&] {
      work();
      done.set_value();
    });
    done.get_future().wait();
    --waiting;
  }
};

class MainThreadSession final : public CameraSession {
public:
  explicit MainThreadSession(MainThreadCamera& camera) : camera_(camera) {}
  ~MainThreadSession() override { stop(); }
  std::string start() override {
    camera_.onMain([this] {
      running_ = true;
      ++camera_.running;
    });
    return {};
  }
  void stop() override {
    if (!running_) return;
    camera_.onMain([this] {
      running_ = false;
      --camera_.running;
    });
  }
  [[nodiscard]] bool isRunning() const override { return running_; }

private:
  MainThreadCamera& camera_;
  std::atomic<bool> running_{false};
};

class MainThreadSource final : public CameraFrameSource {
public:
  explicit MainThreadSource(MainThreadCamera& camera) : camera_(camera) {}
  CameraOpenResult open(CameraFrameSink&) override {
    CameraOpenResult result;
    result.session = std::make_unique<MainThreadSession>(camera_);
    return result;
  }

private:
  MainThreadCamera& camera_;
};

// Turns a frozen main thread into a failure instead of a hung test run.
class Watchdog {
public:
  Watchdog() {
    thread_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      if (!done_.wait_for(lock, kHangGuard, [&] { return finished_; })) {
        std::fputs("Watchdog: the main thread froze\n", stderr);
        std::abort();
      }
    });
  }
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    done_.notify_all();
    thread_.join();
  }

private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread thread_;
};

TEST(CameraEngineThreads, PausingAndResumingWhileACameraWaitsForTheMainThreadFreezesNothing) {
  Watchdog watchdog;
  ManualExecutor main;
  SharedManualClock clock;
  MainThreadCamera camera{main};
  auto context = GestureCaptureContext::withReading(
      std::make_shared<FakeHandPoseReading>(std::make_shared<FakeReadingState>()));
  VisionGestureStatus status = VisionGestureStatus::off();
  {
    AirGestureLifecycleCoordinator coordinator(
        [&] {
          return std::make_unique<CameraGestureEngine>(
              main, clock, std::make_unique<MainThreadSource>(camera), context);
        },
        main);
    coordinator.onStateChanged = [&](bool, const VisionGestureStatus& s) { status = s; };
    coordinator.enable();
    // The first engine's camera start waits for the main thread ...
    while (camera.waiting.load() == 0)
      std::this_thread::yield();
    // ... which pauses and resumes before it lets the start run, then goes on turning: the
    // retired engine is released and the new one starts its camera.
    coordinator.updateSuspension(RenderPauseReason::userPaused);
    coordinator.updateSuspension(std::nullopt);
    while (status != VisionGestureStatus::running() || camera.waiting.load() != 0) {
      main.runPending();
      std::this_thread::yield();
    }
    EXPECT_EQ(camera.running.load(), 1);
    coordinator.disable();
    while (coordinator.hasActiveEngine() || camera.running.load() != 0) {
      main.runPending();
      std::this_thread::yield();
    }
  }
  while (!context->drainFor(std::chrono::milliseconds(1)))
    main.runPending();
  main.runPending();
  EXPECT_EQ(camera.running.load(), 0);
}

// Loads like the real loader would, counting the loads and where they ran.
struct CountingLoader {
  std::atomic<int> loads{0};
  std::atomic<int> loadsOnMain{0};
  std::atomic<bool> modelsInstalled{true};
  std::thread::id mainThread = std::this_thread::get_id();

  GestureCaptureContext::ReadingLoader loader() {
    return [this]() -> Result<std::shared_ptr<HandPoseReading>> {
      ++loads;
      if (std::this_thread::get_id() == mainThread) ++loadsOnMain;
      if (!modelsInstalled) return makeError("hand_landmark_lite.tflite");
      return std::shared_ptr<HandPoseReading>(
          std::make_shared<FakeHandPoseReading>(std::make_shared<FakeReadingState>()));
    };
  }
};

struct LoadingRig {
  explicit LoadingRig(CountingLoader& counting)
      : context(std::make_shared<GestureCaptureContext>(counting.loader())) {
    coordinator.emplace(
        [this] {
          return std::make_unique<CameraGestureEngine>(
              main, clock, std::make_unique<testing::FakeCameraSource>(camera), context);
        },
        main);
    coordinator->onStateChanged = [this](bool, const VisionGestureStatus& status) {
      lastStatus = status;
    };
  }
  ~LoadingRig() {
    coordinator.reset();
    for (int turn = 0; turn < 3; ++turn) {
      EXPECT_TRUE(context->drainFor(kHangGuard));
      main.runPending();
    }
  }
  void settle() {
    for (int turn = 0; turn < 4; ++turn) {
      ASSERT_TRUE(context->drainFor(kHangGuard));
      main.runPending();
    }
  }

  ManualExecutor main;
  SharedManualClock clock;
  std::shared_ptr<testing::FakeCameraState> camera = std::make_shared<testing::FakeCameraState>();
  std::shared_ptr<GestureCaptureContext> context;
  std::optional<AirGestureLifecycleCoordinator> coordinator;
  VisionGestureStatus lastStatus = VisionGestureStatus::off();
};

TEST(CameraEngineThreads, TheNetworksAreLoadedOnceOffTheMainThreadForEveryEngine) {
  CountingLoader counting;
  LoadingRig rig(counting);
  // Constructing the coordinator and its first engine loads nothing.
  EXPECT_EQ(counting.loads.load(), 0);
  rig.coordinator->enable();
  EXPECT_EQ(counting.loadsOnMain.load(), 0);
  rig.settle();
  ASSERT_EQ(rig.lastStatus, VisionGestureStatus::running());
  // Pausing and resuming, switching off and on: fresh engines, the same networks.
  for (int round = 0; round < 3; ++round) {
    rig.coordinator->updateSuspension(RenderPauseReason::fullscreenApp);
    rig.coordinator->updateSuspension(std::nullopt);
    rig.settle();
    rig.coordinator->disable();
    rig.settle();
    rig.coordinator->enable();
    rig.settle();
    ASSERT_EQ(rig.lastStatus, VisionGestureStatus::running());
  }
  EXPECT_EQ(rig.camera->openCalls, 7);
  EXPECT_EQ(counting.loads.load(), 1);
  EXPECT_EQ(counting.loadsOnMain.load(), 0);
}

TEST(CameraEngineThreads, MissingModelsAreNamedAndTheCameraStaysClosed) {
  CountingLoader counting;
  counting.modelsInstalled = false;
  LoadingRig rig(counting);
  rig.coordinator->enable();
  rig.settle();
  const VisionGestureStatus missing = VisionGestureStatus::unavailable(
      std::string(kHandPoseModelsMissingPrefix) + "hand_landmark_lite.tflite");
  EXPECT_EQ(rig.lastStatus, missing);
  EXPECT_FALSE(rig.coordinator->userWantsEnabled());
  EXPECT_EQ(rig.camera->openCalls, 0);
  EXPECT_EQ(MistvaleStrings{ResolvedLanguage::en}.gestureStatusLine(rig.lastStatus),
            "Hand-pose models missing or unreadable: hand_landmark_lite.tflite");
  EXPECT_EQ(MistvaleStrings{ResolvedLanguage::zhHans}.gestureStatusLine(rig.lastStatus),
            "手势识别模型缺失或无法读取：hand_landmark_lite.tflite");

  // Once the models are there, the next switch-on loads them and opens the camera.
  counting.modelsInstalled = true;
  rig.coordinator->enable();
  rig.settle();
  EXPECT_EQ(rig.lastStatus, VisionGestureStatus::running());
  EXPECT_EQ(counting.loads.load(), 2);
  EXPECT_EQ(rig.camera->openCalls, 1);
  EXPECT_EQ(counting.loadsOnMain.load(), 0);
}

}  // namespace
}  // namespace mistvale
