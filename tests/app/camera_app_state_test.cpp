// Air gestures on the real camera engine (Qt Multimedia and the hand-pose networks), switched
// on from the popover. The test machines have no camera: the switch turns itself off and the
// popover says why, in both languages.

#include <gtest/gtest.h>

#include <QCameraDevice>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMediaDevices>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app_state/app_state_fakes.h"
#include "core/app/app_state.h"
#include "core/localization/mistvale_strings.h"
#include "core/vocabulary/camera_error_messages.h"
#include "platform/camera/camera_gesture_engine_factory.h"
#include "support/offscreen_application.h"
#include "support/runtime/manual_executor.h"

namespace mistvale {
namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(
    new testing::OffscreenApplication<QGuiApplication>("mistvale_app_camera_tests"));

struct CameraHarness {
  CameraHarness()
      : platform(journal), defaults(journal), language([] { return std::nullopt; }, preferred) {
    platform.gestureEngineMaker = [this] { return engines.makeEngine(); };
    AppStateEnvironment environment = platform.environment(defaults, language, executor);
    environment.processID = 4242;
    environment.defaultPopoverMaxHeight = 660;
    state = std::make_unique<AppState>(environment);
    state->start();
    actions = state->makePopoverActions({});
  }

  // Runs the Qt event loop and the main executor until `done` holds (a guard of many
  // seconds, not a timing).
  template <typename Predicate>
  bool pumpUntil(Predicate done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > giveUp) return false;
      QCoreApplication::processEvents();
      executor.runPending();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  ManualExecutor executor;
  // Outlives the application state, whose engines it makes.
  CameraGestureEngineFactory engines{executor,
                                     std::vector<std::filesystem::path>{MISTVALE_HAND_MODEL_DIR}};
  testing::Journal journal;
  testing::FakePlatform platform;
  testing::FakeUserDefaults defaults;
  testing::FakePreferredLanguages preferred;
  InterfaceLanguage language;
  std::unique_ptr<AppState> state;
  MenuBarPopoverActions actions;
};

TEST(CameraAppState, WithoutACameraTheSwitchTurnsItselfOffAndSaysWhyInBothLanguages) {
  if (!QMediaDevices::videoInputs().isEmpty()) {
    GTEST_SKIP() << "this machine has a camera";
  }
  CameraHarness h;
  const VisionGestureStatus missing =
      VisionGestureStatus::unavailable(std::string(kNoCameraMessage));
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    h.actions.onRequestAirGesturesToggle(true);
    h.actions.onConfirmAirGestures();
    EXPECT_TRUE(h.state->airGesturesEnabled());
    ASSERT_TRUE(h.pumpUntil(
        [&] { return h.state->gestureStatus() == missing && !h.state->airGesturesEnabled(); }));
    const auto viewState = h.state->popoverViewState();
    EXPECT_FALSE(viewState.airGesturesEnabled);
    EXPECT_EQ(viewState.gestureStatus, missing);
    EXPECT_EQ(MistvaleStrings{ResolvedLanguage::en}.gestureStatusLine(viewState.gestureStatus),
              "No camera detected on this computer.");
    EXPECT_EQ(MistvaleStrings{ResolvedLanguage::zhHans}.gestureStatusLine(viewState.gestureStatus),
              "此电脑未检测到可用摄像头。");
  }
  h.state->shutdown();
  h.pumpUntil([] { return true; });
}

}  // namespace
}  // namespace mistvale
