// Air gestures through the application state: the popover's actions, the pause reason and
// the shutdown drive the gesture coordinator, whose reports reach the popover and the
// overlays. The engines are fakes, or the camera engine on a fake camera.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "app_state/app_state_rig.h"
#include "core/app/app_state.h"
#include "core/gestures/camera_gesture_engine.h"
#include "core/localization/mistvale_strings.h"
#include "core/vocabulary/camera_error_messages.h"
#include "gestures/camera_engine_fakes.h"

namespace mistvale {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One started application state; the journal holds what happens after the start, without
// the settings store's reads and writes.
struct GestureHarness : testing::AppStateRig {
  // The order matters: the state must exist before it can start or hand out actions, and the
  // journal is cleared after start() so that a test sees only the calls it caused itself.
  GestureHarness() {
    make();
    state->start();
    journal.clear();
    actions = state->makePopoverActions({});
  }

  // The journal without the settings store's reads and writes, emptied.
  std::vector<std::string> calls() {
    // The lines are copied before the journal is cleared, so two calls in a row never return the
    // same line. Tests also call this as a bare statement, to throw away the calls of their setup.
    std::vector<std::string> lines = callsBesidesDefaults();
    journal.clear();
    return lines;
  }
  // Switching on takes both steps. The request only raises the privacy notice, and it is the
  // confirmation that turns gestures on.
  void switchOn() {
    actions.onRequestAirGesturesToggle(true);
    actions.onConfirmAirGestures();
  }
  // Needs an engine to have been made, since the platform's pointer is dereferenced here. While
  // gestures are paused or not yet confirmed there may be none.
  testing::FakeGestureEngine& engine() { return *platform.gestureEngine; }
  // Plays the overlay controller's part by calling the callback the state listens on. An empty
  // reason means that rendering is not paused.
  void reportPolicy(std::optional<RenderPauseReason> reason, int fps = 60) {
    platform.overlayController->onPolicySummaryChanged(reason, fps);
  }

  MenuBarPopoverActions actions;
};

TEST(GestureAppState, NoEngineIsMadeUntilTheUserConfirmsThePrivacyNotice) {
  GestureHarness h;
  h.actions.onRequestAirGesturesToggle(true);
  EXPECT_TRUE(h.state->popoverViewState().showGesturePrivacyConfirm);
  EXPECT_THAT(h.calls(), IsEmpty());

  h.actions.onConfirmAirGestures();
  EXPECT_FALSE(h.state->showGesturePrivacyConfirm());
  EXPECT_THAT(h.calls(), ElementsAre("makeGestureEngine", "gesture.start",
                                     "overlay.setGestureHUDActive false"));
  EXPECT_TRUE(h.state->airGesturesEnabled());
  // The switch is on but the status is still off: the fake engine was started and has reported
  // nothing yet, and the status follows reports, not the switch.
  EXPECT_EQ(h.state->gestureStatus(), VisionGestureStatus::off());
}

TEST(GestureAppState, OnlyARunningEngineTurnsTheGestureDisplayOn) {
  GestureHarness h;
  h.switchOn();
  h.calls();
  h.engine().report(VisionGestureStatus::starting());
  // A report takes effect on the executor's turn, so this must run before the journal or the
  // status is read.
  h.executor.runPending();
  EXPECT_THAT(h.calls(), ElementsAre("overlay.setGestureHUDActive false"));
  EXPECT_EQ(h.state->popoverViewState().gestureStatus, VisionGestureStatus::starting());

  h.engine().report(VisionGestureStatus::running());
  h.executor.runPending();
  // The display flag goes from false to true only now. Starting was passed on as false, so the
  // display does not appear while the engine is still getting ready.
  EXPECT_THAT(h.calls(), ElementsAre("overlay.setGestureHUDActive true"));
  EXPECT_TRUE(h.state->popoverViewState().airGesturesEnabled);
}

TEST(GestureAppState, HandsAndGesturesReachTheOverlays) {
  GestureHarness h;
  h.switchOn();
  h.engine().report(VisionGestureStatus::running());
  h.executor.runPending();
  h.calls();
  h.engine().onHandPresenceChanged(true);
  h.engine().onEvent(WindGustGesture{1, 1.2f});
  // One run delivers both reports, and the journal shows them in the order in which the engine
  // made them.
  h.executor.runPending();
  EXPECT_THAT(h.calls(),
              ElementsAre("overlay.setGestureHandDetected true", "overlay.handleGestureEvent"));
}

TEST(GestureAppState, PausingStopsTheEngineAndResumingStartsANewOne) {
  GestureHarness h;
  h.switchOn();
  h.engine().report(VisionGestureStatus::running());
  h.executor.runPending();
  h.calls();

  h.reportPolicy(RenderPauseReason::userPaused);
  // The engine's way out: the scene thaws and drops its snowball, the display goes off.
  EXPECT_THAT(h.calls(), ElementsAre("overlay.handleGestureEvent", "overlay.handleGestureEvent",
                                     "gesture.stop", "overlay.setGestureHandDetected false",
                                     "overlay.setGestureHUDActive false"));
  // The switch keeps what the user asked for, while the status tells what the engine does. Because
  // the switch stays on through the pause, the end of the pause can start gestures again without a
  // new confirmation.
  EXPECT_TRUE(h.state->airGesturesEnabled());
  EXPECT_EQ(h.state->gestureStatus(), VisionGestureStatus::off());

  // Another reason while paused, or a new frame rate, changes nothing for gestures.
  h.reportPolicy(RenderPauseReason::fullscreenApp, 30);
  EXPECT_THAT(h.calls(), IsEmpty());

  h.reportPolicy(std::nullopt);
  // Resuming goes through the way out once more, two scene events and a stop, before it makes the
  // new engine; the first engine's stop was never completed in this test. The display is told
  // false because the new engine has not reported running yet.
  EXPECT_THAT(h.calls(), ElementsAre("overlay.handleGestureEvent", "overlay.handleGestureEvent",
                                     "gesture.stop", "makeGestureEngine", "gesture.start",
                                     "overlay.setGestureHUDActive false"));
  EXPECT_TRUE(h.state->airGesturesEnabled());
}

TEST(GestureAppState, ConfirmingWhilePausedWaitsForThePauseToEnd) {
  GestureHarness h;
  h.reportPolicy(RenderPauseReason::fullscreenApp);
  h.calls();
  h.switchOn();
  // The pause came first, so confirming turns the switch on without making an engine. Neither
  // makeGestureEngine nor gesture.start may show up here.
  EXPECT_THAT(h.calls(), ElementsAre("overlay.setGestureHUDActive false"));
  EXPECT_TRUE(h.state->airGesturesEnabled());
  h.reportPolicy(std::nullopt);
  // No engine ran before this one, so the two scene events and the stop seen when resuming a
  // running engine are absent.
  EXPECT_THAT(h.calls(), ElementsAre("makeGestureEngine", "gesture.start",
                                     "overlay.setGestureHUDActive false"));
}

TEST(GestureAppState, SwitchingOffStopsTheEngine) {
  GestureHarness h;
  h.switchOn();
  h.engine().report(VisionGestureStatus::running());
  h.executor.runPending();
  h.calls();
  h.actions.onRequestAirGesturesToggle(false);
  // The calls are the same as for a pause. What differs is the switch, which is now off, so the
  // end of a pause would have nothing to resume.
  EXPECT_THAT(h.calls(), ElementsAre("overlay.handleGestureEvent", "overlay.handleGestureEvent",
                                     "gesture.stop", "overlay.setGestureHandDetected false",
                                     "overlay.setGestureHUDActive false"));
  EXPECT_FALSE(h.state->airGesturesEnabled());
  EXPECT_EQ(h.state->gestureStatus(), VisionGestureStatus::off());

  // The engine's stop completes later; it is let go on a later turn.
  h.engine().stopCompletions.at(0)();
  h.executor.runPending();
  // The flag is read through the platform and not through the engine, so it can still be looked at
  // once the engine is destroyed.
  EXPECT_FALSE(*h.platform.gestureEngineAlive);
}

TEST(GestureAppState, ShutdownStopsTheCameraBeforeThePolling) {
  GestureHarness h;
  h.switchOn();
  h.calls();
  // Must come before shutdown(): it puts the "tracker.stop" line in the journal that the order is
  // checked against.
  h.platform.watchTrackerStop(h.state->windowTracker());
  h.state->shutdown();
  const auto calls = h.calls();
  const auto stop = std::find(calls.begin(), calls.end(), "gesture.stop");
  const auto tracker = std::find(calls.begin(), calls.end(), "tracker.stop");
  // Both lines must be found before they are compared. If "tracker.stop" were missing, its
  // iterator would be end(), and a found "gesture.stop" would count as earlier than it.
  ASSERT_NE(stop, calls.end());
  ASSERT_NE(tracker, calls.end());
  EXPECT_LT(stop, tracker);
  EXPECT_FALSE(h.state->airGesturesEnabled());
}

TEST(GestureAppState, WithoutACameraTheSwitchTurnsItselfOffAndSaysWhyInBothLanguages) {
  // Declared before the harness, whose engines use them until they are gone.
  testing::SharedManualClock clock;
  // The state of the camera is shared with the sources made from it, so the test can still read
  // openCalls after a source has been moved into an engine.
  auto camera = std::make_shared<testing::FakeCameraState>();
  camera->openSucceeds = false;
  camera->failure = CameraOpenFailure::noCamera;
  auto context = GestureCaptureContext::withReading(std::make_shared<testing::FakeHandPoseReading>(
      std::make_shared<testing::FakeReadingState>()));
  GestureHarness h;
  // Replaces the fake engine with the real camera engine, and so must be set before the switch
  // goes on. Each engine gets a new source over the same camera state, which lets openCalls add up
  // across engines.
  h.platform.gestureEngineMaker = [&] {
    return std::make_unique<CameraGestureEngine>(
        h.executor, clock, std::make_unique<testing::FakeCameraSource>(camera), context);
  };
  int notifications = 0;
  h.state->objectWillChange().connect([&] { ++notifications; });
  h.switchOn();
  // The switch still shows on here: the failure is not known until the capture context has done
  // its work.
  EXPECT_TRUE(h.state->airGesturesEnabled());
  // The order follows the failure's path. drain() runs the capture work that tries the camera, and
  // runPending() then brings the result to the state. Swapped, the result would still be waiting
  // when the state is read.
  context->drain();
  h.executor.runPending();

  const auto viewState = h.state->popoverViewState();
  EXPECT_FALSE(viewState.airGesturesEnabled);
  EXPECT_EQ(viewState.gestureStatus,
            VisionGestureStatus::unavailable(std::string(kNoCameraMessage)));
  // The status carries one message whatever the language is. The words are chosen when the line is
  // made, so the same status gives an English and a Chinese line.
  EXPECT_EQ(MistvaleStrings{ResolvedLanguage::en}.gestureStatusLine(viewState.gestureStatus),
            "No camera detected on this computer.");
  EXPECT_EQ(MistvaleStrings{ResolvedLanguage::zhHans}.gestureStatusLine(viewState.gestureStatus),
            "此电脑未检测到可用摄像头。");
  EXPECT_GT(notifications, 0);

  // Switching on again tries again, and ends the same way.
  h.switchOn();
  context->drain();
  h.executor.runPending();
  EXPECT_FALSE(h.state->airGesturesEnabled());
  EXPECT_EQ(h.state->gestureStatus().kind(), VisionGestureStatus::Kind::unavailable);
  // Two attempts to open for two switchings on: a failed engine does not try the camera again by
  // itself.
  EXPECT_EQ(camera->openCalls, 2);
  h.state->shutdown();
  // Finishes what shutdown may have left on the context and the executor while the clock and the
  // camera still exist.
  context->drain();
  h.executor.runPending();
}

TEST(GestureAppState, ARefusedCameraTurnsTheSwitchOff) {
  GestureHarness h;
  h.switchOn();
  h.calls();
  h.engine().report(VisionGestureStatus::permissionDenied());
  h.executor.runPending();
  EXPECT_FALSE(h.state->airGesturesEnabled());
  EXPECT_EQ(h.state->gestureStatus(), VisionGestureStatus::permissionDenied());
  // Unlike switching off, there is no "gesture.stop": the refusal has already ended the engine. So
  // there is no stop to wait for either, and the engine is gone after this same run of the
  // executor.
  EXPECT_THAT(h.calls(), ElementsAre("overlay.handleGestureEvent", "overlay.handleGestureEvent",
                                     "overlay.setGestureHandDetected false",
                                     "overlay.setGestureHUDActive false"));
  EXPECT_FALSE(*h.platform.gestureEngineAlive);
}

TEST(GestureAppState, ReportsAfterTheStateIsGoneDoNothing) {
  GestureHarness h;
  h.switchOn();
  testing::FakeGestureEngine& engine = h.engine();
  engine.report(VisionGestureStatus::running());
  // The running report is still queued when the state goes. The journal is cleared after the
  // reset, so that calls made while tearing down are not taken for effects of the late report.
  h.state.reset();
  h.journal.clear();
  h.executor.runPending();
  EXPECT_THAT(h.journal, IsEmpty());
  EXPECT_FALSE(*h.platform.gestureEngineAlive);
}

}  // namespace
}  // namespace mistvale
