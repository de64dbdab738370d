// The camera engines the program makes, on the real Qt camera and its own thread: whatever the
// camera thread is doing, the main thread's event loop keeps turning through every start and
// stop, and a quit needs no event loop to close the camera.

#include "platform/camera/camera_gesture_engine_factory.h"

#include <gtest/gtest.h>

#include <QCameraDevice>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMediaDevices>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "core/gestures/camera_gesture_engine.h"
#include "core/vocabulary/camera_error_messages.h"
#include "gestures/camera_engine_fakes.h"
#include "support/log_capture.h"
#include "support/offscreen_application.h"
#include "support/runtime/manual_executor.h"

namespace mistvale {
namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(
    new testing::OffscreenApplication<QGuiApplication>("mistvale_platform_camera_tests"));

// A hang guard, never a timing.
constexpr auto kHangGuard = std::chrono::seconds(60);

GestureCaptureContext::ReadingLoader fakeReading() {
  return []() -> Result<std::shared_ptr<HandPoseReading>> {
    return std::shared_ptr<HandPoseReading>(std::make_shared<testing::FakeHandPoseReading>(
        std::make_shared<testing::FakeReadingState>()));
  };
}

// Holds the camera thread busy until released, as a slow camera driver would.
struct CameraThreadHold {
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool released = false;

  void holdOn(QtCameraThread& thread) {
    thread.post([this] {
      std::unique_lock lock(mutex);
      entered = true;
      changed.notify_all();
      changed.wait(lock, [&] { return released; });
    });
  }
  bool waitUntilHeld() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, kHangGuard, [&] { return entered; });
  }
  void release() {
    {
      std::lock_guard lock(mutex);
      released = true;
    }
    changed.notify_all();
  }
};

// The main thread: Qt's event loop with a timer ticking on every turn, and the executor the
// engines deliver through.
struct MainLoop {
  MainLoop() {
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [this] { ++ticks; });
    ticker.start();
  }

  // Turns the loop until `done` holds; false when the guard ran out.
  template <typename Predicate>
  bool turnUntil(Predicate done) {
    const auto giveUp = std::chrono::steady_clock::now() + kHangGuard;
    while (!done()) {
      if (std::chrono::steady_clock::now() > giveUp) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      executor.runPending();
    }
    return true;
  }

  ManualExecutor executor;
  QTimer ticker;
  long ticks = 0;
};

TEST(CameraGestureEngineFactory, TheMainLoopKeepsTurningWhileTheCameraThreadWorks) {
  MainLoop loop;
  CameraGestureEngineFactory factory(loop.executor, fakeReading());
  std::unique_ptr<GestureCaptureControlling> engine = factory.makeEngine();
  VisionGestureStatus status = VisionGestureStatus::off();
  engine->onStatusChanged = [&](const VisionGestureStatus& s) { status = s; };

  CameraThreadHold hold;
  hold.holdOn(factory.cameraThread());
  ASSERT_TRUE(hold.waitUntilHeld());
  // Start, stop and start again return at once, and the main loop turns on while the camera
  // thread, which the camera's opening needs, is busy.
  engine->start();
  bool stopped = false;
  engine->stop([&] { stopped = true; });
  engine->start();
  const long ticksBefore = loop.ticks;
  ASSERT_TRUE(loop.turnUntil([&] { return loop.ticks >= ticksBefore + 50; }));
  // The opening could not finish: it runs on the camera thread.
  EXPECT_EQ(status, VisionGestureStatus::starting());

  hold.release();
  ASSERT_TRUE(loop.turnUntil([&] { return status != VisionGestureStatus::starting(); }));
  EXPECT_TRUE(stopped);
  if (QMediaDevices::videoInputs().isEmpty()) {
    EXPECT_EQ(status, VisionGestureStatus::unavailable(std::string(kNoCameraMessage)));
  }

  // A stop while the camera thread is busy again completes on the main loop's turns.
  CameraThreadHold second;
  second.holdOn(factory.cameraThread());
  ASSERT_TRUE(second.waitUntilHeld());
  bool stoppedAgain = false;
  engine->stop([&] { stoppedAgain = true; });
  const long ticksAtStop = loop.ticks;
  ASSERT_TRUE(loop.turnUntil([&] { return stoppedAgain && loop.ticks >= ticksAtStop + 50; }));
  EXPECT_EQ(status, VisionGestureStatus::off());
  second.release();
  engine.reset();
}

TEST(CameraGestureEngineFactory, AQuitRightAfterAStartClosesTheCameraWithoutTheEventLoop) {
  testing::LogCapture log;
  ManualExecutor executor;
  {
    // The product's close limit is short, so that a camera stuck in its driver does not hold
    // the quit; a busy machine can take longer than that to start Qt Multimedia's camera
    // thread. Closing without the event loop ends at once or never, so a long limit tells the
    // two apart on any machine.
    CameraGestureEngineFactory factory(executor, fakeReading(), std::chrono::minutes(2));
    std::unique_ptr<GestureCaptureControlling> engine = factory.makeEngine();
    engine->start();
    // The application's shutdown, then its destruction; no event loop turns any more.
    engine->stop({});
    engine.reset();
  }
  EXPECT_EQ(log.text().find("did not close in time"), std::string::npos) << log.text();
}

}  // namespace
}  // namespace mistvale
