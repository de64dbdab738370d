/*
 * Checks two decisions that are made from plain values: whether some window fills a screen, and
 * what render policy follows from pauses, sleep and power. The first takes tracked windows, a
 * screen and the process ids to ignore; the second takes a fullscreen flag as input, so the tests
 * exercise each without the other. Both are table driven, with helpers that build an ordinary
 * qualifying screen and window from which a case departs. Rectangles have y growing upwards, so
 * the menu bar lies at the high end.
 */
#include "core/desktop/fullscreen_power_evaluator.h"

#include <gtest/gtest.h>

#include <unordered_set>
#include <vector>

namespace mistvale {
namespace {

constexpr std::int32_t kOwnPID = 1;
constexpr std::int32_t kOtherPID = 2;
constexpr std::int32_t kDockPID = 3;

TEST(FullscreenPowerEvaluator, FrameRates) {
  EXPECT_EQ(FullscreenPowerEvaluator::frameRates(false), (RenderFrameRates{60, 30}));
  EXPECT_EQ(FullscreenPowerEvaluator::frameRates(true), (RenderFrameRates{20, 15}));
}

TEST(FullscreenPowerEvaluator, Policy) {
  struct Case {
    const char* name;
    bool isPaused;
    bool pauseInFullscreen;
    bool lowPowerThrottle;
    bool fullscreen;
    SystemPowerState power;
    RenderPolicy expected;
  };
  // A const object may be left without an initialiser only if its members have defaults, so this
  // relies on the flags starting out false.
  const SystemPowerState awake;
  const SystemPowerState displayAsleep{.isDisplayAsleep = true};
  const SystemPowerState bothAsleep{.isSystemAsleep = true, .isDisplayAsleep = true};
  const SystemPowerState systemAsleep{.isSystemAsleep = true};
  const SystemPowerState battery{.isOnBattery = true};
  const SystemPowerState lowPower{.isLowPowerMode = true};
  // Sleep outranks a user's pause, and system sleep outranks display sleep, so the reason reported
  // is the strongest one. Sleep lowers the rate to 30 even with throttling off, while a user's
  // pause alone keeps 60. Without a pause, battery or low power mode lowers the rate only when
  // throttling is on.
  const Case cases[] = {
      {"nothing", false, false, false, false, awake, {false, 60, std::nullopt}},
      {"user paused", true, false, false, false, awake, {true, 60, RenderPauseReason::userPaused}},
      {"paused, display asleep",
       true,
       false,
       false,
       false,
       displayAsleep,
       {true, 30, RenderPauseReason::displaySleep}},
      {"both asleep",
       false,
       false,
       false,
       false,
       bothAsleep,
       {true, 30, RenderPauseReason::systemSleep}},
      {"system asleep",
       false,
       false,
       false,
       false,
       systemAsleep,
       {true, 30, RenderPauseReason::systemSleep}},
      {"fullscreen on battery",
       false,
       true,
       true,
       true,
       battery,
       {true, 30, RenderPauseReason::fullscreenApp}},
      {"fullscreen kept, battery, throttle",
       false,
       false,
       true,
       true,
       battery,
       {false, 30, std::nullopt}},
      {"fullscreen kept, battery, no throttle",
       false,
       false,
       false,
       true,
       battery,
       {false, 60, std::nullopt}},
      {"pause in fullscreen without fullscreen",
       false,
       true,
       true,
       false,
       awake,
       {false, 60, std::nullopt}},
      {"low power mode", false, true, true, false, lowPower, {false, 30, std::nullopt}},
      {"low power mode without throttle",
       false,
       true,
       false,
       false,
       lowPower,
       {false, 60, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FullscreenPowerEvaluator::policy(c.isPaused, c.pauseInFullscreen, c.lowPowerThrottle,
                                               c.fullscreen, c.power, 60, 30),
              c.expected);
    // The same rules with the slow renderer's rates.
    RenderPolicy slow = c.expected;
    slow.targetFPS = c.expected.targetFPS == 60 ? 20 : 15;
    EXPECT_EQ(FullscreenPowerEvaluator::policy(c.isPaused, c.pauseInFullscreen, c.lowPowerThrottle,
                                               c.fullscreen, c.power, 20, 15),
              slow);
  }
}

TEST(FullscreenPowerEvaluator, PolicyHashing) {
  // The three values differ only in their reason, so the set reaches 3 only if the reason,
  // including its absence, takes part in equality.
  const RenderPolicy a{true, 30, RenderPauseReason::fullscreenApp};
  const RenderPolicy b{true, 30, RenderPauseReason::systemSleep};
  const RenderPolicy c{true, 30, std::nullopt};
  EXPECT_EQ(std::unordered_set<RenderPolicy>({a, a, b, c}).size(), 3u);
}

// The visible area comes first here because most tests vary it alone; the descriptor itself takes
// the full frame first.
ScreenDescriptor screen(Rect visible, Rect frame = Rect{0, 0, 1512, 982}) {
  return ScreenDescriptor(1, frame, visible, 2, true, std::nullopt, std::nullopt);
}

const ScreenDescriptor kMenuBarOnly = screen(Rect{0, 0, 1512, 949});

// The defaults describe a window that qualifies when its frame does: layer 0, opaque and owned by
// neither excluded process.
TrackedWindow appWindow(Rect frame, std::int64_t layer = 0, std::int32_t pid = kOtherPID,
                        double alpha = 1) {
  return TrackedWindow{
      .windowNumber = 40, .ownerPID = pid, .layer = layer, .frame = frame, .alpha = alpha};
}

bool isFullscreen(const TrackedWindow& window, const ScreenDescriptor& on = kMenuBarOnly) {
  const std::vector<TrackedWindow> windows{window};
  return FullscreenPowerEvaluator::isFullscreenAppActive(windows, on, kOwnPID, kDockPID);
}

TEST(FullscreenPowerEvaluator, FullscreenWindows) {
  struct Case {
    const char* name;
    TrackedWindow window;
    bool expected;
  };
  // Layers from 0 to 19 qualify. The bottom may lie 4 points above the screen's bottom but not 5,
  // and the sides may be 8 points off but not 9. The top only has to come near the visible area's
  // top at 949, so 944 fails, while a window that reaches beyond the screen passes.
  const Case cases[] = {
      {"whole screen", appWindow(Rect{0, 0, 1512, 982}), true},
      {"below the menu bar", appWindow(Rect{0, 0, 1512, 949}), true},
      {"layer 19", appWindow(Rect{0, 0, 1512, 982}, 19), true},
      {"layer 20", appWindow(Rect{0, 0, 1512, 982}, 20), false},
      {"negative layer", appWindow(Rect{0, 0, 1512, 982}, -1), false},
      {"own process", appWindow(Rect{0, 0, 1512, 982}, 0, kOwnPID), false},
      {"the Dock's process", appWindow(Rect{0, 0, 1512, 982}, 0, kDockPID), false},
      {"transparent", appWindow(Rect{0, 0, 1512, 982}, 0, kOtherPID, 0.01), false},
      {"off screen flag",
       TrackedWindow{.windowNumber = 40,
                     .ownerPID = kOtherPID,
                     .layer = 0,
                     .frame = Rect{0, 0, 1512, 982},
                     .isOnscreen = false},
       false},
      {"bottom 5 above", appWindow(Rect{0, 5, 1512, 977}), false},
      {"bottom 4 above", appWindow(Rect{0, 4, 1512, 978}), true},
      {"shifted right 9", appWindow(Rect{9, 0, 1512, 982}), false},
      {"shifted right 8", appWindow(Rect{8, 0, 1512, 982}), true},
      {"top too low", appWindow(Rect{0, 0, 1512, 944}), false},
      {"taller than the screen", appWindow(Rect{0, 0, 1512, 1100}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isFullscreen(c.window), c.expected);
  }
}

TEST(FullscreenPowerEvaluator, WidthBoundOnANarrowScreen) {
  // On a 100-point-wide screen 0.94 W is 94 points, while both sides stay within 8 points of
  // the screen's edges for anything at least 92 points wide at x 0.
  const ScreenDescriptor narrow = screen(Rect{0, 0, 100, 949}, Rect{0, 0, 100, 982});
  // The right edge at 93 is only 7 points short, within the side tolerance, so the width bound
  // alone rejects this window.
  EXPECT_FALSE(isFullscreen(appWindow(Rect{0, 0, 93, 982}), narrow));
  EXPECT_TRUE(isFullscreen(appWindow(Rect{0, 0, 94, 982}), narrow));
}

TEST(FullscreenPowerEvaluator, ZoomedWindowAboveABottomDock) {
  // The visible area runs from y 76 to 949. A window that fills it is still not fullscreen,
  // because the bottom edge is judged against the whole frame, 76 points lower.
  const ScreenDescriptor withDock = screen(Rect{0, 76, 1512, 873});
  EXPECT_FALSE(isFullscreen(appWindow(Rect{0, 76, 1512, 873}), withDock));
  EXPECT_TRUE(isFullscreen(appWindow(Rect{0, 0, 1512, 982}), withDock));
}

TEST(FullscreenPowerEvaluator, NothingToFind) {
  EXPECT_FALSE(
      FullscreenPowerEvaluator::isFullscreenAppActive({}, kMenuBarOnly, kOwnPID, std::nullopt));
  // On a screen of width 0 the 0.94 share is 0 as well and would hold for a window of whatever
  // width, yet the answer must be false.
  const ScreenDescriptor zeroWidth = screen(Rect{0, 0, 0, 949}, Rect{0, 0, 0, 982});
  EXPECT_FALSE(isFullscreen(appWindow(Rect{0, 0, 1512, 982}), zeroWidth));
}

TEST(FullscreenPowerEvaluator, ExcludedSetAndFirstMatch) {
  const std::vector<TrackedWindow> windows{appWindow(Rect{0, 0, 1512, 982}, 0, 10),
                                           appWindow(Rect{0, 0, 1512, 982}, 0, 11)};
  // Both windows fill the screen, so the exclusions alone decide. With 10 excluded the search must
  // go on to 11, and naming 11 as the Dock's process removes that one too.
  const std::int32_t both[] = {10, 11};
  const std::int32_t first[] = {10};
  EXPECT_FALSE(
      FullscreenPowerEvaluator::isFullscreenAppActive(windows, kMenuBarOnly, both, std::nullopt));
  EXPECT_TRUE(
      FullscreenPowerEvaluator::isFullscreenAppActive(windows, kMenuBarOnly, first, std::nullopt));
  EXPECT_FALSE(FullscreenPowerEvaluator::isFullscreenAppActive(windows, kMenuBarOnly, first, 11));
  // A small window in front does not hide a fullscreen one behind it.
  const std::vector<TrackedWindow> stacked{appWindow(Rect{100, 100, 300, 300}),
                                           appWindow(Rect{0, 0, 1512, 982})};
  EXPECT_TRUE(FullscreenPowerEvaluator::isFullscreenAppActive(stacked, kMenuBarOnly, kOwnPID,
                                                              std::nullopt));
}

}  // namespace
}  // namespace mistvale
