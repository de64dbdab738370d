#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/overlay/render_state_pass.h"
#include "overlay_fakes.h"

namespace mistvale {
namespace {

using testing::FakeDockSource;
using testing::FakeRunningApplications;
using testing::ScenePlanLog;

constexpr std::int32_t kOwnPID = 10;
constexpr std::int32_t kSiblingPID = 11;
constexpr std::int32_t kDockPID = 50;
constexpr std::int32_t kAppPID = 200;

// A 1440 × 900 primary screen with a 25-point menu bar and a 70-point Dock at the bottom.
const ScreenDescriptor kLaptop(1, Rect{0, 0, 1440, 900}, Rect{0, 70, 1440, 805}, 2, true,
                               std::nullopt, std::nullopt);
// A 1920 × 1080 screen to its right, with a menu bar and no Dock.
const ScreenDescriptor kExternal(2, Rect{1440, 0, 1920, 1080}, Rect{1440, 0, 1920, 1055}, 1, false,
                                 std::nullopt, std::nullopt);

const TrackedWindow kDockWindow{.windowNumber = 900,
                                .ownerPID = kDockPID,
                                .layer = TrackedWindow::kDockLayer,
                                .frame = Rect{400, 4, 640, 62}};
const TrackedWindow kEditor{
    .windowNumber = 101, .ownerPID = kAppPID, .layer = 0, .frame = Rect{100, 300, 600, 400}};
const TrackedWindow kBrowser{
    .windowNumber = 301, .ownerPID = kAppPID, .layer = 0, .frame = Rect{1600, 200, 800, 500}};

TrackedWindow fullscreenOnExternal(std::int32_t pid) {
  return TrackedWindow{
      .windowNumber = 400, .ownerPID = pid, .layer = 0, .frame = Rect{1440, 0, 1920, 1055}};
}

// Two screens with the last plan of each and what the plans gave each scene, and the desktop
// state a pass reads.
struct Desktop {
  Desktop() {
    apps.ownPID = kOwnPID;
    apps.running = {{"com.mistvale.app", {kSiblingPID}}};
    dock.pid = kDockPID;
  }

  RenderStateOutcome apply() {
    const RenderStateInputs inputs{.settings = settings,
                                   .power = power,
                                   .windows = windows,
                                   .isSoftwareRasterizer = softwareRasterizer,
                                   .isStickyPlayMode = stickyPlayMode,
                                   .isOptionKeyHeld = optionKeyHeld,
                                   .isGestureHUDEnabled = gestureHUDEnabled};
    const std::vector<ScreenDescriptor> screens{kLaptop, kExternal};
    const RenderStatePlan plan = pass.plan(inputs, screens);
    EXPECT_EQ(plan.screens.size(), 2u);
    laptop = plan.screens.at(0);
    external = plan.screens.at(1);
    laptopScene.record(plan.screens.at(0));
    externalScene.record(plan.screens.at(1));
    summaries.emplace_back(plan.outcome.pauseReason, plan.outcome.framesPerSecond);
    return plan.outcome;
  }

  FakeDockSource dock;
  FakeRunningApplications apps;
  ManualClock clock{100};
  RenderStatePass pass{dock, apps, clock};
  ScreenRenderPlan laptop;
  ScreenRenderPlan external;
  ScenePlanLog laptopScene;
  ScenePlanLog externalScene;

  SnowSettings settings;
  SystemPowerState power;
  std::vector<TrackedWindow> windows{kEditor, kBrowser, kDockWindow};
  bool softwareRasterizer = false;
  bool stickyPlayMode = false;
  bool optionKeyHeld = false;
  bool gestureHUDEnabled = false;
  std::vector<std::pair<std::optional<RenderPauseReason>, int>> summaries;
};

struct PolicyCase {
  const char* name;
  bool isPaused;
  bool lowPowerThrottle;
  SystemPowerState power;
  bool softwareRasterizer;
  // Both screens alike.
  bool paused;
  int screenFPS;
  std::optional<RenderPauseReason> reason;
  int summaryFPS;
};
const PolicyCase kPolicyCases[] = {
    {"running", false, true, {}, false, false, 60, std::nullopt, 60},
    {"running on a software rasterizer", false, true, {}, true, false, 20, std::nullopt, 20},
    {"on battery", false, true, {.isOnBattery = true}, false, false, 30, std::nullopt, 30},
    {"on battery, software rasterizer",
     false,
     true,
     {.isOnBattery = true},
     true,
     false,
     15,
     std::nullopt,
     15},
    {"power saving", false, true, {.isLowPowerMode = true}, false, false, 30, std::nullopt, 30},
    {"on battery without throttle",
     false,
     false,
     {.isOnBattery = true},
     false,
     false,
     60,
     std::nullopt,
     60},
    {"paused by the user", true, true, {}, false, true, 60, RenderPauseReason::userPaused, 60},
    {"paused by the user, software rasterizer",
     true,
     true,
     {},
     true,
     true,
     20,
     RenderPauseReason::userPaused,
     20},
    {"system asleep",
     false,
     true,
     {.isSystemAsleep = true},
     false,
     true,
     30,
     RenderPauseReason::systemSleep,
     60},
    {"display asleep",
     false,
     true,
     {.isDisplayAsleep = true},
     false,
     true,
     30,
     RenderPauseReason::displaySleep,
     60},
};

TEST(RenderStatePass, TurnsTheSettingsAndPowerIntoEachScreensRateAndTheSummary) {
  for (const PolicyCase& c : kPolicyCases) {
    SCOPED_TRACE(c.name);
    Desktop d;
    d.settings.isPaused = c.isPaused;
    d.settings.lowPowerThrottle = c.lowPowerThrottle;
    d.power = c.power;
    d.softwareRasterizer = c.softwareRasterizer;
    const RenderStateOutcome outcome = d.apply();

    for (const ScreenRenderPlan* screen : {&d.laptop, &d.external}) {
      EXPECT_EQ(screen->isPaused, c.paused);
      EXPECT_EQ(screen->framesPerSecond, c.screenFPS);
    }
    EXPECT_EQ(outcome.pauseReason, c.reason);
    EXPECT_EQ(outcome.framesPerSecond, c.summaryFPS);
    ASSERT_EQ(d.summaries.size(), 1u);
    EXPECT_EQ(d.summaries[0].first, c.reason);
    EXPECT_EQ(d.summaries[0].second, c.summaryFPS);
  }
}

TEST(RenderStatePass, AFullscreenWindowPausesAndHidesOnlyItsScreen) {
  Desktop d;
  d.gestureHUDEnabled = true;
  d.windows.insert(d.windows.begin(), fullscreenOnExternal(kAppPID));
  const RenderStateOutcome outcome = d.apply();

  EXPECT_TRUE(d.external.isPaused);
  EXPECT_EQ(d.external.framesPerSecond, 30);
  EXPECT_FALSE(d.laptop.isPaused);
  EXPECT_EQ(outcome.pauseReason, std::nullopt);
  EXPECT_EQ(outcome.framesPerSecond, 60);
  EXPECT_EQ(d.pass.lastPausedDisplaySet(), std::set<std::uint32_t>{2});
  // The paused set changed, so the badge and the pill move to the running screen.
  EXPECT_EQ(outcome.interaction, InteractionRefresh::refresh);
  EXPECT_TRUE(outcome.refreshGestureHUD);

  // The same desktop again changes nothing that play mode depends on.
  const RenderStateOutcome again = d.apply();
  EXPECT_EQ(again.interaction, InteractionRefresh::none);
  EXPECT_FALSE(again.refreshGestureHUD);
}

TEST(RenderStatePass, FullscreenWindowsOnEveryScreenReportTheFullscreenReasonAtTheNormalRate) {
  Desktop d;
  d.windows.insert(d.windows.begin(), fullscreenOnExternal(kAppPID));
  d.windows.insert(
      d.windows.begin(),
      TrackedWindow{
          .windowNumber = 401, .ownerPID = kAppPID, .layer = 0, .frame = Rect{0, 0, 1440, 875}});
  const RenderStateOutcome outcome = d.apply();
  EXPECT_TRUE(d.laptop.isPaused);
  EXPECT_TRUE(d.external.isPaused);
  EXPECT_EQ(outcome.pauseReason, RenderPauseReason::fullscreenApp);
  EXPECT_EQ(outcome.framesPerSecond, 60);
  EXPECT_EQ(d.pass.lastPausedDisplaySet(), (std::set<std::uint32_t>{1, 2}));
}

struct FullscreenCase {
  const char* name;
  std::int32_t owner;
  bool pauseInFullscreen;
  bool externalPaused;
  // The external screen's overlay stays above the fullscreen window.
  bool externalAbove;
};
const FullscreenCase kFullscreenCases[] = {
    {"another application", kAppPID, true, true, false},
    {"another application, not pausing for it", kAppPID, false, false, true},
    {"a sibling build", kSiblingPID, true, false, false},
    {"this process", kOwnPID, true, false, false},
    {"the Dock", kDockPID, true, false, false},
};

TEST(RenderStatePass, FullscreenWindowsOfThisApplicationItsSiblingsAndTheDockDoNotCount) {
  for (const FullscreenCase& c : kFullscreenCases) {
    SCOPED_TRACE(c.name);
    Desktop d;
    d.settings.pauseInFullscreen = c.pauseInFullscreen;
    d.windows.insert(d.windows.begin(), fullscreenOnExternal(c.owner));
    d.apply();
    EXPECT_EQ(d.external.isPaused, c.externalPaused);
    EXPECT_EQ(d.external.staysAboveFullscreen, c.externalAbove);
    // The laptop has no fullscreen window.
    EXPECT_FALSE(d.laptop.staysAboveFullscreen);
  }
}

TEST(RenderStatePass, AnOverlayStaysAboveAFullscreenWindowOnlyWhileItIsThere) {
  Desktop d;
  d.settings.pauseInFullscreen = false;
  d.windows.insert(d.windows.begin(), fullscreenOnExternal(kAppPID));
  d.apply();
  ASSERT_TRUE(d.external.staysAboveFullscreen);
  EXPECT_FALSE(d.external.isPaused);
  // Every pass while it is there plans it above again (and so raises it again): the windows'
  // stacking changed.
  d.apply();
  EXPECT_TRUE(d.external.staysAboveFullscreen);
  EXPECT_FALSE(d.external.isPaused);

  // The setting back on: the screen pauses, and its overlay is a managed window again.
  d.settings.pauseInFullscreen = true;
  d.apply();
  EXPECT_TRUE(d.external.isPaused);
  EXPECT_FALSE(d.external.staysAboveFullscreen);
  // Off again, and the fullscreen window gone.
  d.settings.pauseInFullscreen = false;
  d.apply();
  EXPECT_TRUE(d.external.staysAboveFullscreen);
  d.windows.erase(d.windows.begin());
  d.apply();
  EXPECT_FALSE(d.external.staysAboveFullscreen);
  EXPECT_FALSE(d.external.isPaused);
}

// What a plan asks of a screen's window and view, which the overlay compares with what they are.
struct PlannedView {
  int framesPerSecond;
  bool paused;
  bool aboveFullscreen;
  friend bool operator==(const PlannedView&, const PlannedView&) = default;
};
PlannedView plannedView(const ScreenRenderPlan& plan) {
  return {plan.framesPerSecond, plan.isPaused, plan.staysAboveFullscreen};
}

TEST(RenderStatePass, ASecondEqualPassPlansTheSameWindowAndView) {
  Desktop d;
  d.settings.pauseInFullscreen = false;
  d.power.isOnBattery = true;
  d.apply();
  EXPECT_EQ(plannedView(d.laptop), (PlannedView{30, false, false}));
  const PlannedView laptop = plannedView(d.laptop);
  const PlannedView external = plannedView(d.external);
  d.apply();
  EXPECT_EQ(plannedView(d.laptop), laptop);
  EXPECT_EQ(plannedView(d.external), external);

  d.settings.isPaused = true;
  d.apply();
  // Frame rate back to normal, paused (and so off the screen).
  EXPECT_EQ(plannedView(d.laptop), (PlannedView{60, true, false}));
  d.settings.isPaused = false;
  d.apply();
  // Reduced rate, running (and so on the screen).
  EXPECT_EQ(plannedView(d.laptop), laptop);
}

TEST(RenderStatePass, RunningScreensGetTheirDockAndWindowLedgesInLocalPoints) {
  Desktop d;
  d.apply();

  // The ledge names the Dock's window.
  const DockLedge dock(1, DockPlacement::bottom, 400, 1040, 834, Rect{400, 834, 640, 62},
                       kDockWindow.windowNumber);
  EXPECT_EQ(d.laptopScene.dock, dock);
  EXPECT_EQ(d.externalScene.dock, std::nullopt);
  EXPECT_EQ(d.laptopScene.dockUpdates, 1);
  EXPECT_EQ(d.externalScene.dockUpdates, 1);

  const std::vector<LedgeGeometry> laptopTops{
      {LedgeID::window(101), 100, 700, 200, {{100, 700}}},
      {LedgeID::dock(1), 400, 1040, 834, {{400, 1040}}},
  };
  EXPECT_EQ(d.laptopScene.tops, laptopTops);
  EXPECT_EQ(d.laptopScene.rects, (std::vector<Rect>{Rect{100, 200, 600, 400}}));
  EXPECT_EQ(d.laptopScene.bottoms,
            (std::vector<WindowBottomLedge>{WindowBottomLedge{101, 100, 700, 600, {{100, 700}}}}));

  const std::vector<LedgeGeometry> externalTops{
      {LedgeID::window(301), 160, 960, 380, {{160, 960}}}};
  EXPECT_EQ(d.externalScene.tops, externalTops);
  EXPECT_EQ(d.externalScene.rects, (std::vector<Rect>{Rect{160, 380, 800, 500}}));
  EXPECT_EQ(d.externalScene.bottoms,
            (std::vector<WindowBottomLedge>{WindowBottomLedge{301, 160, 960, 880, {{160, 960}}}}));
}

TEST(RenderStatePass, IciclesOffGivesNoBottomLedges) {
  Desktop d;
  d.settings.iciclesEnabled = false;
  d.apply();
  EXPECT_EQ(d.laptopScene.tops.size(), 2u);
  EXPECT_TRUE(d.laptopScene.bottoms.empty());
}

TEST(RenderStatePass, PausingWithAccumulationOnLeavesEveryScenesLedgesAlone) {
  Desktop d;
  d.apply();
  d.settings.isPaused = true;
  d.windows = {kDockWindow};
  const RenderStateOutcome outcome = d.apply();

  EXPECT_EQ(outcome.pauseReason, RenderPauseReason::userPaused);
  EXPECT_EQ(outcome.framesPerSecond, 60);
  EXPECT_TRUE(d.laptop.isPaused);
  EXPECT_TRUE(d.external.isPaused);
  EXPECT_EQ(d.laptopScene.ledgeUpdates, 1);
  EXPECT_EQ(d.externalScene.ledgeUpdates, 1);
  EXPECT_EQ(d.laptopScene.tops.size(), 2u);
  // The Dock's ledge still reaches the paused screens.
  EXPECT_EQ(d.laptopScene.dockUpdates, 2);
  EXPECT_EQ(d.externalScene.dockUpdates, 2);
}

TEST(RenderStatePass, AccumulationOffClearsTheLedgesOfEveryScreenPausedOrNot) {
  Desktop d;
  d.apply();
  d.settings.accumulationEnabled = false;
  d.windows.insert(d.windows.begin(), fullscreenOnExternal(kAppPID));
  d.apply();

  ASSERT_TRUE(d.external.isPaused);
  for (const ScenePlanLog* scene : {&d.laptopScene, &d.externalScene}) {
    EXPECT_EQ(scene->ledgeUpdates, 2);
    EXPECT_TRUE(scene->tops.empty());
    EXPECT_TRUE(scene->bottoms.empty());
    EXPECT_TRUE(scene->rects.empty());
  }
  // The Dock's ledge is still given; the scene decides what to do with it.
  EXPECT_TRUE(d.laptopScene.dock.has_value());
}

// The laptop's visible frame still leaves the Dock's room, but with no Dock window there is
// nothing for snow to rest on: no ledge, and none among the scene's ledges, until the window
// is back.
TEST(RenderStatePass, WithoutTheDocksWindowNoScreenHasALedge) {
  Desktop d;
  d.windows = {kEditor};
  d.apply();
  EXPECT_EQ(d.laptopScene.dock, std::nullopt);
  EXPECT_EQ(d.externalScene.dock, std::nullopt);
  const auto dockLedges = [&] {
    return std::count_if(
        d.laptopScene.tops.begin(), d.laptopScene.tops.end(),
        [](const LedgeGeometry& ledge) { return ledge.id == LedgeID::dock(kLaptop.displayID); });
  };
  EXPECT_EQ(dockLedges(), 0);

  d.windows.push_back(kDockWindow);
  d.apply();
  ASSERT_TRUE(d.laptopScene.dock.has_value());
  EXPECT_EQ(d.laptopScene.dock->minX, 400);
  EXPECT_EQ(dockLedges(), 1);
  EXPECT_EQ(d.externalScene.dock, std::nullopt);
}

TEST(RenderStatePass, ReadsTheDockAtMostEveryFiveSecondsUnlessInvalidated) {
  Desktop d;
  d.apply();
  EXPECT_EQ(d.dock.processReads, 1);
  d.clock.advance(4.9);
  d.apply();
  EXPECT_EQ(d.dock.processReads, 1);
  d.clock.advance(0.1);
  d.apply();
  EXPECT_EQ(d.dock.processReads, 2);
  d.pass.invalidateDockMetadata();
  d.apply();
  EXPECT_EQ(d.dock.processReads, 3);
}

TEST(RenderStatePass, WithoutADockProcessAnyDockLayerWindowIsTheDock) {
  Desktop d;
  d.dock.pid = std::nullopt;
  d.apply();
  ASSERT_TRUE(d.laptopScene.dock.has_value());
  EXPECT_EQ(d.laptopScene.dock->minX, 400);
}

struct PlayModeCase {
  const char* name;
  bool sticky;
  bool altHeld;
  bool holdOptionSetting;
  bool everyScreenPaused;
  InteractionRefresh interaction;
};
const PlayModeCase kPlayModeCases[] = {
    {"sticky, all paused", true, false, false, true, InteractionRefresh::endPlayMode},
    {"held, all paused", false, true, true, true, InteractionRefresh::endPlayMode},
    {"held without the setting, all paused", false, true, false, true, InteractionRefresh::none},
    {"off, all paused", false, false, true, true, InteractionRefresh::none},
    {"sticky, running", true, false, false, false, InteractionRefresh::refresh},
    {"held, running", false, true, true, false, InteractionRefresh::refresh},
    {"off, running", false, false, true, false, InteractionRefresh::none},
};

TEST(RenderStatePass, PlayModeEndsWhenEveryScreenPausesAndIsRefreshedWhileOn) {
  for (const PlayModeCase& c : kPlayModeCases) {
    SCOPED_TRACE(c.name);
    Desktop d;
    d.gestureHUDEnabled = true;
    // A first pass settles the paused set, so that only play mode matters below.
    d.settings.isPaused = c.everyScreenPaused;
    d.apply();
    d.stickyPlayMode = c.sticky;
    d.optionKeyHeld = c.altHeld;
    d.settings.holdOptionForPlayMode = c.holdOptionSetting;
    const RenderStateOutcome outcome = d.apply();
    EXPECT_EQ(outcome.interaction, c.interaction);
    EXPECT_EQ(outcome.refreshGestureHUD, c.interaction == InteractionRefresh::refresh);
  }
}

TEST(RenderStatePass, TheGesturePillFollowsOnlyWhileItIsOn) {
  Desktop d;
  d.stickyPlayMode = true;
  const RenderStateOutcome outcome = d.apply();
  EXPECT_EQ(outcome.interaction, InteractionRefresh::refresh);
  EXPECT_FALSE(outcome.refreshGestureHUD);
}

TEST(RenderStatePass, NoScreensReportsTheNormalRateAndEndsPlayMode) {
  FakeDockSource dock;
  FakeRunningApplications apps;
  ManualClock clock(1);
  RenderStatePass pass(dock, apps, clock);
  const SnowSettings settings;
  const SystemPowerState power;
  const RenderStateInputs inputs{.settings = settings,
                                 .power = power,
                                 .windows = {},
                                 .isSoftwareRasterizer = true,
                                 .isStickyPlayMode = true};
  const RenderStatePlan plan = pass.plan(inputs, {});
  EXPECT_TRUE(plan.screens.empty());
  EXPECT_EQ(plan.outcome,
            (RenderStateOutcome{std::nullopt, 20, InteractionRefresh::endPlayMode, false}));
}

// The plan is read from its arguments alone: the screens paused before decide whether play
// mode is chosen again, and the processes given decide whose fullscreen window counts.
TEST(PlanRenderState, FollowsTheGivenPausedScreensAndProcesses) {
  const SnowSettings settings;
  const SystemPowerState power;
  const std::vector<TrackedWindow> windows{fullscreenOnExternal(kAppPID)};
  const RenderStateInputs inputs{settings, power, windows};
  const std::vector<ScreenDescriptor> screens{kLaptop, kExternal};
  const std::vector<std::int32_t> self{kOwnPID};
  const RenderStateProcesses processes{kOwnPID, self, kDockPID};

  const RenderStatePlan changed = planRenderState(inputs, screens, processes, {});
  ASSERT_EQ(changed.screens.size(), 2u);
  EXPECT_EQ(changed.screens[0].displayID, 1u);
  EXPECT_FALSE(changed.screens[0].isPaused);
  EXPECT_EQ(changed.screens[0].ledgeUpdate, LedgeUpdate::replace);
  EXPECT_EQ(changed.screens[1].displayID, 2u);
  EXPECT_TRUE(changed.screens[1].isPaused);
  EXPECT_EQ(changed.screens[1].ledgeUpdate, LedgeUpdate::keep);
  EXPECT_EQ(changed.pausedDisplays, std::set<std::uint32_t>{2});
  EXPECT_EQ(changed.outcome.interaction, InteractionRefresh::refresh);

  const RenderStatePlan same = planRenderState(inputs, screens, processes, {2});
  EXPECT_EQ(same.outcome.interaction, InteractionRefresh::none);

  // The same window is the application's own: nothing pauses.
  const std::vector<std::int32_t> withApp{kOwnPID, kAppPID};
  const RenderStatePlan own =
      planRenderState(inputs, screens, RenderStateProcesses{kOwnPID, withApp, kDockPID}, {});
  EXPECT_TRUE(own.pausedDisplays.empty());
  EXPECT_FALSE(own.screens[1].isPaused);
}

}  // namespace
}  // namespace mistvale
