// The air-gesture coordinator over fake engines, with the main thread's turns run by hand.

#include "core/gestures/air_gesture_lifecycle_coordinator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/gestures/camera_gesture_engine.h"
#include "core/vocabulary/camera_error_messages.h"
#include "gestures/camera_engine_fakes.h"
#include "gestures/gesture_test_support.h"
#include "support/runtime/manual_executor.h"

namespace mistvale {
namespace {

using testing::caseName;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Turns a status into the text used in the journals. Only `unavailable` carries its message along,
// so two such statuses with different messages give different lines, while the other kinds compare
// by name alone.
std::string describe(const VisionGestureStatus& status) {
  using Kind = VisionGestureStatus::Kind;
  switch (status.kind()) {
    case Kind::unavailable: return "unavailable " + status.message();
    case Kind::off: return "off";
    case Kind::starting: return "starting";
    case Kind::running: return "running";
    case Kind::permissionDenied: return "permissionDenied";
  }
  // Reached only by a kind the switch doesn't list. Without a `default` label, compilers that
  // check enum switches can warn when a kind is added.
  return "?";
}

// What a fake engine went through; it outlives the engine.
struct EngineRecord {
  int starts = 0;
  // Completions are kept here instead of being called, so a test picks the moment a stop finishes.
  // The size is also the number of stops asked for.
  std::vector<std::function<void()>> stopCompletions;
  bool destroyed = false;
};

// Does nothing by itself: `start()` only counts, and a status, event or presence arises only when
// the test calls `report`, `raise` or `presence`.
class FakeEngine final : public GestureCaptureControlling {
public:
  explicit FakeEngine(std::shared_ptr<EngineRecord> record) : record_(std::move(record)) {}
  // The record is shared with the harness, so this mark can still be read once the engine is gone.
  ~FakeEngine() override { record_->destroyed = true; }
  void start() override { ++record_->starts; }
  void stop(std::function<void()> completion) override {
    record_->stopCompletions.push_back(std::move(completion));
  }

  // The check matters because the coordinator takes the callbacks off an engine it lets go, and
  // calling an empty `std::function` throws.
  void report(const VisionGestureStatus& status) {
    if (onStatusChanged) onStatusChanged(status);
  }
  void raise(const GestureEvent& event) {
    if (onEvent) onEvent(event);
  }
  void presence(bool present) {
    if (onHandPresenceChanged) onHandPresenceChanged(present);
  }
  // True only when all three callbacks are set; false means that at least one is missing.
  [[nodiscard]] bool hasCallbacks() const {
    return onEvent && onStatusChanged && onHandPresenceChanged;
  }

private:
  std::shared_ptr<EngineRecord> record_;
};

// A coordinator whose factory makes fake engines; what it reports goes to `journal`.
struct Harness {
  Harness() {
    coordinator = std::make_unique<AirGestureLifecycleCoordinator>(
        [this] {
          // The record is stored before its engine is made, so `records` and `engines` stay in
          // step: the same index means the same engine in both.
          records.push_back(std::make_shared<EngineRecord>());
          auto engine = std::make_unique<FakeEngine>(records.back());
          // Only a plain pointer is kept, because ownership leaves with the return. It dangles
          // once the engine is destroyed, which is why lasting facts live in the record.
          engines.push_back(engine.get());
          return engine;
        },
        executor);
    // The flag is the user's wish, not whether an engine runs: a suspended but wanted coordinator
    // gives "state true off".
    coordinator->onStateChanged = [this](bool enabled, const VisionGestureStatus& status) {
      journal.push_back(std::string("state ") + (enabled ? "true " : "false ") + describe(status));
    };
    coordinator->onEvent = [this](const GestureEvent& event) {
      journal.push_back("event " + caseName(event));
    };
    coordinator->onHandPresenceChanged = [this](bool present) {
      journal.push_back(std::string("presence ") + (present ? "true" : "false"));
    };
  }

  // The engine made last; valid only while its record says it is not destroyed.
  FakeEngine& engine() { return *engines.back(); }
  EngineRecord& record() { return *records.back(); }
  // Empties the journal as it returns it, so each check sees only what was added since the last
  // `take()`.
  std::vector<std::string> take() { return std::exchange(journal, {}); }

  // Declared first so that it outlives the coordinator and the engines its tasks hold.
  ManualExecutor executor;
  std::vector<std::shared_ptr<EngineRecord>> records;
  std::vector<FakeEngine*> engines;
  std::vector<std::string> journal;
  // Declared last and so destroyed first, while the journal and records its callbacks reach
  // through `this` still exist.
  std::unique_ptr<AirGestureLifecycleCoordinator> coordinator;
};

TEST(AirGestureLifecycleCoordinator, StartsOffWithNoEngine) {
  Harness h;
  EXPECT_FALSE(h.coordinator->userWantsEnabled());
  EXPECT_FALSE(h.coordinator->isSuspended());
  EXPECT_EQ(h.coordinator->sessionGeneration(), 0u);
  EXPECT_EQ(h.coordinator->status(), VisionGestureStatus::off());
  EXPECT_FALSE(h.coordinator->hasActiveEngine());
  EXPECT_TRUE(h.records.empty());
}

TEST(AirGestureLifecycleCoordinator, EnablingStartsAnEngineWhoseStatusesArriveOnLaterTurns) {
  Harness h;
  h.coordinator->enable();
  ASSERT_EQ(h.records.size(), 1u);
  EXPECT_EQ(h.record().starts, 1);
  EXPECT_TRUE(h.engine().hasCallbacks());
  // The wish is reported at once. The status is still `off` because the engine has not reported
  // anything yet.
  EXPECT_THAT(h.take(), ElementsAre("state true off"));

  h.engine().report(VisionGestureStatus::starting());
  EXPECT_THAT(h.journal, IsEmpty());  // handled on a later turn
  h.executor.runPending();
  // These three reports are queued before one run of the executor, and they must come out in the
  // order they were made.
  h.engine().report(VisionGestureStatus::running());
  h.engine().presence(true);
  h.engine().raise(WindGustGesture{1, 1});
  h.executor.runPending();
  EXPECT_THAT(h.take(), ElementsAre("state true starting", "state true running", "presence true",
                                    "event windGust"));
  EXPECT_EQ(h.coordinator->status(), VisionGestureStatus::running());
}

TEST(AirGestureLifecycleCoordinator, EnablingWhileSuspendedWaitsForTheEndOfThePause) {
  Harness h;
  // Suspending is reported even though nothing was enabled. With no engine to retire, no freeze or
  // snowball events go out.
  h.coordinator->updateSuspension(RenderPauseReason::fullscreenApp);
  EXPECT_THAT(h.take(), ElementsAre("presence false", "state false off"));
  // While suspended, this records the wish and reports it but doesn't call the factory; ending the
  // pause makes the engine.
  h.coordinator->enable();
  EXPECT_TRUE(h.records.empty());
  EXPECT_THAT(h.take(), ElementsAre("state true off"));

  h.coordinator->updateSuspension(std::nullopt);
  ASSERT_EQ(h.records.size(), 1u);
  EXPECT_EQ(h.record().starts, 1);
  EXPECT_THAT(h.take(), ElementsAre("state true off"));
}

TEST(AirGestureLifecycleCoordinator, SuspendingStopsTheEngineAndItsCompletionClearsIt) {
  Harness h;
  h.coordinator->enable();
  h.engine().report(VisionGestureStatus::running());
  h.executor.runPending();
  h.take();

  // Retiring an engine sends the end of a freeze and a snowball cancel even though no gesture was
  // raised here, then drops presence, then reports the state.
  h.coordinator->updateSuspension(RenderPauseReason::systemSleep);
  EXPECT_THAT(h.take(), ElementsAre("event freezeChanged false", "event snowballCancelled",
                                    "presence false", "state true off"));
  ASSERT_EQ(h.record().stopCompletions.size(), 1u);
  // The callbacks come off as soon as the stop is asked for, but the engine itself is held until
  // its completion has been handled.
  EXPECT_FALSE(h.engine().hasCallbacks());
  EXPECT_TRUE(h.coordinator->hasActiveEngine());

  // The completion comes from inside the engine: its work waits for a later turn, and the
  // engine goes on the turn after.
  h.record().stopCompletions[0]();
  EXPECT_THAT(h.journal, IsEmpty());
  // This one call has to cover both turns, the completion's work and the dropping of the engine
  // after it, since `destroyed` is expected right below.
  h.executor.runPending();
  EXPECT_THAT(h.take(), ElementsAre("state true off"));
  EXPECT_FALSE(h.coordinator->hasActiveEngine());
  EXPECT_TRUE(h.record().destroyed);
  EXPECT_TRUE(h.coordinator->userWantsEnabled());
}

TEST(AirGestureLifecycleCoordinator, ResumingBeforeTheStopCompletedRetiresTheOldEngineAgain) {
  Harness h;
  h.coordinator->enable();
  h.coordinator->updateSuspension(RenderPauseReason::userPaused);
  h.take();
  // The reference stays good when a second engine is made: a growing `records` moves the shared
  // pointers, not the records they point to.
  EngineRecord& old = *h.records[0];

  h.coordinator->updateSuspension(std::nullopt);
  // The retiring events go out a second time, but without "presence false", which the suspension
  // had already sent.
  EXPECT_THAT(h.take(), ElementsAre("event freezeChanged false", "event snowballCancelled",
                                    "state true off"));
  // One stop came from the suspension and one from the resume that replaced the engine while it
  // was still stopping.
  EXPECT_EQ(old.stopCompletions.size(), 2u);
  ASSERT_EQ(h.records.size(), 2u);
  EXPECT_EQ(h.record().starts, 1);

  // The old engine's first completion belongs to an ended generation.
  old.stopCompletions[0]();
  h.executor.runPending();
  EXPECT_THAT(h.journal, IsEmpty());
  EXPECT_TRUE(h.coordinator->hasActiveEngine());
  // The old engine is gone although its second completion was never called, and the new one is
  // untouched.
  EXPECT_TRUE(old.destroyed);
  EXPECT_FALSE(h.record().destroyed);
}

TEST(AirGestureLifecycleCoordinator, StaleReportsNeverOvertakeTheCurrentEngine) {
  struct Case {
    const char* name;
    // Runs after the reports are queued and before their turn comes, so whether a report is stale
    // must be judged when it is handled, not when it is posted.
    std::function<void(Harness&)> betweenReportAndTurn;
  };
  const Case cases[] = {
      {"suspended",
       [](Harness& h) { h.coordinator->updateSuspension(RenderPauseReason::displaySleep); }},
      {"disabled", [](Harness& h) { h.coordinator->disable(); }},
      {"replaced",
       [](Harness& h) {
         h.coordinator->updateSuspension(RenderPauseReason::userPaused);
         h.coordinator->updateSuspension(std::nullopt);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.coordinator->enable();
    h.engine().report(VisionGestureStatus::running());
    h.executor.runPending();
    // Taken now because in the "replaced" case `h.engine()` would afterwards name the second
    // engine.
    FakeEngine& first = h.engine();
    // Reports already on their way when the engine is let go, `off` among them.
    first.report(VisionGestureStatus::off());
    // If obeyed, a denied camera would also switch the user's wish off, which is why the wish is
    // compared below along with the status.
    first.report(VisionGestureStatus::permissionDenied());
    first.raise(FreezeChangedGesture{true});
    first.presence(true);
    c.betweenReportAndTurn(h);
    const VisionGestureStatus statusBefore = h.coordinator->status();
    const bool wantedBefore = h.coordinator->userWantsEnabled();
    // Throws away what the step itself reported, so that anything found after the next run could
    // only come from the stale reports.
    h.take();
    h.executor.runPending();
    EXPECT_THAT(h.take(), IsEmpty());
    EXPECT_EQ(h.coordinator->status(), statusBefore);
    EXPECT_EQ(h.coordinator->userWantsEnabled(), wantedBefore);
  }
}

TEST(AirGestureLifecycleCoordinator, EventsAndPresenceNeedAWantedUnsuspendedCurrentEngine) {
  Harness h;
  h.coordinator->enable();
  FakeEngine& engine = h.engine();
  // Callbacks the engine still holds after being let go reach nothing either.
  const auto onEvent = engine.onEvent;
  const auto onPresence = engine.onHandPresenceChanged;
  h.coordinator->updateSuspension(RenderPauseReason::userPaused);
  h.take();
  onEvent(PeaceFireworksAuroraGesture{});
  onPresence(true);
  h.executor.runPending();
  EXPECT_THAT(h.take(), IsEmpty());
}

TEST(AirGestureLifecycleCoordinator, DeniedOrUnavailableCameraSwitchesGesturesOff) {
  const VisionGestureStatus failures[] = {
      VisionGestureStatus::permissionDenied(),
      VisionGestureStatus::unavailable(std::string(kNoCameraMessage))};
  for (const VisionGestureStatus& failure : failures) {
    SCOPED_TRACE(describe(failure));
    Harness h;
    h.coordinator->enable();
    h.take();
    bool engineAliveWhenReported = false;
    // Replaces the harness's callback with one that writes the same lines but also notes whether
    // the engine still exists while the state is being reported.
    h.coordinator->onStateChanged = [&](bool enabled, const VisionGestureStatus& status) {
      engineAliveWhenReported = !h.record().destroyed;
      h.journal.push_back(std::string("state ") + (enabled ? "true " : "false ") +
                          describe(status));
    };
    h.engine().report(failure);
    EXPECT_FALSE(h.record().destroyed);
    h.executor.runPending();
    // The last line carries the failure itself, where a plain `disable()` would report `off`, so
    // the reason stays readable in `status()`.
    EXPECT_THAT(h.take(), ElementsAre("event freezeChanged false", "event snowballCancelled",
                                      "presence false", "state false " + describe(failure)));
    // Let go without a stop, and dropped on a turn after the one that handled the report.
    EXPECT_TRUE(engineAliveWhenReported);
    EXPECT_TRUE(h.record().destroyed);
    EXPECT_TRUE(h.record().stopCompletions.empty());
    EXPECT_FALSE(h.coordinator->hasActiveEngine());
    EXPECT_FALSE(h.coordinator->userWantsEnabled());
    EXPECT_EQ(h.coordinator->status(), failure);
  }
}

TEST(AirGestureLifecycleCoordinator, CurrentEngineReportingOffDropsPresence) {
  Harness h;
  h.coordinator->enable();
  h.take();
  h.engine().report(VisionGestureStatus::off());
  h.executor.runPending();
  // An `off` from the current engine is not a failure: the wish stays on, and no freeze or
  // snowball events are sent.
  EXPECT_THAT(h.take(), ElementsAre("presence false", "state true off"));
}

TEST(AirGestureLifecycleCoordinator, DisablingWithoutAnEngine) {
  Harness h;
  h.coordinator->disable();
  EXPECT_THAT(h.take(), ElementsAre("presence false", "state false off"));
  // The generation moves from 0 to 1 even though there was no engine to stop.
  EXPECT_EQ(h.coordinator->sessionGeneration(), 1u);
}

TEST(AirGestureLifecycleCoordinator, DisablingStopsTheEngine) {
  Harness h;
  h.coordinator->enable();
  h.take();
  h.coordinator->disable();
  EXPECT_THAT(h.take(), ElementsAre("event freezeChanged false", "event snowballCancelled",
                                    "presence false", "state false off"));
  ASSERT_EQ(h.record().stopCompletions.size(), 1u);
  h.record().stopCompletions[0]();
  h.executor.runPending();
  // The finished stop reports the state once more, after the report `disable()` made itself.
  EXPECT_THAT(h.take(), ElementsAre("state false off"));
  EXPECT_TRUE(h.record().destroyed);
}

TEST(AirGestureLifecycleCoordinator, ChangingOnePauseReasonForAnotherDoesNothing) {
  Harness h;
  h.coordinator->enable();
  h.coordinator->updateSuspension(RenderPauseReason::userPaused);
  const auto generation = h.coordinator->sessionGeneration();
  h.take();
  h.coordinator->updateSuspension(RenderPauseReason::fullscreenApp);
  // Covers the same reason given twice, after the line above covered a changed one.
  h.coordinator->updateSuspension(RenderPauseReason::fullscreenApp);
  EXPECT_THAT(h.take(), IsEmpty());
  EXPECT_EQ(h.coordinator->sessionGeneration(), generation);
  h.coordinator->updateSuspension(std::nullopt);
  h.coordinator->updateSuspension(std::nullopt);
  // One engine came from `enable()` and one from the first end of the pause; the second `nullopt`
  // adds none.
  EXPECT_EQ(h.records.size(), 2u);
}

TEST(AirGestureLifecycleCoordinator, RetiringEventsAreSentOnlyWhileSomeoneListens) {
  Harness h;
  // With no listener the two retiring events are skipped, while presence and state are still
  // reported in their usual order.
  h.coordinator->onEvent = nullptr;
  h.coordinator->enable();
  h.coordinator->disable();
  EXPECT_THAT(h.take(), ElementsAre("state true off", "presence false", "state false off"));
}

TEST(AirGestureLifecycleCoordinator, ReportsAfterTheCoordinatorIsGoneDoNothing) {
  Harness h;
  h.coordinator->enable();
  FakeEngine& engine = h.engine();
  engine.report(VisionGestureStatus::running());  // on its way
  h.coordinator->disable();
  // Copied out so the test can call it after the coordinator is gone.
  auto completion = h.record().stopCompletions.at(0);
  const auto onStatus = engine.onStatusChanged;
  h.coordinator.reset();
  // The engine finishes stopping after its coordinator went.
  completion();
  // Both the `running` report queued earlier and the completion's work run here with no
  // coordinator left, and the engine must still be destroyed.
  h.executor.runPending();
  EXPECT_TRUE(h.record().destroyed);
}

TEST(AirGestureLifecycleCoordinator, WithoutACameraTheSwitchTurnsItselfOff) {
  ManualExecutor executor;
  testing::SharedManualClock clock;
  auto camera = std::make_shared<testing::FakeCameraState>();
  // The fake source then returns a failure and no session, which the real camera engine turns into
  // the `unavailable` status expected below.
  camera->openSucceeds = false;
  camera->failure = CameraOpenFailure::noCamera;
  auto context = GestureCaptureContext::withReading(std::make_shared<testing::FakeHandPoseReading>(
      std::make_shared<testing::FakeReadingState>()));
  AirGestureLifecycleCoordinator coordinator(
      [&] {
        return std::make_unique<CameraGestureEngine>(
            executor, clock, std::make_unique<testing::FakeCameraSource>(camera), context);
      },
      executor);
  std::vector<std::string> states;
  coordinator.onStateChanged = [&](bool enabled, const VisionGestureStatus& status) {
    states.push_back(std::string(enabled ? "true " : "false ") + describe(status));
  };
  coordinator.enable();
  // Lets the capture side finish first, so that its reports are already queued when the main
  // thread's turns run.
  context->drain();
  executor.runPending();
  EXPECT_THAT(states, ElementsAre("true off", "true starting",
                                  "false unavailable " + std::string(kNoCameraMessage)));
  EXPECT_FALSE(coordinator.hasActiveEngine());
  EXPECT_FALSE(coordinator.userWantsEnabled());
  // The engine let go is dropped on a later turn, and closes nothing it never opened.
  context->drain();
  executor.runPending();
  // The fake counts an opening before deciding how it ends, so the failed one gives 1. No session
  // was made, so nothing could be started.
  EXPECT_EQ(camera->openCalls, 1);
  EXPECT_EQ(camera->startCalls, 0);
}

}  // namespace
}  // namespace mistvale
