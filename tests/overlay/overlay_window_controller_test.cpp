/*
 * Drives OverlayWindowController through a desk of fakes and checks what reaches the overlays,
 * their scenes and the report callbacks. Screen changes and lost activity come in through
 * observers that post to a manual executor, so their effects appear only after runPending();
 * settings, windows, power state and compositing act at once. Play mode comes from a sticky switch
 * or from the Alt key, which the overlays' shared frame input polls. Tests call make(), then
 * start(), and reach a screen's fake through overlay(id).
 */
#include "core/overlay/overlay_window_controller.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/scene/gift_popped_event.h"
#include "core/scene/snow_simulation.h"
#include "manual_one_shot_timer.h"
#include "overlay_controller_fakes.h"
#include "overlay_fakes.h"
#include "support/log_capture.h"
#include "support/runtime/manual_executor.h"

namespace mistvale {
namespace {

using testing::FakeActivity;
using testing::FakeDockSource;
using testing::FakeModifiers;
using testing::FakeOverlayFactory;
using testing::FakePointer;
using testing::FakeRunningApplications;
using testing::FakeScreenOverlay;
using testing::FakeScreenSource;
using testing::platformScreen;

// The fakes live in the ControllerDesk base and the controller in a member. Members are destroyed
// before base classes, so the controller goes before the fakes it uses.
class OverlayWindowControllerTest : public ::testing::Test, protected testing::ControllerDesk {
protected:
  OverlayWindowController& make(std::optional<GraphicsDevice> device = GraphicsDevice{"GPU", false},
                                SnowSettings settings = {}) {
    // The new controller is constructed before the assignment destroys the old one, so for a
    // moment both exist on the same fakes. Tests that call make() repeatedly start the new one
    // only afterwards. A reference returned by an earlier call dangles from here on.
    controller = std::make_unique<OverlayWindowController>(
        platform(std::move(device)), settings, SystemPowerState{}, ResolvedLanguage::en);
    // Set before start(), because start() itself already reports the height and the render state.
    controller->onPrimaryScreenHeightChanged = [this](double height) {
      reportedHeights.push_back(height);
    };
    controller->onPlayModeChanged = [this](bool on) { playModeReports.push_back(on); };
    controller->onPolicySummaryChanged = [this](std::optional<RenderPauseReason> reason, int fps) {
      summaries.push_back({reason, fps});
    };
    return *controller;
  }

  // A started controller whose settings let the Alt key hold play mode.
  OverlayWindowController& startWithAltHold() {
    SnowSettings settings;
    settings.holdOptionForPlayMode = true;
    OverlayWindowController& c = make(GraphicsDevice{"GPU", false}, settings);
    c.start();
    return c;
  }

  // Two tests reset this to destroy the controller while posted work is still waiting.
  std::unique_ptr<OverlayWindowController> controller;

  std::vector<double> reportedHeights;
  std::vector<bool> playModeReports;
  // The pause reason and the frames per second of each report. An empty reason means that the snow
  // runs.
  std::vector<std::pair<std::optional<RenderPauseReason>, int>> summaries;
};

TEST_F(OverlayWindowControllerTest, StartMakesOneShownOverlayPerScreenAndReportsTheHeight) {
  OverlayWindowController& c = make();
  // The height is known right after construction, while the overlays wait for start().
  EXPECT_EQ(c.primaryScreenHeight(), 900);
  EXPECT_EQ(factory.made, 0);

  c.start();
  ASSERT_EQ(c.overlays().size(), 2u);
  EXPECT_TRUE(overlay(1).view.visible);
  EXPECT_TRUE(overlay(2).view.visible);
  EXPECT_EQ(reportedHeights, std::vector<double>{900});
  ASSERT_FALSE(summaries.empty());
  EXPECT_EQ(summaries.back().first, std::nullopt);
  EXPECT_EQ(summaries.back().second, 60);
  // Every overlay is wired to the controller before it is shown.
  // Both frame loops take the controller's shared input, which reads the pointer.
  ASSERT_NE(overlay(1).callbacks.frameInput, nullptr);
  // One object serves both frame loops, which lets the limit on key reads hold across the screens.
  EXPECT_EQ(overlay(2).callbacks.frameInput, overlay(1).callbacks.frameInput);
  pointer.location = Point{321, 654};
  // Asked through screen 2's loop although the pointer is a single fake: the sample holds the
  // global point, whichever overlay asks for it.
  const std::optional<MouseWindTracker::Sample> sample =
      overlay(2).callbacks.frameInput->pointerSample();
  ASSERT_TRUE(sample.has_value());
  EXPECT_EQ(sample->globalPoint, (Point{321, 654}));
}

TEST_F(OverlayWindowControllerTest, EveryPassHandsEachOverlayThePlanOfItsOwnScreen) {
  OverlayWindowController& c = make();
  c.start();
  // start() hands out the first plan, and the power state and the windows below add one each, so
  // the indexes 0, 1 and 2 stand for those three passes.
  ASSERT_EQ(overlay(1).plans.size(), 1u);
  ASSERT_EQ(overlay(2).plans.size(), 1u);
  EXPECT_EQ(overlay(1).plans[0].displayID, 1u);
  EXPECT_EQ(overlay(2).plans[0].displayID, 2u);

  // On battery, with a fullscreen window on the second screen only.
  c.applyPowerState(SystemPowerState{.isOnBattery = true});
  // The window is 1000 points high on a screen of 1024 and still pauses it. It spans x 1440 to
  // 2720, so screen 1 is not covered and keeps running.
  c.applyWindows({TrackedWindow{
      .windowNumber = 400, .ownerPID = 200, .layer = 0, .frame = Rect{1440, 0, 1280, 1000}}});
  ASSERT_EQ(overlay(1).plans.size(), 3u);
  ASSERT_EQ(overlay(2).plans.size(), 3u);
  EXPECT_EQ(overlay(1).plans[1].framesPerSecond, 30);
  EXPECT_FALSE(overlay(1).plans[2].isPaused);
  EXPECT_TRUE(overlay(2).plans[2].isPaused);
  EXPECT_TRUE(overlay(2).isPaused());
  // Screen 1 still runs, so the summary shows the battery rate of 30 and not a stop.
  EXPECT_EQ(summaries.back().second, 30);
}

TEST_F(OverlayWindowControllerTest, NoScreensReportsHeightZeroAndMakesNoOverlay) {
  screens.current.clear();
  OverlayWindowController& c = make();
  c.start();
  EXPECT_TRUE(c.overlays().empty());
  EXPECT_EQ(c.primaryScreenHeight(), 0);
  EXPECT_EQ(reportedHeights, std::vector<double>{0});
  // The toy commands find no screen and do nothing.
  c.buildSnowman();
  c.summonSnowcat();
  c.summonSanta();
  EXPECT_EQ(factory.made, 0);
}

TEST_F(OverlayWindowControllerTest, WithoutADeviceLogsOnceAndMakesNoOverlay) {
  testing::LogCapture log;
  OverlayWindowController& c = make(std::nullopt);
  c.start();
  EXPECT_EQ(factory.made, 0);
  EXPECT_TRUE(c.overlays().empty());
  // Comparing the whole text, not a part of it, also proves that the message came just once.
  EXPECT_EQ(log.text(), "Mistvale: No OpenGL-capable GPU available.");
  // Nothing is reported as a rebuild, but the render-state summary still comes.
  EXPECT_TRUE(reportedHeights.empty());
  summaries.clear();
  // This equals the power state the controller was built with, so the report does not depend on a
  // change.
  c.applyPowerState(SystemPowerState{});
  ASSERT_FALSE(summaries.empty());
  EXPECT_EQ(summaries.back().second, 60);
}

TEST_F(OverlayWindowControllerTest, ABurstOfScreenChangesMakesOneRebuild) {
  OverlayWindowController& c = make();
  c.start();
  ASSERT_TRUE(screens.changed);
  screens.changed();
  screens.changed();
  screens.changed();
  // Three notifications leave one posted task, so they share a rebuild. The two heights are the
  // one from start() and the one from this rebuild.
  EXPECT_EQ(executor.runPending(), 1u);
  EXPECT_EQ(reportedHeights.size(), 2u);
  static_cast<void>(c);
}

TEST_F(OverlayWindowControllerTest, AnUnchangedRebuildRelaysEveryKeptScreen) {
  OverlayWindowController& c = make();
  c.start();
  screens.changed();
  executor.runPending();
  // Still the two from start(): a kept screen is laid out again in place and not made anew.
  EXPECT_EQ(factory.made, 2);
  ASSERT_EQ(overlay(1).relayouts.size(), 1u);
  EXPECT_EQ(overlay(1).relayouts[0].frame, (Rect{0, 0, 1440, 900}));
  ASSERT_EQ(overlay(2).relayouts.size(), 1u);
  EXPECT_EQ(overlay(2).relayouts[0].frame, (Rect{1440, 0, 1280, 1024}));
  EXPECT_EQ(c.overlays().size(), 2u);
}

TEST_F(OverlayWindowControllerTest, UnpluggingAndReplugginAScreenGivesItAFreshScene) {
  OverlayWindowController& c = make();
  c.start();
  c.clearAllSnow();
  // A snowman marks the scene that goes with the screen.
  factory.last.at(2)->simulation().commands().spawnSnowman(400);
  ASSERT_TRUE(factory.last.at(2)->simulation().playMode().hasSnowmen());

  // Copied before pop_back() destroys the original, so that the same screen can be plugged in
  // again below.
  const PlatformScreen second = screens.current[1];
  screens.current.pop_back();
  screens.changed();
  executor.runPending();
  EXPECT_EQ(c.overlays().size(), 1u);
  EXPECT_EQ(c.overlays().entries().count(2), 0u);

  screens.current.push_back(second);
  screens.changed();
  executor.runPending();
  ASSERT_EQ(c.overlays().size(), 2u);
  // Two overlays from start() and one for the returned screen, whose old overlay was dropped when
  // the screen vanished.
  EXPECT_EQ(factory.made, 3);
  EXPECT_FALSE(c.overlays().entries().at(2).overlay->simulation().playMode().hasSnowmen())
      << "the screen came back with the scene it had";
  EXPECT_TRUE(overlay(2).view.visible);
}

TEST_F(OverlayWindowControllerTest, TwoScreensWithOneDisplayNumberShareOneOverlay) {
  screens.current = {platformScreen(5, 0, 1440, 900), platformScreen(5, 1440, 1280, 1024)};
  OverlayWindowController& c = make();
  c.start();
  ASSERT_EQ(c.overlays().size(), 1u);
  EXPECT_EQ(factory.made, 1);
  // The later descriptor wins: x is 1440, not the first one's 0.
  EXPECT_EQ(c.overlays().entries().at(5).screen.frame, (Rect{1440, 0, 1280, 1024}));
}

TEST_F(OverlayWindowControllerTest, ASoftwareRasterizerDrawsAtTheLowPowerRate) {
  // The second field is true for a software rasterizer. The same settings give 60 frames per
  // second with the plain device and 20 here.
  OverlayWindowController& c = make(GraphicsDevice{"llvmpipe", true});
  c.start();
  EXPECT_EQ(overlay(1).view.framesPerSecond, 20);
  EXPECT_EQ(summaries.back().second, 20);
}

TEST_F(OverlayWindowControllerTest, WithoutACompositorTheSummaryReportsThePausedSnow) {
  struct Case {
    const char* name;
    bool compositing;
    bool userPaused;
    std::optional<RenderPauseReason> reason;
  };
  // The third case sets both causes at once to show that the user's pause outranks the missing
  // compositing manager.
  const Case cases[] = {
      {"composited and running", true, false, std::nullopt},
      {"nothing composites", false, false, RenderPauseReason::noCompositor},
      {"paused by the user, nothing composites", false, true, RenderPauseReason::userPaused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigning a fresh fake also drops the observer left by the previous case's controller.
    compositing = testing::FakeCompositing{};
    compositing.compositing = c.compositing;
    SnowSettings settings;
    settings.isPaused = c.userPaused;
    make(GraphicsDevice{"GPU", false}, settings).start();
    ASSERT_FALSE(summaries.empty());
    // The rate stays 60 in the paused cases too; only the reason tells them apart.
    EXPECT_EQ(summaries.back(), std::make_pair(c.reason, 60));
    summaries.clear();
  }

  // A compositing manager that starts later makes the status follow at once, and one that
  // stops takes it back.
  compositing.set(true);
  ASSERT_FALSE(summaries.empty());
  EXPECT_EQ(summaries.back().first, RenderPauseReason::userPaused);  // the user's own pause
  controller->apply(SnowSettings{});
  EXPECT_EQ(summaries.back(), std::make_pair(std::optional<RenderPauseReason>(), 60));
  compositing.set(false);
  EXPECT_EQ(summaries.back().first, RenderPauseReason::noCompositor);
  controller->shutdown();
  // shutdown() has to take its observer back, or the fake would keep a callback into a controller
  // that has finished.
  EXPECT_FALSE(compositing.changed);
}

TEST_F(OverlayWindowControllerTest, SettingTheSameLanguageAgainDoesNothing) {
  OverlayWindowController& c = make();
  c.start();
  // The number of pointer reads measures the work done: a language change reads the pointer, and
  // setting an unchanged language must return before that.
  const int readsBefore = pointer.reads;
  c.setResolvedLanguage(ResolvedLanguage::en);
  EXPECT_EQ(pointer.reads, readsBefore);
  c.setResolvedLanguage(ResolvedLanguage::zhHans);
  EXPECT_EQ(c.resolvedLanguage(), ResolvedLanguage::zhHans);
  // The new language relabels the play-mode badge, which needs the focus screen.
  EXPECT_GT(pointer.reads, readsBefore);
}

TEST_F(OverlayWindowControllerTest,
       StickyPlayModeMakesTheOverlaysTakeTheMouseAndTheFocusScreenKey) {
  OverlayWindowController& c = make();
  c.start();
  EXPECT_TRUE(overlay(1).view.ignoresMouse);

  c.setStickyPlayMode(true);
  EXPECT_EQ(playModeReports, std::vector<bool>{true});
  for (std::uint32_t id : {1u, 2u}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(overlay(id).simulation().playMode().isStickyPlayMode());
  }
  // Every screen takes the mouse, so that a click on the other monitor reaches its scene and
  // not the application beneath; the pointer is on screen 1, which alone may take the keys.
  // Sticky play mode holds no pointer.
  for (std::uint32_t id : {1u, 2u}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(overlay(id).view.ignoresMouse);
    EXPECT_TRUE(overlay(id).view.tracking);
    EXPECT_FALSE(overlay(id).view.pointerHeld);
  }
  EXPECT_TRUE(overlay(1).view.keyFocusAllowed);
  EXPECT_FALSE(overlay(2).view.keyFocusAllowed);
  EXPECT_EQ(overlay(1).view.keyFocusTaken, 1);

  // Switching it on again does not take the keyboard again, nor report again.
  c.setStickyPlayMode(true);
  EXPECT_EQ(overlay(1).view.keyFocusTaken, 1);
  EXPECT_EQ(playModeReports, std::vector<bool>{true});

  // Escape arrives through an overlay's own input and takes effect within the call, with no turn
  // of the executor, unlike the loss of activity.
  overlay(1).callbacks.input.onEscapePressed();
  EXPECT_EQ(playModeReports, (std::vector<bool>{true, false}));
  EXPECT_TRUE(overlay(1).view.ignoresMouse);
  EXPECT_FALSE(overlay(1).view.tracking);
  EXPECT_FALSE(overlay(1).view.keyFocusAllowed);
  EXPECT_FALSE(overlay(1).simulation().playMode().isActive());
}

TEST_F(OverlayWindowControllerTest, ResigningActiveEndsOnlyStickyPlayMode) {
  OverlayWindowController& c = startWithAltHold();
  ASSERT_TRUE(activity.resign);

  // Held with the Alt key: resigning active changes nothing.
  modifiers.held.alt = true;
  // The poll is what turns the key's state into play mode; setting the fake key alone changes
  // nothing.
  overlay(1).callbacks.frameInput->pollPlayMode();
  ASSERT_TRUE(c.isOptionKeyHeld());
  activity.resign();
  executor.runPending();
  EXPECT_TRUE(c.isOptionKeyHeld());
  EXPECT_TRUE(c.isPlayModeActive());

  // The Alt key already holds play mode here, so it is on before the switch and no second report
  // of true follows.
  c.setStickyPlayMode(true);
  activity.resign();
  // The observer continues on a later turn of the main thread.
  EXPECT_TRUE(c.isStickyPlayMode());
  executor.runPending();
  EXPECT_FALSE(c.isStickyPlayMode());
  // Ending sticky play mode forgets the held key as well, although the fake still has it down.
  // Otherwise play mode would go on and the report of false would not come.
  EXPECT_FALSE(c.isOptionKeyHeld());
  EXPECT_EQ(playModeReports, (std::vector<bool>{true, false}));
  EXPECT_TRUE(overlay(1).view.ignoresMouse);
}

// Alt holds play mode only as the sole modifier, so each other modifier gets a row of its own
// beside it.
struct ModifierCase {
  const char* name;
  KeyboardModifiers keys;
  bool settingOn;
  bool held;
};
constexpr ModifierCase kModifierCases[] = {
    {"alt alone", {.alt = true}, true, true},
    {"alt with the setting off", {.alt = true}, false, false},
    {"alt with shift", {.shift = true, .alt = true}, true, false},
    {"alt with control", {.control = true, .alt = true}, true, false},
    {"alt with super", {.alt = true, .meta = true}, true, false},
    {"nothing", {}, true, false},
};

TEST_F(OverlayWindowControllerTest, OnlyTheAltKeyAloneHoldsPlayModeWhenTheSettingAllows) {
  for (const ModifierCase& test : kModifierCases) {
    SCOPED_TRACE(test.name);
    SnowSettings settings;
    settings.holdOptionForPlayMode = test.settingOn;
    OverlayWindowController& c = make(GraphicsDevice{"GPU", false}, settings);
    c.start();
    modifiers.held = test.keys;
    // Moves well past the 50 milliseconds between key reads, so that the poll below really reads
    // the keys.
    clock.advance(1);
    overlay(1).callbacks.frameInput->pollPlayMode();
    EXPECT_EQ(c.isOptionKeyHeld(), test.held);
    EXPECT_EQ(c.isPlayModeActive(), test.held);
    EXPECT_EQ(overlay(1).view.ignoresMouse, !test.held);
    // Held play mode never lets a window take the keyboard.
    EXPECT_FALSE(overlay(1).view.keyFocusAllowed);
  }
}

TEST_F(OverlayWindowControllerTest, TheModifierKeysAreReadAtMostEveryFiftyMilliseconds) {
  OverlayWindowController& c = startWithAltHold();
  overlay(1).callbacks.frameInput->pollPlayMode();
  const int reads = modifiers.reads;
  // At 0.02 seconds after the first read a poll is too early; another 0.04 makes 0.06, past the
  // limit of 0.05. These polls come through screen 2 while the first came through screen 1, which
  // shows that both share one limit.
  clock.advance(0.02);
  overlay(2).callbacks.frameInput->pollPlayMode();
  EXPECT_EQ(modifiers.reads, reads);
  clock.advance(0.04);
  overlay(2).callbacks.frameInput->pollPlayMode();
  EXPECT_EQ(modifiers.reads, reads + 1);
  static_cast<void>(c);
}

TEST_F(OverlayWindowControllerTest, MouseEventsReachTheSceneOnlyInPlayMode) {
  OverlayWindowController& c = make();
  c.start();
  FakeScreenOverlay& screen = overlay(1);
  // The callback is wired outside play mode too, so the press arrives and has to be dropped on the
  // way to the scene.
  screen.callbacks.input.onMouseDownLocal(Point{400, 300});
  EXPECT_FALSE(screen.simulation().playMode().rollingSnowball().has_value());

  c.setStickyPlayMode(true);
  // The same press at the same point, so play mode is the only difference. Pressing begins a
  // rolling snowball and letting go ends it.
  screen.callbacks.input.onMouseDownLocal(Point{400, 300});
  EXPECT_TRUE(screen.simulation().playMode().rollingSnowball().has_value());
  screen.callbacks.input.onMouseUpLocal(Point{400, 300});
  EXPECT_FALSE(screen.simulation().playMode().rollingSnowball().has_value());
}

TEST_F(OverlayWindowControllerTest, EveryScreenPausingEndsPlayMode) {
  OverlayWindowController& c = make();
  c.start();
  c.setStickyPlayMode(true);
  SnowSettings paused;
  paused.isPaused = true;
  // The user's pause stops both screens, which leaves none to play on, so applying it has to end
  // play mode and report false.
  c.apply(paused);
  EXPECT_FALSE(c.isStickyPlayMode());
  EXPECT_EQ(playModeReports, (std::vector<bool>{true, false}));
  EXPECT_FALSE(overlay(1).view.visible);
  EXPECT_EQ(summaries.back().first, RenderPauseReason::userPaused);
}

// The toy commands that act on one screen, and how its scene shows each.
struct TargetCommandCase {
  const char* name;
  // A pointer to a member function, so that one loop can run each command on a fresh controller.
  void (OverlayWindowController::*command)();
  // Reads the effect from a scene. The lambdas below capture nothing, which is what lets them
  // convert to plain function pointers.
  bool (*tookEffect)(const SnowSimulation& scene);
};
const TargetCommandCase kTargetCommands[] = {
    {"snowman", &OverlayWindowController::buildSnowman,
     [](const SnowSimulation& scene) { return scene.playMode().hasSnowmen(); }},
    {"snowcat", &OverlayWindowController::summonSnowcat,
     [](const SnowSimulation& scene) { return scene.snowcat().isActive(); }},
    {"Santa", &OverlayWindowController::summonSanta,
     [](const SnowSimulation& scene) { return scene.santaSleigh().hasActiveFlight(); }},
};

TEST_F(OverlayWindowControllerTest, ToyCommandsActOnTheFocusScreenElseThePrimary) {
  SnowSettings paused;
  paused.isPaused = true;
  // Where the pointer is, whether every screen is paused, and the screen the command reaches.
  struct Place {
    Point pointer;
    bool everyScreenPaused;
    // Also the expected focus screen, except when all screens are paused; then the focus is empty
    // and only the command falls back to the primary.
    std::uint32_t reached;
  };
  const Place places[] = {
      {Point{1500, 100}, false, 2},
      {Point{100, 100}, false, 1},
      // No screen runs, so none has the focus: the primary's scene takes the command.
      {Point{1500, 100}, true, 1},
  };
  for (const TargetCommandCase& command : kTargetCommands) {
    for (const Place& place : places) {
      SCOPED_TRACE(std::string(command.name) + " with the pointer at x " +
                   std::to_string(place.pointer.x));
      // A fresh controller for each of the nine combinations, so that no snowman, cat or flight of
      // an earlier one is left in the scenes.
      OverlayWindowController& c = make();
      c.start();
      if (place.everyScreenPaused) c.apply(paused);
      pointer.location = place.pointer;
      ASSERT_EQ(c.focusDisplayID(), place.everyScreenPaused
                                        ? std::nullopt
                                        : std::optional<std::uint32_t>(place.reached));
      (c.*command.command)();
      // Both screens are checked, since a command must also leave the other scene untouched.
      for (const std::uint32_t id : {1u, 2u})
        EXPECT_EQ(command.tookEffect(overlay(id).simulation()), id == place.reached) << id;
    }
  }
}

TEST_F(OverlayWindowControllerTest, RelaysTheScenesSoundCues) {
  OverlayWindowController& c = make();
  std::vector<WinterSoundEffect> cues;
  c.onSoundEffect = [&](WinterSoundEffect effect) { cues.push_back(effect); };
  c.start();
  // The shortcut is pressed on screen 2, so its cue has to come out through the controller's
  // single callback, and exactly once.
  overlay(2).callbacks.input.onSnowcatShortcutPressed();
  EXPECT_EQ(cues, std::vector<WinterSoundEffect>{WinterSoundEffect::snowcatPurr});
}

TEST_F(OverlayWindowControllerTest, AnActiveSpaceChangeForgetsTheWindowsAndEveryWindowLedge) {
  OverlayWindowController& c = make();
  c.start();
  // A window in the middle of screen 1 carries snow there.
  c.applyWindows({TrackedWindow{
      .windowNumber = 101, .ownerPID = 200, .layer = 0, .frame = Rect{100, 300, 600, 400}}});
  ASSERT_EQ(overlay(1).simulation().trackedWindowRects().size(), 1u);
  // The forgetting happens in the call itself, without waiting for a new window list or a turn of
  // the executor.
  c.handleActiveSpaceChange();
  EXPECT_TRUE(c.latestWindows().empty());
  EXPECT_TRUE(overlay(1).simulation().trackedWindowRects().empty());
  // Ledges without a window number may stay; only those of windows have to go.
  for (const LedgeHeightmap& ledge : overlay(1).simulation().heightmaps().ledges())
    EXPECT_FALSE(ledge.id.windowNumber().has_value());
}

TEST_F(OverlayWindowControllerTest, ClearingSnowmenReachesEveryScreen) {
  OverlayWindowController& c = make();
  c.start();
  // Spawned in each scene directly, because buildSnowman() reaches just one screen.
  overlay(1).simulation().commands().spawnSnowman(300.0f);
  overlay(2).simulation().commands().spawnSnowman(300.0f);
  ASSERT_TRUE(overlay(1).simulation().playMode().hasSnowmen());
  c.clearSnowmen();
  EXPECT_FALSE(overlay(1).simulation().playMode().hasSnowmen());
  EXPECT_FALSE(overlay(2).simulation().playMode().hasSnowmen());
}

TEST_F(OverlayWindowControllerTest, ShutdownEndsPlayModeRemovesTheOverlaysAndIsFinal) {
  OverlayWindowController& c = make();
  c.start();
  c.setStickyPlayMode(true);
  c.shutdown();
  EXPECT_EQ(playModeReports, (std::vector<bool>{true, false}));
  EXPECT_TRUE(c.overlays().empty());
  // Both observers are taken back, so no later screen change or loss of activity is sent to the
  // finished controller.
  EXPECT_FALSE(screens.changed);
  EXPECT_FALSE(activity.resign);

  // After shutdown() a start() makes nothing: the factory's count stays at the 2 of the first
  // start. A second shutdown() is allowed.
  c.start();
  c.shutdown();
  EXPECT_TRUE(c.overlays().empty());
  EXPECT_EQ(factory.made, 2);
}

TEST_F(OverlayWindowControllerTest, WorkPostedBeforeTheControllerWentDoesNothing) {
  OverlayWindowController& c = make();
  c.start();
  screens.changed();
  activity.resign();
  // Destroys the controller with two tasks still queued. They run, hence the count of 2, but must
  // notice that it is gone. The reference c may not be used after this.
  controller.reset();
  EXPECT_EQ(executor.runPending(), 2u);
}

TEST_F(OverlayWindowControllerTest, TurningTheGestureDisplayOffEndsEveryGestureInteraction) {
  OverlayWindowController& c = make();
  c.start();
  // A detected hand is ignored until the gesture display is on, so this first call leaves no
  // trace.
  c.setGestureHandDetected(true);
  EXPECT_FALSE(c.gestureHUDState().isHandDetected);
  c.setGestureHUDActive(true);
  c.setGestureHandDetected(true);
  EXPECT_TRUE(c.gestureHUDState().isHandDetected);
  // Switching the display off clears the detected hand without a separate message that the hand
  // has gone, and leaves no snowball being aimed.
  c.setGestureHUDActive(false);
  EXPECT_FALSE(c.gestureHUDState().isHandDetected);
  EXPECT_FALSE(overlay(1).simulation().particles().aimingSnowball().active);
}

TEST_F(OverlayWindowControllerTest,
       APoppedGiftShowsItsBlessingOnALaterTurnOnlyWhileTheControllerLives) {
  OverlayWindowController& c = make();
  c.start();
  // A reference into screen 2's simulation, which lives in an overlay the controller owns. It is
  // valid only until controller.reset(), so both calls through it come before that.
  const SnowSimulation::GiftPoppedCallback& popped = overlay(2).simulation().onGiftPopped();
  ASSERT_TRUE(popped);
  popped(GiftPoppedEvent{10, 20, ChristmasBlessing{}});
  // The scene's callback only posts the blessing; one popped gift makes one task.
  EXPECT_EQ(executor.runPending(), 1u);

  popped(GiftPoppedEvent{10, 20, ChristmasBlessing{}});
  controller.reset();
  // The task still runs after the controller is gone, and must then do nothing.
  EXPECT_EQ(executor.runPending(), 1u);
  static_cast<void>(c);
}

TEST_F(OverlayWindowControllerTest, SwitchingHoldForPlayModeOffForgetsTheHeldAltKey) {
  OverlayWindowController& c = startWithAltHold();
  modifiers.held.alt = true;
  overlay(1).callbacks.frameInput->pollPlayMode();
  ASSERT_TRUE(c.isPlayModeActive());

  // A copy of the current settings, so that the hold is the only thing that changes.
  SnowSettings settings = c.settings();
  settings.holdOptionForPlayMode = false;
  c.apply(settings);
  // No poll comes in between: apply() itself drops the hold, though the fake key is still down.
  EXPECT_FALSE(c.isOptionKeyHeld());
  EXPECT_FALSE(c.isPlayModeActive());
  EXPECT_EQ(playModeReports, (std::vector<bool>{true, false}));
  EXPECT_TRUE(overlay(1).view.ignoresMouse);
}

TEST_F(OverlayWindowControllerTest, AFrostWipeGestureWipesEveryScreenOnlyWhileCornerFrostIsOn) {
  SnowSettings settings;
  settings.frostVignetteEnabled = false;
  OverlayWindowController& c = make(GraphicsDevice{"GPU", false}, settings);
  c.start();
  // The top-left corner of every screen.
  const GestureEvent wipe = FrostWipeGesture{Float2{0.01f, 0.99f}};
  // With the corner frost off the gesture is dropped and not kept for later: once the setting is
  // on, the second gesture brings the count to 1 and not 2.
  c.handleGestureEvent(wipe);
  EXPECT_EQ(overlay(1).simulation().frost().frostWipes().size(), 0u);

  settings.frostVignetteEnabled = true;
  c.apply(settings);
  c.handleGestureEvent(wipe);
  EXPECT_EQ(overlay(1).simulation().frost().frostWipes().size(), 1u);
  EXPECT_EQ(overlay(2).simulation().frost().frostWipes().size(), 1u);
}

TEST_F(OverlayWindowControllerTest, EveryOtherGestureReachesEveryScreensScene) {
  OverlayWindowController& c = make();
  c.start();
  // One event pushes the wind in both scenes. Comparing with zero checks the direction of the
  // impulse and leaves its strength open.
  c.handleGestureEvent(WindGustGesture{1.0f, 2.0f});
  EXPECT_GT(overlay(1).simulation().timedEffects().gestureWindImpulseX(), 0.0f);
  EXPECT_GT(overlay(2).simulation().timedEffects().gestureWindImpulseX(), 0.0f);
}

}  // namespace
}  // namespace mistvale
