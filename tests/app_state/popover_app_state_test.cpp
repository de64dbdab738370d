// The popover's records as the application state builds them, over fake services.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app_state/app_state_rig.h"
#include "core/app/app_state.h"
#include "support/log_capture.h"

namespace mistvale {
namespace {

using ::testing::ElementsAre;
using testing::FakeOverlayController;
using ::testing::IsEmpty;

// One started application state over fakes. The journal holds what happens after the start;
// closing the popover is journaled too.
struct PopoverHarness : testing::AppStateRig {
  // The close request is hooked up as soon as the state exists, and the journal is cleared last so
  // that the calls of start() do not count. Actions are not kept here; each test makes its own.
  PopoverHarness() {
    make();
    state->onRequestClosePopover = [this] { journal.push_back("closePopover"); };
    state->start();
    journal.clear();
  }

  FakeOverlayController& overlay() { return *platform.overlayController; }
  // The records the overlays received, one per settings change.
  const std::vector<SnowSettings>& applied() { return overlay().applied; }
  // Does not empty the journal, so a second call returns the earlier lines again. A test that
  // wants only the newer ones clears the journal itself.
  std::vector<std::string> calls() const { return callsBesidesDefaults(); }
};

TEST(AppStatePopover, ViewStateStartsFromThePublishedInitialValues) {
  PopoverHarness h;
  // Only the language is named. Every other field is compared at its default, so a field added to
  // the record later is covered by this test as well.
  const MenuBarPopoverViewState expected{.resolvedLanguage = ResolvedLanguage::en};
  EXPECT_EQ(h.state->popoverViewState(), expected);
  EXPECT_EQ(h.state->gestureStatus(), VisionGestureStatus::off());
  EXPECT_FALSE(h.state->launchAtLoginNotice().has_value());
  EXPECT_FALSE(h.state->activeWallpaper().has_value());
  EXPECT_FALSE(h.state->wallpaperNotice().has_value());
}

TEST(AppStatePopover, ViewStateFollowsTheOverlaysReports) {
  PopoverHarness h;
  // The state learns the pause reason, the frame rate and play mode from these callbacks. They
  // take effect at once, with no turn of the executor in between.
  h.overlay().onPolicySummaryChanged(RenderPauseReason::fullscreenApp, 30);
  h.overlay().onPlayModeChanged(true);
  const auto viewState = h.state->popoverViewState();
  EXPECT_EQ(viewState.pauseReason, RenderPauseReason::fullscreenApp);
  EXPECT_EQ(viewState.activeFPS, 30);
  EXPECT_TRUE(viewState.isPlayModeActive);
}

TEST(AppStatePopover, ViewStateResolvesTheLanguageAfreshOnEveryBuild) {
  PopoverHarness h;
  EXPECT_EQ(h.state->popoverViewState().resolvedLanguage, ResolvedLanguage::en);
  // The system's languages change while the setting follows the system.
  h.preferred.languages = {"zh-Hans-CN"};
  // Nothing told the state of the change. The language is worked out when the record is built, so
  // keeping it from an earlier build would fail here.
  EXPECT_EQ(h.state->popoverViewState().resolvedLanguage, ResolvedLanguage::zhHans);
}

TEST(AppStatePopover, ChoosingTheLanguageAlreadyShownStillPinsIt) {
  PopoverHarness h;
  h.preferred.languages = {"zh-Hans-CN"};
  ASSERT_EQ(h.state->popoverViewState().resolvedLanguage, ResolvedLanguage::zhHans);
  h.state->makePopoverActions({}).onSelectLanguage(ResolvedLanguage::zhHans);
  // The setting followed the system, which already gave Chinese, so the choice changes nothing on
  // screen. It must be stored all the same: skipping it because the shown language is equal would
  // let the next system change override the user.
  EXPECT_EQ(h.state->settings().appLanguage, AppLanguage::zhHans);
  ASSERT_EQ(h.applied().size(), 1u);
  // From then on the system's language no longer matters.
  h.preferred.languages = {"en-US"};
  EXPECT_EQ(h.state->popoverViewState().resolvedLanguage, ResolvedLanguage::zhHans);
  h.state->makePopoverActions({}).onSelectLanguage(ResolvedLanguage::en);
  EXPECT_EQ(h.state->settings().appLanguage, AppLanguage::en);
}

TEST(AppStatePopover, PauseTogglesTheSettingWithOneChangeEachTime) {
  PopoverHarness h;
  // One record serves both clicks. The second click must undo the first, so the action reads the
  // setting when it is called and not when the record is made.
  const auto actions = h.state->makePopoverActions({});
  actions.onTogglePause();
  EXPECT_TRUE(h.state->settings().isPaused);
  actions.onTogglePause();
  EXPECT_FALSE(h.state->settings().isPaused);
  // An ASSERT, because the lines below index into the list. Two clicks give two records, and the
  // overlays see each of them.
  ASSERT_EQ(h.applied().size(), 2u);
  EXPECT_TRUE(h.applied()[0].isPaused);
  EXPECT_FALSE(h.applied()[1].isPaused);
}

TEST(AppStatePopover, PlayModeOnClosesThePopoverFirstAndOffLeavesItOpen) {
  PopoverHarness h;
  const auto actions = h.state->makePopoverActions({});
  actions.onTogglePlayMode();
  // The popover has to be asked to close before play mode goes on, so the order of these two calls
  // is part of the check.
  EXPECT_THAT(h.calls(), ElementsAre("closePopover", "overlay.setStickyPlayMode true"));

  h.journal.clear();
  // Plays the controller's answer. The state goes by this report to know that play mode is on, and
  // so the next click asks for off.
  h.overlay().onPlayModeChanged(true);
  // The same record acts on the state as it is at the click.
  actions.onTogglePlayMode();
  EXPECT_THAT(h.calls(), ElementsAre("overlay.setStickyPlayMode false"));
}

TEST(AppStatePopover, PlayModeOnWithoutAPopoverToCloseStillSwitchesIt) {
  PopoverHarness h;
  // With no one listening, the close request must be skipped rather than called, and play mode
  // must still be switched.
  h.state->onRequestClosePopover = nullptr;
  h.state->makePopoverActions({}).onTogglePlayMode();
  EXPECT_THAT(h.calls(), ElementsAre("overlay.setStickyPlayMode true"));
}

TEST(AppStatePopover, AccumulationAndIciclesOffAreTwoChangesInOrder) {
  PopoverHarness h;
  // Both must start on; otherwise finding them off afterwards would prove no change.
  ASSERT_TRUE(h.state->settings().accumulationEnabled);
  ASSERT_TRUE(h.state->settings().iciclesEnabled);
  h.state->makePopoverActions({}).onToggleAccumulationAndIcicles(false);
  ASSERT_EQ(h.applied().size(), 2u);
  EXPECT_FALSE(h.applied()[0].accumulationEnabled);
  // The record in between is visible to the overlays: accumulation is already off while icicles
  // are still on. From on and on, the sequence is off and on, then off and off. Joining both into
  // one assignment would leave a single record and fail the size check.
  EXPECT_TRUE(h.applied()[0].iciclesEnabled);
  EXPECT_FALSE(h.applied()[1].accumulationEnabled);
  EXPECT_FALSE(h.applied()[1].iciclesEnabled);
}

// Pairs a callback of the actions record with the settings field it should change. Both are
// pointers to members, so one loop can apply them to a new state for each case.
struct ToggleCase {
  const char* name;
  MenuBarPopoverActions::Toggle MenuBarPopoverActions::*action;
  bool SnowSettings::*field;
};
// Holds only switches that change a single field. Accumulation with icicles makes two changes and
// air gestures are not part of the settings, so both are tested apart.
const ToggleCase kToggleCases[] = {
    {"christmas tree", &MenuBarPopoverActions::onToggleChristmasTree,
     &SnowSettings::christmasTreeEnabled},
    {"hold alt", &MenuBarPopoverActions::onToggleHoldOptionForPlayMode,
     &SnowSettings::holdOptionForPlayMode},
    {"santa surprise", &MenuBarPopoverActions::onToggleSantaAutoSurprise,
     &SnowSettings::santaAutoSurpriseEnabled},
    {"frost", &MenuBarPopoverActions::onToggleFrostVignette, &SnowSettings::frostVignetteEnabled},
    {"cursor trail", &MenuBarPopoverActions::onToggleCursorTrail,
     &SnowSettings::cursorTrailEnabled},
    {"sound", &MenuBarPopoverActions::onToggleSoundEffects, &SnowSettings::soundEffectsEnabled},
};

TEST(AppStatePopover, EachSwitchChangesItsOneFieldInOneAssignment) {
  for (const auto& c : kToggleCases) {
    SCOPED_TRACE(c.name);
    // One of the two values is what the field already holds. The overlays must still get one
    // record then, so an assignment that changes nothing is passed on as well.
    for (bool value : {true, false}) {
      // A new harness for each value keeps the list of applied records down to the one this click
      // made.
      PopoverHarness h;
      SnowSettings expected = h.state->settings();
      expected.*c.field = value;
      (h.state->makePopoverActions({}).*c.action)(value);
      // The whole record is compared, which also catches a switch wired to a second field.
      EXPECT_EQ(h.state->settings(), expected);
      EXPECT_THAT(h.applied(), ElementsAre(expected));
    }
  }
}

TEST(AppStatePopover, ThemeSelectionChangesOnlyTheTheme) {
  PopoverHarness h;
  SnowSettings expected = h.state->settings();
  // Starts from a copy of the current settings and changes one field, so any other field touched
  // by the action makes the comparison fail.
  expected.theme = SnowTheme::sakuraFrost;
  h.state->makePopoverActions({}).onSelectTheme(SnowTheme::sakuraFrost);
  EXPECT_THAT(h.applied(), ElementsAre(expected));
}

TEST(AppStatePopover, AirGesturesOnOnlyRaisesTheConfirmation) {
  PopoverHarness h;
  int notifications = 0;
  h.state->objectWillChange().connect([&] { ++notifications; });
  const auto actions = h.state->makePopoverActions({});

  actions.onRequestAirGesturesToggle(true);
  EXPECT_TRUE(h.state->popoverViewState().showGesturePrivacyConfirm);
  EXPECT_FALSE(h.state->airGesturesEnabled());
  EXPECT_THAT(h.calls(), IsEmpty());
  // Raising the confirmation is one change, so observers are told exactly once and the popover is
  // redrawn once for it.
  EXPECT_EQ(notifications, 1);

  actions.onCancelAirGestures();
  EXPECT_FALSE(h.state->showGesturePrivacyConfirm());
  EXPECT_FALSE(h.state->airGesturesEnabled());
  EXPECT_THAT(h.calls(), IsEmpty());
  // Neither the request nor the cancel writes to the settings: the confirmation and the air
  // gesture switch belong to the state, and the overlays receive no record.
  EXPECT_TRUE(h.applied().empty());
}

TEST(AppStatePopover, AirGesturesOffHidesTheConfirmation) {
  PopoverHarness h;
  const auto actions = h.state->makePopoverActions({});
  actions.onRequestAirGesturesToggle(true);
  // Off needs no confirmation. It also takes back a request that is still waiting, so a notice
  // left open cannot be confirmed afterwards.
  actions.onRequestAirGesturesToggle(false);
  EXPECT_FALSE(h.state->showGesturePrivacyConfirm());
  EXPECT_FALSE(h.state->airGesturesEnabled());
}

TEST(AppStatePopover, ConfirmingHidesTheConfirmationAndStartsAGestureEngine) {
  PopoverHarness h;
  const auto actions = h.state->makePopoverActions({});
  actions.onRequestAirGesturesToggle(true);
  EXPECT_THAT(h.calls(), IsEmpty());
  actions.onConfirmAirGestures();
  EXPECT_FALSE(h.state->showGesturePrivacyConfirm());
  EXPECT_TRUE(h.state->airGesturesEnabled());
  // The display is told false because the new engine has not reported running.
  EXPECT_THAT(h.calls(), ElementsAre("makeGestureEngine", "gesture.start",
                                     "overlay.setGestureHUDActive false"));
}

TEST(AppStatePopover, WallpaperAndLoginItemRequestsClaimNoSuccess) {
  // Must exist before the requests are made, since the last two checks read what they log.
  testing::LogCapture log;
  PopoverHarness h;
  const auto actions = h.state->makePopoverActions({});
  actions.onSelectWallpaper(WinterWallpaperPreset::auroraPeaks);
  actions.onRestoreWallpaper();
  actions.onSetLaunchAtLogin(true);
  const auto viewState = h.state->popoverViewState();
  // The record must show what really happened, not what was asked for. With no service behind the
  // request, no preset may appear as active, applied or in progress.
  EXPECT_FALSE(viewState.activeWallpaper.has_value());
  EXPECT_FALSE(viewState.hasAppliedWallpaper);
  EXPECT_FALSE(viewState.isApplyingWallpaper);
  EXPECT_FALSE(viewState.launchAtLogin);
  // Without a login-item service this copy counts as not installed, and the switch says so.
  EXPECT_EQ(viewState.launchAtLoginNotice, LaunchAtLoginNoticeKind::requiresAppBundle);
  EXPECT_THAT(log.text(), ::testing::HasSubstr("auroraPeaks was not applied"));
  EXPECT_THAT(log.text(), ::testing::HasSubstr("not installed; nothing registered"));
}

// Which screens a toy command acts on is the controller's to decide; the state only names it.
TEST(AppStatePopover, ToyCommandsReachTheController) {
  PopoverHarness h;
  const auto actions = h.state->makePopoverActions({});
  actions.onClearSnowmen();
  actions.onClearAllSnow();
  actions.onBuildSnowman();
  actions.onSummonSnowcat();
  actions.onSummonSanta();
  // Each command gives exactly one call on the controller, in the order of the clicks. An extra or
  // missing call fails the match.
  EXPECT_THAT(h.calls(),
              ElementsAre("overlay.clearSnowmen", "overlay.clearAllSnow", "overlay.buildSnowman",
                          "overlay.summonSnowcat", "overlay.summonSanta"));
}

TEST(AppStatePopover, CallbacksAndBindingDoNothingOnceTheStateIsGone) {
  PopoverHarness h;
  int quits = 0;
  // The record and the binding are made while the state lives and are used after it is gone, as a
  // popover still on screen might do. They must therefore not rely on the state being there.
  const auto actions = h.state->makePopoverActions([&] { ++quits; });
  const auto binding = h.state->settingsBinding();
  SnowSettings paused = h.state->settings();
  // The copy differs from the current settings, so the later set() has a real change to make and
  // its being dropped can be noticed.
  paused.isPaused = true;
  h.state.reset();
  // Cleared after the reset, so that calls made by the teardown are not blamed on the callbacks
  // below.
  h.journal.clear();

  actions.onSelectLanguage(ResolvedLanguage::zhHans);
  actions.onTogglePause();
  actions.onTogglePlayMode();
  actions.onBuildSnowman();
  actions.onClearSnowmen();
  actions.onClearAllSnow();
  actions.onSummonSnowcat();
  actions.onSummonSanta();
  actions.onSelectWallpaper(WinterWallpaperPreset::midnightPine);
  actions.onRestoreWallpaper();
  actions.onSelectTheme(SnowTheme::auroraNight);
  actions.onToggleAccumulationAndIcicles(false);
  actions.onToggleChristmasTree(false);
  actions.onToggleHoldOptionForPlayMode(false);
  actions.onToggleSantaAutoSurprise(true);
  actions.onToggleFrostVignette(false);
  actions.onToggleCursorTrail(false);
  actions.onToggleSoundEffects(true);
  actions.onRequestAirGesturesToggle(true);
  actions.onConfirmAirGestures();
  actions.onCancelAirGestures();
  actions.onSetLaunchAtLogin(true);
  binding.set(paused);
  // get() must still return a record without a state to read from. The pause is not in it, so the
  // set() above was dropped and not kept in the binding.
  EXPECT_FALSE(binding.get().isPaused);
  EXPECT_THAT(h.journal, IsEmpty());

  // Quitting is the delegate's and still works.
  actions.onQuit();
  // The quit action calls the function passed to makePopoverActions, not the state, so it is the
  // one callback here that outlives the state's work.
  EXPECT_EQ(quits, 1);
}

TEST(AppStatePopover, BindingReadsAndWritesTheWholeRecord) {
  PopoverHarness h;
  const auto binding = h.state->settingsBinding();
  // update() reads the record, lets the function change it and writes it back as a whole. That
  // makes one settings change, however many fields the function touches.
  binding.update([](SnowSettings& s) { s.density = 0.9; });
  EXPECT_DOUBLE_EQ(h.state->settings().density, 0.9);
  EXPECT_DOUBLE_EQ(binding.get().density, 0.9);
  ASSERT_EQ(h.applied().size(), 1u);
  // The overlays receive the same full record that the state now holds, not just the changed
  // density.
  EXPECT_EQ(h.applied()[0], h.state->settings());
}

}  // namespace
}  // namespace mistvale
