/*
 * Drives one AppState over the rig's fakes and judges it mostly by the journal, a list of strings
 * that grows in the order the fakes are called. A typical test makes and starts the state, empties
 * the journal, does one thing and compares the entries that follow. Work for the main thread waits
 * in the fake executor until a test runs it, so a test can look at the state both before and after
 * a delivery. Window snapshots take two steps, a flush of the tracker and then a run of the
 * executor. The closing test needs no state: it checks how the path of the stored settings is
 * chosen.
 */
#include "core/app/app_state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "app_state/app_state_rig.h"
#include "core/app/popover_height.h"
#include "core/app/user_defaults_location.h"
#include "support/log_capture.h"

namespace mistvale {
namespace {

using ::testing::ElementsAre;

constexpr std::string_view kKey = testing::AppStateRig::kSettingsKey;
constexpr std::int32_t kOwnPID = testing::AppStateRig::kProcessID;
// Some tests compare a whole WindowTracker::Status with EXPECT_EQ, which adds no tolerance, so
// this stays the exact quotient and not a rounded decimal such as 0.1667.
constexpr double kQuickPollInterval = 1.0 / 6.0;
constexpr double kRelaxedPollInterval = 1.0;

// A window of another application as the window system lists it (y down), and as the tracker
// hands it on below a primary screen `primaryScreenHeight` points tall (y up).
WindowListEntry listedWindow() {
  // The layer is left at its default, which trackedWindow expects to come through as 0.
  WindowListEntry entry;
  entry.windowNumber = 7;
  entry.ownerPID = 100;
  entry.bounds = Rect{10, 20, 300, 200};
  return entry;
}
TrackedWindow trackedWindow(double primaryScreenHeight) {
  // The window's lower edge lies 20 + 200 = 220 points below the top of the screen, so with y
  // pointing up its origin is the screen height minus 220: 860 on a screen of 1080 points, 680 on
  // 900 and 548 on 768. x, width and height stay the same.
  return TrackedWindow{.windowNumber = 7,
                       .ownerPID = 100,
                       .layer = 0,
                       .frame = Rect{10, primaryScreenHeight - 220, 300, 200}};
}

// One application state over fakes, with the journal of everything they were asked to do.
struct Harness : testing::AppStateRig {
  using AppStateRig::AppStateRig;

  // Gives a state whose start-up is over: the first window snapshot has been delivered and its
  // journal entries are gone, so a test sees just the effects of its own actions. Whatever
  // start-up should read, such as stored settings, preferred languages or window entries, has to
  // be set before this call. The reference is good until the harness resets its state.
  AppState& makeStarted() {
    make();
    state->start();
    settle();
    journal.clear();
    return *state;
  }
  // Lets the window tracker finish what it was asked, then runs what reached the main thread.
  void settle() {
    // The flush has to come first. A snapshot finished by the tracker is queued on the executor,
    // so with the two lines swapped it would stay queued and turn up in a later run, upsetting the
    // counts and journals there.
    state->windowTracker().flush();
    executor.runPending();
  }
  [[nodiscard]] WindowTracker::Status tracker() { return state->windowTracker().status(); }
};

// Every other field keeps its default, so two calls with the same theme compare equal and can
// serve as both input and expected value.
SnowSettings withTheme(SnowTheme theme) {
  SnowSettings settings;
  settings.theme = theme;
  return settings;
}

TEST(AppState, CreatesTheServicesThenLoadsTheSettingsThenCreatesTheOverlayController) {
  Harness h(withTheme(SnowTheme::christmasGold));
  // Set before the state is made, because the first overlay power state comes from what the
  // monitor reads then and not from a later event.
  h.platform.powerEvents.lowPowerMode = true;
  h.platform.powerEvents.powerSource = PowerSourceKind::batteryPower;
  h.make();
  // The power monitor reads the power state (in either order) as it is made, before the
  // settings are loaded.
  ASSERT_EQ(h.journal.size(), 4u);
  EXPECT_THAT(
      std::vector(h.journal.begin(), h.journal.begin() + 2),
      ::testing::UnorderedElementsAre("power.isLowPowerModeEnabled", "power.providingPowerSource"));
  EXPECT_THAT(std::vector(h.journal.begin() + 2, h.journal.end()),
              ElementsAre("defaults.value com.mistvale.preferences.v1", "makeOverlayController"));
  EXPECT_EQ(h.state->windowTracker().excludedPID(), kOwnPID);
  // The tracker already has its interval but does not run, and its screen height stays 0 until the
  // overlays report one during start.
  EXPECT_EQ(h.tracker(),
            (WindowTracker::Status{
                .isRunning = false, .pollInterval = kQuickPollInterval, .primaryScreenHeight = 0}));
  EXPECT_EQ(h.platform.windowList.reads(), 0);
  EXPECT_EQ(h.platform.overlaySettings, withTheme(SnowTheme::christmasGold));
  SystemPowerState onBatteryInLowPowerMode;
  onBatteryInLowPowerMode.isLowPowerMode = true;
  onBatteryInLowPowerMode.isOnBattery = true;
  EXPECT_EQ(h.platform.overlayPowerState, onBatteryInLowPowerMode);
  EXPECT_EQ(h.platform.overlayLanguage, ResolvedLanguage::en);
  EXPECT_EQ(h.state->settings(), withTheme(SnowTheme::christmasGold));
  EXPECT_DOUBLE_EQ(h.state->popoverMaxHeight(), 612);
  EXPECT_EQ(h.state->activeFPS(), 60);
  EXPECT_FALSE(h.state->pauseReason().has_value());
}

TEST(AppState, StartInstallsTheCallbacksThenStartsMonitorsOverlaysAndTracker) {
  Harness h;
  h.platform.primaryScreenHeight = 1080;
  h.platform.windowList.setEntries({listedWindow()});
  h.make();
  h.journal.clear();
  h.state->start();
  EXPECT_THAT(h.journal, ElementsAre("power.start", "spaces.start", "overlay.start"));
  // The callbacks must be in place before the overlays start. A screen height reported while they
  // start would otherwise be lost, and the tracker would make its first poll with a height of 0,
  // placing the windows wrongly.
  EXPECT_TRUE(h.platform.overlayController->callbacksInstalledAtStart);
  EXPECT_TRUE(h.platform.spaces.onChange);
  // The tracker polls at once, at the height that the overlays reported.
  EXPECT_EQ(h.tracker(), (WindowTracker::Status{.isRunning = true,
                                                .pollInterval = kQuickPollInterval,
                                                .primaryScreenHeight = 1080}));
  EXPECT_GE(h.platform.windowList.reads(), 1);

  // Its first snapshot and the power monitor's reports reach the overlays.
  h.journal.clear();
  // One task is expected even if the tracker has polled more than once by now, since an unchanged
  // list of windows is delivered again only after a refresh.
  EXPECT_EQ(h.executor.runPending(), 1u);
  EXPECT_THAT(h.journal, ElementsAre("overlay.applyWindows"));
  EXPECT_EQ(h.platform.overlayController->latestWindows,
            std::vector<TrackedWindow>{trackedWindow(1080)});
  h.journal.clear();
  // Power events reach the overlays within the call itself, unlike window snapshots, so the
  // executor is not run here.
  h.platform.powerEvents.send(PowerEvent::screensDidSleep);
  EXPECT_THAT(h.journal, ElementsAre("overlay.applyPowerState"));
}

TEST(AppState, WindowTrackerPollsQuicklyOnlyWhileSnowAccumulates) {
  struct Case {
    const char* name;
    bool accumulationEnabled;
    double interval;
  };
  // Each row starts from its stored setting and then crosses to the opposite one, so both
  // directions are covered. The first row goes from 1/6 s to 1 s and stays at 1 s when the wind
  // changes; the second goes from 1 s to 1/6 s and stays there.
  constexpr Case kCases[] = {{"accumulating", true, kQuickPollInterval},
                             {"not accumulating", false, kRelaxedPollInterval}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SnowSettings stored;
    stored.accumulationEnabled = c.accumulationEnabled;
    Harness h(stored);
    h.make().start();
    EXPECT_DOUBLE_EQ(h.tracker().pollInterval, c.interval);

    // A change of the setting sets the other interval; one of anything else keeps it.
    const double other = c.accumulationEnabled ? kRelaxedPollInterval : kQuickPollInterval;
    SnowSettings toggled = stored;
    toggled.accumulationEnabled = !c.accumulationEnabled;
    h.state->setSettings(toggled);
    EXPECT_DOUBLE_EQ(h.tracker().pollInterval, other);
    toggled.wind = 0.9;
    h.state->setSettings(toggled);
    EXPECT_DOUBLE_EQ(h.tracker().pollInterval, other);
  }
}

TEST(AppState, NothingIsWrittenUntilTheFirstAssignment) {
  Harness h;
  h.make().start();
  EXPECT_TRUE(h.linesStartingWith("defaults.setValue").empty());
  // Loading with nothing stored must not write the defaults back. The overlays get the initial
  // settings when their controller is made, so no apply is recorded either.
  EXPECT_TRUE(h.defaults.values.empty());
  EXPECT_TRUE(h.platform.overlayController->applied.empty());
}

TEST(AppState, EveryAssignmentIsSavedAndPropagatedOnceEvenWhenEqual) {
  Harness h(withTheme(SnowTheme::auroraNight));
  AppState& state = h.makeStarted();
  int notifications = 0;
  // Connected after start-up, so that the count covers the three assignments alone.
  state.objectWillChange().connect([&] { ++notifications; });

  const SnowSettings same = state.settings();
  state.setSettings(same);
  state.setSettings(same);
  SnowSettings other = same;
  other.density = 0.2;
  state.setSettings(other);

  // Assignments are not compared with the current settings: two equal ones and a changed one give
  // three saves, three applies and three notifications. Code that assigns without need therefore
  // pays for a write each time.
  EXPECT_EQ(h.linesStartingWith("defaults.setValue").size(), 3u);
  EXPECT_EQ(h.platform.overlayController->applied, (std::vector<SnowSettings>{same, same, other}));
  EXPECT_DOUBLE_EQ(h.tracker().pollInterval, AppState::pollInterval(other));
  EXPECT_EQ(notifications, 3);
  EXPECT_EQ(h.storedSettings(), other);
  EXPECT_EQ(state.settings(), other);
}

TEST(AppState, OneChangeIsSavedBeforeItIsPropagated) {
  Harness h;
  AppState& state = h.makeStarted();
  // The menu is rebuilt last, when the tracker already has its new interval.
  state.onLanguageChanged = [&](ResolvedLanguage language) {
    // The callback adds its own journal entry, so its place among the calls to the fakes can be
    // checked. It reads the interval at the moment it runs: "1.000000" proves that the tracker had
    // already left the quick interval when the menu was rebuilt.
    h.journal.push_back("menu " + std::string(rawValue(language)) + ", polling every " +
                        std::to_string(h.tracker().pollInterval) + " s");
  };
  SnowSettings chineseWithoutPiles;
  chineseWithoutPiles.appLanguage = AppLanguage::zhHans;
  chineseWithoutPiles.accumulationEnabled = false;
  state.setSettings(chineseWithoutPiles);
  EXPECT_THAT(h.journal, ElementsAre("defaults.setValue com.mistvale.preferences.v1",
                                     "overlay.apply", "overlay.setResolvedLanguage zh-Hans",
                                     "menu zh-Hans, polling every 1.000000 s"));
}

TEST(AppState, TwoAssignmentsInARowGiveTwoSavesTheFirstWithTheOldSecondField) {
  Harness h;
  AppState& state = h.makeStarted();
  SnowSettings first = state.settings();
  first.accumulationEnabled = false;
  state.setSettings(first);
  // Settings are assigned as a whole record, so the second edit must start from a fresh copy.
  // Built from a copy taken before the first assignment, it would switch accumulation back on.
  SnowSettings second = state.settings();
  second.iciclesEnabled = false;
  state.setSettings(second);
  const auto& applied = h.platform.overlayController->applied;
  ASSERT_EQ(applied.size(), 2u);
  EXPECT_FALSE(applied[0].accumulationEnabled);
  EXPECT_TRUE(applied[0].iciclesEnabled);
  EXPECT_FALSE(applied[1].accumulationEnabled);
  EXPECT_FALSE(applied[1].iciclesEnabled);
  EXPECT_EQ(h.linesStartingWith("defaults.setValue").size(), 2u);
}

TEST(AppState, LanguageRelayRebuildsLabelsAndMenuOnlyOnARealChange) {
  struct Case {
    const char* name;
    std::vector<std::string> preferred;
    std::optional<std::string> bundleDefault;
    AppLanguage from, to;
    bool relabelled;
  };
  // What counts is the language that results, not the setting. Going from system to English on an
  // "en-GB" list resolves to English both times, so nothing is relabelled. In the row with the
  // installation default, "zh-Hans" outranks the preferred "en-GB", so going from pinned English
  // to system does change the language.
  const Case cases[] = {
      {"system already English, pinned English",
       {"en-GB"},
       std::nullopt,
       AppLanguage::system,
       AppLanguage::en,
       false},
      {"system already Chinese, pinned Chinese",
       {"zh-CN"},
       std::nullopt,
       AppLanguage::system,
       AppLanguage::zhHans,
       false},
      {"system English, pinned Chinese",
       {"en-GB"},
       std::nullopt,
       AppLanguage::system,
       AppLanguage::zhHans,
       true},
      {"pinned Chinese back to an English system",
       {"en-GB"},
       std::nullopt,
       AppLanguage::zhHans,
       AppLanguage::system,
       true},
      {"installation default decides for system",
       {"en-GB"},
       "zh-Hans",
       AppLanguage::en,
       AppLanguage::system,
       true},
      {"no change of language at all",
       {"zh-CN"},
       std::nullopt,
       AppLanguage::zhHans,
       AppLanguage::zhHans,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SnowSettings stored;
    stored.appLanguage = c.from;
    Harness h(stored, c.bundleDefault);
    // The state resolves its first language while it is being made, so the preferred list has to
    // be in place before makeStarted. Set later, it would make the following assignment look like
    // a change of language.
    h.preferred.languages = c.preferred;
    AppState& state = h.makeStarted();
    const ResolvedLanguage before = state.lastReportedLanguage();
    std::vector<ResolvedLanguage> menus;
    state.onLanguageChanged = [&](ResolvedLanguage language) { menus.push_back(language); };

    SnowSettings changed = stored;
    changed.appLanguage = c.to;
    state.setSettings(changed);

    // The setting is saved in each row, even where the resulting language stays the same and
    // neither the overlays nor the menu hear of it.
    EXPECT_EQ(h.linesStartingWith("defaults.setValue").size(), 1u);
    EXPECT_EQ(h.storedSettings().appLanguage, c.to);
    EXPECT_EQ(h.linesStartingWith("overlay.setResolvedLanguage").size(), c.relabelled ? 1u : 0u);
    EXPECT_EQ(menus.size(), c.relabelled ? 1u : 0u);
    EXPECT_EQ(state.lastReportedLanguage() != before, c.relabelled);
    if (c.relabelled) {
      EXPECT_EQ(menus.front(), state.lastReportedLanguage());
    }
  }
}

TEST(AppState, ChangedSystemLanguageTakesEffectAtTheNextChangeOfAnyKind) {
  Harness h;
  AppState& state = h.makeStarted();
  std::vector<ResolvedLanguage> menus;
  state.onLanguageChanged = [&](ResolvedLanguage language) { menus.push_back(language); };
  // Nothing tells the state about this change. The preferred list is read again during the next
  // assignment, here one that alters just the wind, and "zh-TW" at its head then resolves to
  // zhHans. Assigning again resolves to the same language, so the menu is not rebuilt twice.
  h.preferred.languages = {"zh-TW", "en-US"};
  EXPECT_TRUE(menus.empty());
  SnowSettings windier = state.settings();
  windier.wind = 0.8;
  state.setSettings(windier);
  EXPECT_THAT(menus, ElementsAre(ResolvedLanguage::zhHans));
  state.setSettings(windier);
  EXPECT_THAT(menus, ElementsAre(ResolvedLanguage::zhHans));
}

TEST(AppState, LanguageChangeWithoutAMenuCallbackStillRelabelsTheOverlays) {
  Harness h;
  AppState& state = h.makeStarted();
  SnowSettings chinese;
  chinese.appLanguage = AppLanguage::zhHans;
  // No menu callback is set here, so the change of language has to get past an empty callback and
  // still reach the overlays.
  state.setSettings(chinese);
  EXPECT_THAT(h.linesStartingWith("overlay.setResolvedLanguage"),
              ElementsAre("overlay.setResolvedLanguage zh-Hans"));
}

TEST(AppState, LoadingFallsBackToDefaultsAndLeavesTheStoredValueUntilTheNextChange) {
  struct Case {
    const char* name;
    std::optional<nlohmann::json> stored;
  };
  // One bad field rejects the whole record. In the row with the unknown theme the density of 0.1
  // is valid, yet the settings must equal the defaults in full and not a mixture of stored and
  // default fields.
  const Case cases[] = {
      {"nothing stored", std::nullopt},
      {"unknown theme", nlohmann::json{{"theme", "tropicalRain"}, {"density", 0.1}}},
      {"unknown language", nlohmann::json{{"appLanguage", "fr"}}},
      {"not an object", nlohmann::json("text")},
      {"wrong type", nlohmann::json{{"density", "thick"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    // Put in place before the state is made, because that is when the settings are loaded.
    if (c.stored) h.defaults.values[std::string(kKey)] = *c.stored;
    AppState& state = h.makeStarted();
    EXPECT_EQ(state.settings(), SnowSettings{});
    EXPECT_EQ(h.platform.overlaySettings, SnowSettings{});
    if (c.stored) {
      EXPECT_EQ(h.defaults.values.at(std::string(kKey)), *c.stored);
    }

    state.setSettings(withTheme(SnowTheme::sakuraFrost));
    EXPECT_EQ(h.storedSettings(), withTheme(SnowTheme::sakuraFrost));
  }
}

TEST(AppState, RecordThatDoesNotDecodeIsKeptAsideBeforeTheFirstSaveReplacesIt) {
  Harness h;
  const nlohmann::json stored{{"density", "high"}, {"lightBrightness", 0.3}};
  h.defaults.values[std::string(kKey)] = stored;
  // Capturing starts before the state is made, since the complaint about the record is logged
  // during loading.
  testing::LogCapture log;
  AppState& state = h.makeStarted();
  EXPECT_EQ(state.settings(), SnowSettings{});
  EXPECT_NE(log.text().find("density: expected a number"), std::string::npos) << log.text();

  // While no copy can be made, nothing replaces the stored record.
  h.defaults.failWrites = true;
  state.setSettings(withTheme(SnowTheme::sakuraFrost));
  EXPECT_THAT(h.linesStartingWith("defaults."),
              ElementsAre(::testing::StartsWith("defaults.keepCopyAside")));
  EXPECT_EQ(h.defaults.values.at(std::string(kKey)), stored);

  h.journal.clear();
  h.defaults.failWrites = false;
  // The first assignment tries the copy again and, once it is made, saves. The second has nothing
  // left to protect and just saves, which gives three storage entries for two assignments.
  state.setSettings(withTheme(SnowTheme::auroraNight));
  state.setSettings(withTheme(SnowTheme::christmasGold));
  EXPECT_THAT(h.linesStartingWith("defaults."),
              ElementsAre(::testing::StartsWith("defaults.keepCopyAside"),
                          "defaults.setValue com.mistvale.preferences.v1",
                          "defaults.setValue com.mistvale.preferences.v1"));
  EXPECT_EQ(h.storedSettings(), withTheme(SnowTheme::christmasGold));
}

TEST(AppState, FailedSaveIsLoggedOnceAndPropagationGoesOn) {
  Harness h;
  AppState& state = h.makeStarted();
  h.defaults.failWrites = true;
  // Created after start-up, so the count holds only messages from the saves below.
  testing::LogCapture log;
  // Two failures in a row give one message, but both settings still reach the overlays and the
  // second becomes the current one. A full disk thus neither floods the log nor blocks the user's
  // choice.
  state.setSettings(withTheme(SnowTheme::auroraNight));
  state.setSettings(withTheme(SnowTheme::christmasGold));
  EXPECT_EQ(log.count(), 1u);
  EXPECT_NE(log.text().find("write refused"), std::string::npos) << log.text();
  EXPECT_EQ(h.platform.overlayController->applied.size(), 2u);
  EXPECT_EQ(state.settings(), withTheme(SnowTheme::christmasGold));

  // A later success re-arms the message for the next failure.
  h.defaults.failWrites = false;
  state.setSettings(withTheme(SnowTheme::firstSnow));
  h.defaults.failWrites = true;
  state.setSettings(withTheme(SnowTheme::auroraNight));
  EXPECT_EQ(log.count(), 2u);
}

TEST(AppState, FailedSaveShowsInThePopoverUntilASaveSucceeds) {
  Harness h;
  AppState& state = h.makeStarted();
  int changes = 0;
  state.objectWillChange().connect([&] { ++changes; });
  testing::LogCapture log;
  h.defaults.failWrites = true;
  state.setSettings(withTheme(SnowTheme::auroraNight));
  // The storage's report reaches the state through the main executor.
  EXPECT_FALSE(state.popoverViewState().settingsSaveFailed);
  // The flag changes only when the queued report runs. Until then the popover still shows the
  // earlier result, so code that reads the flag straight after an assignment sees a stale value.
  h.executor.runPending();
  EXPECT_TRUE(state.popoverViewState().settingsSaveFailed);
  EXPECT_TRUE(state.settingsSaveFailed());
  // A second failure changes nothing more.
  const int changesAfterFailure = changes;
  state.setSettings(withTheme(SnowTheme::christmasGold));
  h.executor.runPending();
  EXPECT_TRUE(state.popoverViewState().settingsSaveFailed);
  EXPECT_EQ(changes, changesAfterFailure + 1);  // the assignment's own notification

  h.defaults.failWrites = false;
  // Success travels the same way as failure, so the executor has to run before the flag is
  // cleared.
  state.setSettings(withTheme(SnowTheme::firstSnow));
  h.executor.runPending();
  EXPECT_FALSE(state.popoverViewState().settingsSaveFailed);
  EXPECT_EQ(h.storedSettings(), withTheme(SnowTheme::firstSnow));
}

TEST(AppState, ShutdownStopsPollingBeforeTheOverlaysAndRunsOnce) {
  Harness h;
  AppState& state = h.makeStarted();
  // The tracker belongs to the state and is not a fake, so it writes nothing to the journal by
  // itself. This hook makes its stop visible, which lets the test check that polling ends before
  // the overlays shut down.
  h.platform.watchTrackerStop(state.windowTracker());
  state.shutdown();
  // Air gestures are switched off (their display with them) before the polling stops.
  EXPECT_THAT(h.journal, ElementsAre("spaces.stop", "overlay.setGestureHandDetected false",
                                     "overlay.setGestureHUDActive false", "tracker.stop",
                                     "power.stop", "overlay.shutdown"));
  EXPECT_TRUE(state.isShutDown());
  h.journal.clear();
  state.shutdown();
  EXPECT_TRUE(h.journal.empty());
  EXPECT_TRUE(state.isShutDown());
}

TEST(AppState, ShutdownBeforeStartStopsWhatExists) {
  Harness h;
  h.make();
  h.journal.clear();
  // The overlay controller exists from the moment the state is made, so its gestures are still
  // switched off and it is still shut down, although nothing was started.
  h.state->shutdown();
  // The monitor and the tracker never started: neither the power service nor the window list
  // was touched.
  EXPECT_THAT(h.journal, ElementsAre("overlay.setGestureHandDetected false",
                                     "overlay.setGestureHUDActive false", "overlay.shutdown"));
  EXPECT_FALSE(h.tracker().isRunning);
  EXPECT_EQ(h.platform.windowList.reads(), 0);
  EXPECT_TRUE(h.linesStartingWith("defaults.setValue").empty());
}

TEST(AppState, PowerChangeAndWindowSnapshotReapplyTheRenderState) {
  Harness h;
  h.platform.windowList.setEntries({listedWindow()});
  h.make().start();
  // Just a flush, not settle: the first snapshot is now queued on the executor but not delivered.
  // That way the power event can be checked alone, and the snapshot afterwards as exactly one
  // task.
  h.state->windowTracker().flush();
  h.journal.clear();
  h.platform.powerEvents.send(PowerEvent::willSleep);
  EXPECT_THAT(h.journal, ElementsAre("overlay.applyPowerState"));
  SystemPowerState asleep;
  asleep.isSystemAsleep = true;
  EXPECT_EQ(h.platform.overlayController->powerState, asleep);

  // The snapshot that the tracker polled at its start.
  h.journal.clear();
  EXPECT_EQ(h.executor.runPending(), 1u);
  EXPECT_THAT(h.journal, ElementsAre("overlay.applyWindows"));
  // 900 is the height that the fake platform reports when a test sets none, which puts the window
  // at y = 900 - 220 = 680.
  EXPECT_EQ(h.platform.overlayController->latestWindows,
            std::vector<TrackedWindow>{trackedWindow(900)});
}

TEST(AppState, PrimaryScreenHeightReachesTheWindowTracker) {
  Harness h;
  h.platform.windowList.setEntries({listedWindow()});
  h.makeStarted();
  // The test calls the callback just as the controller would. The new height goes to the tracker
  // alone, and the overlays are not called back, hence the empty journal.
  h.platform.overlayController->onPrimaryScreenHeightChanged(768);
  EXPECT_TRUE(h.journal.empty());
  EXPECT_DOUBLE_EQ(h.tracker().primaryScreenHeight, 768);
  // The next poll hands the windows on at the new height.
  h.state->windowTracker().refresh();
  h.settle();
  EXPECT_EQ(h.platform.overlayController->latestWindows,
            std::vector<TrackedWindow>{trackedWindow(768)});
}

TEST(AppState, SpaceChangeActsOnALaterTurnThenPollsAtOnce) {
  Harness h;
  h.platform.windowList.setEntries({listedWindow()});
  h.makeStarted();
  h.platform.spaces.onChange();
  EXPECT_TRUE(h.journal.empty());
  // The switch runs as one task; its immediate poll delivers the unchanged snapshot again,
  // which only a refresh does.
  std::size_t ran = h.executor.runPending();
  h.state->windowTracker().flush();
  // The flush between the two runs makes sure that the snapshot has been queued. Only the sum is
  // checked, so it does not matter which run the snapshot falls into: one task for the switch and
  // one for the snapshot make 2.
  ran += h.executor.runPending();
  EXPECT_EQ(ran, 2u);
  EXPECT_THAT(h.journal, ElementsAre("overlay.handleActiveSpaceChange", "overlay.applyWindows"));
}

TEST(AppState, WorkPostedBeforeTheStateIsGoneDoesNothing) {
  Harness h;
  h.makeStarted();
  h.platform.spaces.onChange();
  // The state is destroyed while its task is still queued. The task does run, as the count of 1
  // shows, but it must notice that its state is gone and touch nothing.
  h.state.reset();
  // Cleared after the reset, so that entries made by the destruction itself do not count against
  // the task.
  h.journal.clear();
  EXPECT_EQ(h.executor.runPending(), 1u);
  EXPECT_TRUE(h.journal.empty());
}

TEST(AppState, PolicySummaryUpdatesReasonAndFrameRateIndependently) {
  Harness h;
  AppState& state = h.makeStarted();
  int notifications = 0;
  state.objectWillChange().connect([&] { ++notifications; });
  auto& report = h.platform.overlayController->onPolicySummaryChanged;

  // The state begins with no pause reason and 60 frames per second, so this report changes the
  // frame rate alone and gives one notification.
  report(std::nullopt, 30);
  EXPECT_FALSE(state.pauseReason().has_value());
  EXPECT_EQ(state.activeFPS(), 30);
  EXPECT_EQ(notifications, 1);

  report(RenderPauseReason::fullscreenApp, 30);
  EXPECT_EQ(state.pauseReason(), RenderPauseReason::fullscreenApp);
  EXPECT_EQ(notifications, 2);

  report(RenderPauseReason::fullscreenApp, 30);
  EXPECT_EQ(notifications, 2);

  // Both values change here, and each notifies for itself: the count goes from 2 to 4. A listener
  // can therefore be called twice for one report.
  report(std::nullopt, 60);
  EXPECT_FALSE(state.pauseReason().has_value());
  EXPECT_EQ(state.activeFPS(), 60);
  EXPECT_EQ(notifications, 4);
}

TEST(AppState, PlayModeReportIsPublishedOnlyWhenItChanges) {
  Harness h;
  AppState& state = h.makeStarted();
  int notifications = 0;
  state.objectWillChange().connect([&] { ++notifications; });
  h.platform.overlayController->onPlayModeChanged(true);
  // Unlike an assignment of settings, a repeated report with the same value is dropped without a
  // notification.
  h.platform.overlayController->onPlayModeChanged(true);
  EXPECT_TRUE(state.isPlayModeActive());
  EXPECT_EQ(notifications, 1);
}

TEST(AppState, OpeningThePopoverCapsItsHeightAndEndsPlayMode) {
  struct Case {
    double visibleHeight, cap;
  };
  // The cap is the visible height less 96, kept between 440 and 660. 900 gives 804 and is cut to
  // 660, 700 gives 604, 536 lands exactly on the lower limit, and 400 gives 304 and is raised to
  // 440. Even a height of 0 yields a usable popover.
  constexpr Case kCases[] = {{900, 660}, {700, 604}, {536, 440}, {400, 440}, {0, 440}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.visibleHeight);
    Harness h;
    AppState& state = h.makeStarted();
    state.preparePopoverOpening(c.visibleHeight);
    EXPECT_DOUBLE_EQ(state.popoverMaxHeight(), c.cap);
    // Play mode was never switched on here, yet the overlays are asked to end it: opening the
    // popover asks each time and leaves it to them to decide whether there is anything to end.
    EXPECT_THAT(h.journal, ElementsAre("overlay.endPlayModeForPopover"));
  }
  // With no known screen height the upper limit applies.
  EXPECT_DOUBLE_EQ(defaultMaxPopoverHeight(std::nullopt), 660);
  EXPECT_DOUBLE_EQ(defaultMaxPopoverHeight(600), 504);
}

TEST(UserDefaultsLocation, FollowsTheXdgConfigurationFolder) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> environment;
    std::optional<std::filesystem::path> expected;
  };
  // An absolute XDG_CONFIG_HOME wins, and otherwise ".config" below HOME is used. A relative path
  // is passed over in both variables, so the settings never depend on the working directory. If
  // HOME is relative too, there is no path at all and the caller has to cope with that.
  const Case cases[] = {
      {"XDG_CONFIG_HOME",
       {{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/u"}},
       "/cfg/mistvale/user-defaults.json"},
      {"HOME fallback", {{"HOME", "/home/u"}}, "/home/u/.config/mistvale/user-defaults.json"},
      {"empty XDG_CONFIG_HOME",
       {{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}},
       "/home/u/.config/mistvale/user-defaults.json"},
      {"relative XDG_CONFIG_HOME is ignored",
       {{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/home/u"}},
       "/home/u/.config/mistvale/user-defaults.json"},
      {"nothing usable", {{"HOME", "relative"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Stands in for the process environment, so the cases neither read nor change the real one. A
    // variable that is not listed comes back as nullopt, which differs from one that is set.
    const auto lookup = [&](const char* name) -> std::optional<std::string> {
      const auto found = c.environment.find(name);
      if (found == c.environment.end()) return std::nullopt;
      return found->second;
    };
    EXPECT_EQ(userDefaultsPath(lookup), c.expected);
  }
}

}  // namespace
}  // namespace mistvale
