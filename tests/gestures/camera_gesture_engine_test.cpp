/*
 * Runs a CameraGestureEngine on a scripted camera and hand reading and checks what reaches its
 * three callbacks, and in which order. Frames and session changes are worked through on a capture
 * queue, whose results wait in a manual executor that plays the main thread. Nothing is delivered
 * until a test runs that executor, which lets a test stop or restart the engine between a piece of
 * work and its delivery. The fakes' states are shared between test and engine, so a test scripts
 * the camera and reads its counters through them.
 */
#include "core/gestures/camera_gesture_engine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/vocabulary/camera_error_messages.h"
#include "gestures/camera_engine_fakes.h"
#include "gestures/gesture_test_support.h"
#include "gestures/joint_sequence_replay.h"
#include "support/runtime/manual_executor.h"

namespace mistvale {
namespace {

using testing::FakeCameraSource;
using testing::FakeCameraState;
using testing::FakeHandPoseReading;
using testing::FakeReadingState;
using testing::SharedManualClock;

// Only `unavailable` carries its message into the text, so a wrong reason shows up as a different
// log line.
std::string describe(const VisionGestureStatus& status) {
  switch (status.kind()) {
    case VisionGestureStatus::Kind::off: return "off";
    case VisionGestureStatus::Kind::starting: return "starting";
    case VisionGestureStatus::Kind::running: return "running";
    case VisionGestureStatus::Kind::permissionDenied: return "permissionDenied";
    case VisionGestureStatus::Kind::unavailable: return "unavailable: " + status.message();
  }
  // Reached only if kind() returns a value outside the cases above.
  return "?";
}

// An engine on a fake camera and a fake hand reading, with a log of everything it delivers on
// the (manual) main thread.
struct EngineRig {
  // The executor and the clock are handed to the engine; declared before it, they are destroyed
  // after it.
  ManualExecutor main;
  SharedManualClock clock;
  // The rig keeps its own reference to both states, so they can still be read once the engine and
  // its fakes are destroyed.
  std::shared_ptr<FakeCameraState> camera = std::make_shared<FakeCameraState>();
  std::shared_ptr<FakeReadingState> reading = std::make_shared<FakeReadingState>();
  std::unique_ptr<CameraGestureEngine> engine;
  std::vector<std::string> log;
  // A uniform image is enough, because the hands come from the reading's state and not from these
  // bytes.
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(64 * 48 * 4, 90);

  // The callbacks capture `this`, so a rig has to stay at the address where it was built.
  EngineRig() {
    engine = std::make_unique<CameraGestureEngine>(main, clock,
                                                   std::make_unique<FakeCameraSource>(camera),
                                                   std::make_unique<FakeHandPoseReading>(reading));
    engine->onStatusChanged = [this](const VisionGestureStatus& s) {
      log.push_back("status " + describe(s));
    };
    engine->onHandPresenceChanged = [this](bool present) {
      log.push_back(present ? "presence true" : "presence false");
    };
    engine->onEvent = [this](const GestureEvent& e) {
      log.push_back("event " + testing::caseName(e));
    };
  }

  // A row takes 64 * 4 = 256 bytes. The view points into `pixels` and is valid only as long as the
  // rig.
  HandPoseImageView frame() const { return {pixels.data(), 64, 48, 64 * 4, PixelLayout::bgrx8888}; }

  // Lets the capture thread finish, then runs what it handed to the main thread.
  void settle() {
    // The order matters: draining first puts the capture thread's last results into the executor,
    // while the reverse would leave them there undelivered.
    engine->drainCaptureQueue();
    main.runPending();
  }

  // Leaves the log empty, so each expectation covers only what was delivered since the previous
  // call.
  std::vector<std::string> takeLog() { return std::exchange(log, {}); }
};

// Gives the hands of the recording's first frame. A load error is recorded with EXPECT, since
// ASSERT needs a void function, and the caller goes on with an empty list.
std::vector<HandJoints> pointingHand() {
  const auto frames =
      testing::loadJointSequence(std::string(MISTVALE_GESTURE_FIXTURES) + "/pointing.json");
  EXPECT_TRUE(frames) << (frames ? "" : frames.error().message);
  return frames ? (*frames)[0].hands : std::vector<HandJoints>{};
}

TEST(CameraGestureEngine, StartRunsTheCameraAndStopWindsDownInOrder) {
  EngineRig rig;
  EXPECT_EQ(rig.engine->status(), VisionGestureStatus::off());
  // Without permits the fake holds the opening back, which keeps the engine in `starting` for as
  // long as the test needs.
  rig.camera->openPermits = 0;
  rig.engine->start();
  // While the camera is being opened.
  ASSERT_TRUE(rig.camera->waitFor([&] { return rig.camera->openCalls == 1; }));
  // Only the executor is run here; settle() would wait for the opening that is still held back.
  rig.main.runPending();
  EXPECT_EQ(rig.takeLog(), (std::vector<std::string>{"status starting"}));
  rig.camera->permitOpens(1);
  rig.settle();
  EXPECT_EQ(rig.takeLog(), (std::vector<std::string>{"status running"}));
  EXPECT_TRUE(rig.camera->running);

  bool completed = false;
  // The completion writes into the same log as the callbacks, so its place after `status off` is
  // checked too.
  rig.engine->stop([&] {
    rig.log.push_back("completion");
    completed = true;
  });
  rig.settle();
  EXPECT_TRUE(completed);
  EXPECT_FALSE(rig.camera->running);
  EXPECT_EQ(rig.camera->stopCalls, 1);
  EXPECT_EQ(rig.takeLog(),
            (std::vector<std::string>{"presence false", "status off", "completion"}));

  // A second start opens the camera afresh.
  rig.camera->permitOpens(1);
  rig.engine->start();
  rig.settle();
  EXPECT_EQ(rig.takeLog(), (std::vector<std::string>{"status starting", "status running"}));
  EXPECT_EQ(rig.camera->openCalls, 2);
}

// The stop arrives while the opening is held back, so the camera opens for a start that is already
// over. `status running` must not appear, and the completion still has to be called.
TEST(CameraGestureEngine, StopWhileTheCameraOpensNeverStartsIt) {
  EngineRig rig;
  rig.camera->openPermits = 0;
  rig.engine->start();
  rig.main.runPending();
  ASSERT_TRUE(rig.camera->waitFor([&] { return rig.camera->openCalls == 1; }));
  bool completed = false;
  rig.engine->stop([&] { completed = true; });
  rig.camera->permitOpens(1);
  rig.settle();
  EXPECT_TRUE(completed);
  EXPECT_EQ(rig.camera->startCalls, 0);
  EXPECT_EQ(rig.camera->stopCalls, 1);  // the opened session is torn down unstarted
  EXPECT_EQ(rig.takeLog(),
            (std::vector<std::string>{"status starting", "presence false", "status off"}));
}

TEST(CameraGestureEngine, AFailingCameraReportsWhy) {
  // A row fails in one of two ways: with `opens` false the opening fails with `failure` and
  // `reason`, with `opens` true the camera opens and starting it fails with `startError`. In the
  // second case `failure` plays no part. Both a device error and a start error get the same
  // prefix: "the stream did not start" becomes "Camera error: the stream did not start".
  struct Case {
    bool opens;
    CameraOpenFailure failure;
    const char* reason;
    const char* startError;
    VisionGestureStatus expected;
  };
  const Case cases[] = {
      {false, CameraOpenFailure::noCamera, "", "",
       VisionGestureStatus::unavailable(std::string(kNoCameraMessage))},
      {false, CameraOpenFailure::permissionDenied, "", "", VisionGestureStatus::permissionDenied()},
      {false, CameraOpenFailure::deviceError, "/dev/video0 is busy", "",
       VisionGestureStatus::unavailable("Camera error: /dev/video0 is busy")},
      {false, CameraOpenFailure::inputRefused, "", "",
       VisionGestureStatus::unavailable(std::string(kCameraInputRefusedMessage))},
      {false, CameraOpenFailure::outputRefused, "", "",
       VisionGestureStatus::unavailable(std::string(kVideoOutputRefusedMessage))},
      {true, CameraOpenFailure::noCamera, "", "the stream did not start",
       VisionGestureStatus::unavailable("Camera error: the stream did not start")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.expected));
    EngineRig rig;
    rig.camera->openSucceeds = c.opens;
    rig.camera->failure = c.failure;
    rig.camera->reason = c.reason;
    rig.camera->startError = c.startError;
    rig.engine->start();
    rig.settle();
    EXPECT_EQ(rig.engine->status(), c.expected);
    EXPECT_EQ(rig.takeLog(),
              (std::vector<std::string>{"status starting", "status " + describe(c.expected)}));
    // This also holds for the row in which the camera was opened before the failure.
    EXPECT_FALSE(rig.camera->running);
    // Nothing is left open: a later start tries the camera again.
    rig.camera->openSucceeds = true;
    // `failure` and `reason` can stay set, since they have no effect once the opening succeeds.
    rig.camera->startError.clear();
    rig.engine->start();
    rig.settle();
    EXPECT_EQ(rig.engine->status(), VisionGestureStatus::running());
  }
}

// The gap of 1/11 s is about 0.091 s. Two frames after an analysed one only 0.067 s have passed,
// three frames after it 0.1 s, so every third frame is due.
TEST(CameraGestureEngine, FramesEveryThirtiethOfASecondAreAnalysedAboutEveryThird) {
  EngineRig rig;
  rig.engine->start();
  rig.settle();
  int delivered = 0;
  for (int i = 0; i < 30; ++i) {
    if (rig.camera->pushFrame(rig.frame())) ++delivered;
    // Each frame is finished before the clock moves on, so the capture thread cannot see the time
    // of the next one.
    rig.engine->drainCaptureQueue();
    rig.clock.advance(1.0 / 30.0);
  }
  // At least 1/11 s between analysed frames: frames 0, 3, 6, ... 27. The camera is asked
  // before it converts a frame, so the frames in between are not even handed over.
  EXPECT_EQ(rig.reading->reads.load(), 10);
  EXPECT_EQ(delivered, 10);
}

TEST(CameraGestureEngine, PresenceComesBeforeTheFramesEventsAndNothingAfterStop) {
  EngineRig rig;
  rig.engine->start();
  rig.settle();
  // Drops the status lines of the start, so that the hand's first report is at index 0 below.
  rig.takeLog();
  rig.reading->hands = pointingHand();
  ASSERT_TRUE(rig.camera->pushFrame(rig.frame()));
  rig.settle();
  const std::vector<std::string> first = rig.takeLog();
  // Guards the two index accesses below. Further events from the same frame are allowed.
  ASSERT_GE(first.size(), 2u);
  EXPECT_EQ(first[0], "presence true");
  EXPECT_EQ(first[1], "event frostWipe");

  // A frame analysed but not yet delivered when stop comes is dropped on the main thread.
  rig.clock.advance(0.1);
  ASSERT_TRUE(rig.camera->pushFrame(rig.frame()));
  // After this the frame has been analysed and its results wait in the executor, which is not run
  // until the stop has been requested.
  rig.engine->drainCaptureQueue();
  rig.engine->stop({});
  rig.settle();
  EXPECT_EQ(rig.takeLog(), (std::vector<std::string>{"presence false", "status off"}));

  // A camera that still delivers after stop reaches nothing.
  rig.clock.advance(0.1);
  // The clock has moved 0.1 s, more than the minimum gap, so it is the stop and not the throttling
  // that turns this frame away.
  EXPECT_FALSE(rig.camera->pushFrame(rig.frame()));
  rig.settle();
  EXPECT_TRUE(rig.takeLog().empty());
  // The first frame and the dropped one were read; the frame after the stop never got as far as
  // the reading.
  EXPECT_EQ(rig.reading->reads.load(), 2);
}

TEST(CameraGestureEngine, StopThawsAFrozenSceneBeforeReportingOff) {
  const auto frames =
      testing::loadJointSequence(std::string(MISTVALE_GESTURE_FIXTURES) + "/fist_lost_frame.json");
  ASSERT_TRUE(frames);
  EngineRig rig;
  rig.engine->start();
  rig.settle();
  rig.takeLog();
  // The fist recording up to the freeze, a frame every 0.1 s.
  for (std::size_t i = 0; i <= 5; ++i) {
    // Runs from 200.0 to 200.5. Steps of 0.1 s exceed the minimum gap, so each of the six frames
    // is accepted.
    rig.clock.set(200.0 + 0.1 * static_cast<double>(i));
    rig.reading->hands = (*frames)[i].hands;
    ASSERT_TRUE(rig.camera->pushFrame(rig.frame()));
    rig.settle();
  }
  // Six frames with a hand give one presence report and one freeze, because only changes are
  // delivered.
  EXPECT_EQ(rig.takeLog(), (std::vector<std::string>{"presence true", "event freezeChanged true"}));
  rig.engine->stop({});
  rig.settle();
  // The thaw has to come before `status off`, so that a listener that stops at `off` is not left
  // with a frozen scene.
  EXPECT_EQ(rig.takeLog(), (std::vector<std::string>{"presence false", "event freezeChanged false",
                                                     "status off"}));
}

TEST(CameraGestureEngine, AStoppedSessionIsTornDownBeforeANewOneIsStored) {
  EngineRig rig;
  rig.engine->start();
  rig.settle();
  ASSERT_EQ(rig.engine->status(), VisionGestureStatus::running());
  // A second start on a running engine keeps its session.
  rig.engine->start();
  rig.settle();
  EXPECT_EQ(rig.camera->openCalls, 1);
  // The camera stops by itself; the next start closes the dead session and opens a new one.
  rig.camera->cameraDies();
  rig.engine->start();
  rig.settle();
  EXPECT_EQ(rig.camera->openCalls, 2);
  // The one stop so far belongs to the session that died. The new session adds the second when the
  // engine is stopped below.
  EXPECT_EQ(rig.camera->stopCalls, 1);
  EXPECT_TRUE(rig.camera->running);
  EXPECT_EQ(rig.engine->status(), VisionGestureStatus::running());
  rig.engine->stop({});
  rig.settle();
  EXPECT_EQ(rig.camera->stopCalls, 2);
}

// Two starts overlap here: the first is still opening its camera when it is stopped and the second
// is requested. What the first one reports afterwards must not replace the status of the second.
TEST(CameraGestureEngine, AStatusOfAnEarlierStartNeverOverwritesANewerOne) {
  EngineRig rig;
  rig.camera->openPermits = 0;
  rig.engine->start();
  ASSERT_TRUE(rig.camera->waitFor([&] { return rig.camera->openCalls == 1; }));
  rig.engine->stop({});
  rig.engine->start();
  rig.main.runPending();
  // The first opening finishes after the restart: its `off` belongs to a start that is over.
  rig.camera->permitOpens(1);
  // The second opening begins only once the first has been dealt with, so by now anything the
  // first start had to report is waiting in the executor.
  ASSERT_TRUE(rig.camera->waitFor([&] { return rig.camera->openCalls == 2; }));
  rig.main.runPending();
  EXPECT_EQ(rig.engine->status(), VisionGestureStatus::starting());
  rig.camera->permitOpens(1);
  rig.settle();
  // `status off` is missing because it came from the start that was over, and one `status
  // starting` stands for both starts.
  EXPECT_EQ(rig.takeLog(),
            (std::vector<std::string>{"status starting", "presence false", "status running"}));
  // The first session was opened but never started; only the second one was.
  EXPECT_EQ(rig.camera->startCalls, 1);
}

TEST(CameraGestureEngine, DestroyingARunningEngineTurnsTheCameraOff) {
  EngineRig rig;
  rig.engine->start();
  rig.settle();
  ASSERT_TRUE(rig.camera->running);
  rig.engine.reset();
  // Waits for the flag instead of reading it once, since the camera may be turned off on another
  // thread. There is no engine left to drain.
  EXPECT_TRUE(rig.camera->waitFor([&] { return !rig.camera->running; }));
  // Anything still queued now runs without an engine and must not reach the callbacks: the log
  // ends at `running`, with no `off`.
  rig.main.runPending();
  EXPECT_EQ(rig.takeLog(), (std::vector<std::string>{"status starting", "status running"}));
}

}  // namespace
}  // namespace mistvale
