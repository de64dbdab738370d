/*
 * Feeds lists of tracked windows to ScreenLedges::build and checks what it returns for one screen:
 * top ledges that hold snow, bottom ledges for icicles and the windows' rectangles. Window frames
 * go in as global points with y up; results come out local to the screen with y running down from
 * its top, so the expected numbers are conversions between the two. The window list runs from
 * front to back, and a window hides the edges of those listed after it. The tests share no state:
 * small helpers make the screens and windows, and build is called afresh for each case.
 */
#include <gtest/gtest.h>

#include "core/overlay/screen_ledges.h"

namespace mistvale {
namespace {

constexpr std::int32_t kOwnPID = 10;
constexpr std::int32_t kAppPID = 200;

// A 1440 × 900 primary screen with a 25-point menu bar and a 70-point Dock at the bottom.
ScreenDescriptor laptopScreen() {
  // The visible frame runs from y 70 to 70 + 805 = 875, which leaves 900 - 875 = 25 points for the
  // menu bar. The menu bar test depends on that 875.
  return ScreenDescriptor(1, Rect{0, 0, 1440, 900}, Rect{0, 70, 1440, 805}, 2, true, std::nullopt,
                          std::nullopt);
}

// A 1920 × 1080 screen to the right of the laptop's, with a menu bar and no Dock.
ScreenDescriptor externalScreen() {
  return ScreenDescriptor(2, Rect{1440, 0, 1920, 1080}, Rect{1440, 0, 1920, 1055}, 1, false,
                          std::nullopt, std::nullopt);
}

// The default owner differs from kOwnPID, so a window counts unless a test passes that number. The
// frame is global: Rect{100, 300, 600, 400} has its top at 300 + 400 = 700, which is 900 - 700 =
// 200 in the laptop screen's local space, and its bottom at 900 - 300 = 600.
TrackedWindow window(std::int64_t number, Rect frame, std::int32_t pid = kAppPID) {
  return TrackedWindow{.windowNumber = number, .ownerPID = pid, .layer = 0, .frame = frame};
}

// The coordinates are local to the screen. The extent is that of the window on the screen, while
// the intervals are the parts of it that nothing in front covers, so the two differ for a covered
// window.
LedgeGeometry windowTop(std::int64_t number, float minX, float maxX, float y,
                        std::vector<ExposedInterval> intervals) {
  return LedgeGeometry{LedgeID::window(number), minX, maxX, y, std::move(intervals)};
}

TEST(ScreenLedges, AWindowSplitByAnotherGivesOneLedgeWithTwoIntervalsAndOneRectangle) {
  // Window 102 stands in front of the middle of window 101's top edge.
  const std::vector<TrackedWindow> windows{window(102, Rect{300, 500, 200, 300}),
                                           window(101, Rect{100, 300, 600, 400})};
  // Window 102 spans global y 500 to 800, so it crosses window 101's top at 700 and cuts out x 300
  // to 500. It ends above 101's bottom at 300, which therefore stays whole.
  const ScreenLedges ledges =
      ScreenLedges::build(windows, laptopScreen(), kOwnPID, std::nullopt, true);

  const std::vector<LedgeGeometry> tops{
      windowTop(102, 300, 500, 100, {{300, 500}}),
      windowTop(101, 100, 700, 200, {{100, 300}, {500, 700}}),
  };
  EXPECT_EQ(ledges.tops, tops);
  EXPECT_EQ(ledges.windowRects,
            (std::vector<Rect>{Rect{300, 100, 200, 300}, Rect{100, 200, 600, 400}}));
  const std::vector<WindowBottomLedge> bottoms{
      {102, 300, 500, 400, {{300, 500}}},
      {101, 100, 700, 600, {{100, 700}}},
  };
  EXPECT_EQ(ledges.bottoms, bottoms);
}

TEST(ScreenLedges, AWindowAcrossTheScreensLeftEdgeStartsAtZero) {
  const std::vector<TrackedWindow> windows{window(103, Rect{1300, 200, 400, 300})};
  // Local x is 1300 - 1440 = -140 at the window's left and 1700 - 1440 = 260 at its right. Ledges
  // are clipped to the screen, hence 0 to 260. The top lies at 1080 - 500 = 580 and the bottom at
  // 1080 - 200 = 880.
  const ScreenLedges ledges =
      ScreenLedges::build(windows, externalScreen(), kOwnPID, std::nullopt, true);

  EXPECT_EQ(ledges.tops, (std::vector<LedgeGeometry>{windowTop(103, 0, 260, 580, {{0, 260}})}));
  // The rectangle keeps the whole window, partly left of the screen.
  EXPECT_EQ(ledges.windowRects, (std::vector<Rect>{Rect{-140, 580, 400, 300}}));
  EXPECT_EQ(ledges.bottoms,
            (std::vector<WindowBottomLedge>{WindowBottomLedge{103, 0, 260, 880, {{0, 260}}}}));
}

TEST(ScreenLedges, ExtentAndHeightComeFromTheWindowWhileIntervalsComeFromThePieces) {
  // Two windows in front cut window 101's top into three pieces.
  const std::vector<TrackedWindow> windows{window(105, Rect{200, 600, 100, 200}),
                                           window(106, Rect{400, 650, 150, 200}),
                                           window(101, Rect{100, 300, 600, 400})};
  const ScreenLedges ledges =
      ScreenLedges::build(windows, laptopScreen(), kOwnPID, std::nullopt, false);
  ASSERT_EQ(ledges.tops.size(), 3u);
  // The tops follow the order of the windows, so index 2 is window 101. Window 105 takes out x 200
  // to 300 and window 106 takes out 400 to 550, as both cross the global height 700. The ledge is
  // still a single one, 100 to 700 wide.
  EXPECT_EQ(ledges.tops[2], windowTop(101, 100, 700, 200, {{100, 200}, {300, 400}, {550, 700}}));
  EXPECT_EQ(ledges.windowRects.size(), 3u);
  EXPECT_EQ(ledges.windowRects[2], (Rect{100, 200, 600, 400}));
}

TEST(ScreenLedges, TheDockIsTheLastTopLedgeWithOneIntervalAndNoRectangle) {
  // The Dock is passed in local coordinates already: its top edge is 900 - 66 = 834. It adds a top
  // ledge after those of the windows but no rectangle, so windowRects is one entry shorter than
  // tops.
  const DockLedge dock(1, DockPlacement::bottom, 400, 1040, 834, Rect{400, 834, 640, 66});
  const std::vector<TrackedWindow> windows{window(101, Rect{100, 300, 600, 400})};
  const ScreenLedges ledges = ScreenLedges::build(windows, laptopScreen(), kOwnPID, dock, false);

  ASSERT_EQ(ledges.tops.size(), 2u);
  EXPECT_EQ(ledges.tops[1], (LedgeGeometry{LedgeID::dock(1), 400, 1040, 834, {{400, 1040}}}));
  EXPECT_EQ(ledges.windowRects.size(), 1u);
}

// The place of the Dock's window in the front-to-back list decides what can cover the ledge:
// windows before it can, those after it cannot. Without such a window in the list nothing covers
// the ledge, not even a fullscreen window.
TEST(ScreenLedges, WindowsInFrontOfTheDocksWindowCoverItsLedgeAndHideItWhenTheyCoverAll) {
  // The Dock's window, x 400…1040 at the bottom of the laptop's screen, top edge at global
  // y 66 (local 834).
  const DockLedge dock(1, DockPlacement::bottom, 400, 1040, 834, Rect{400, 834, 640, 66});
  const TrackedWindow dockWindow{.windowNumber = 50,
                                 .ownerPID = 300,
                                 .layer = TrackedWindow::kDockLayer,
                                 .frame = Rect{400, 0, 640, 66}};
  const TrackedWindow fullscreen = window(60, Rect{0, 0, 1440, 900});
  const std::vector<ExposedInterval> whole{{400, 1040}};
  struct Case {
    const char* name;
    std::vector<TrackedWindow> windows;
    LedgeVisibility visibility;
    // The exposed parts. For a hidden ledge this is the whole extent and not an empty list, so
    // visibility has to be read along with it.
    std::vector<ExposedInterval> intervals;
  };
  // The Dock's top edge is at global y 66. Window 61 covers x 300 to 700, leaving 700 to 1040;
  // with window 62 starting at 710 only 10 points remain, too few to show. A bottom at 68 is 2
  // points above the edge and still covers it, while one at 69 is 3 points above and does not. A
  // height of 29 is one point short of what a window needs to count.
  const Case cases[] = {
      {"a fullscreen window behind the Dock",
       {dockWindow, fullscreen},
       LedgeVisibility::shown,
       whole},
      {"a fullscreen window in front of it",
       {fullscreen, dockWindow},
       LedgeVisibility::hidden,
       whole},
      {"a window in front over its left part",
       {window(61, Rect{300, 40, 400, 360}), dockWindow},
       LedgeVisibility::shown,
       {{700, 1040}}},
      {"two windows in front leaving a 10-point gap",
       {window(61, Rect{300, 40, 400, 360}), window(62, Rect{710, 20, 400, 360}), dockWindow},
       LedgeVisibility::hidden,
       whole},
      {"a window in front whose bottom stands 3 points above the edge",
       {window(61, Rect{300, 69, 400, 360}), dockWindow},
       LedgeVisibility::shown,
       whole},
      {"a window in front whose bottom stands 2 points above the edge",
       {window(61, Rect{300, 68, 400, 360}), dockWindow},
       LedgeVisibility::shown,
       {{700, 1040}}},
      {"a window in front too small to count",
       {window(61, Rect{300, 40, 400, 29}), dockWindow},
       LedgeVisibility::shown,
       whole},
      {"this process's own window in front",
       {window(61, Rect{0, 0, 1440, 900}, kOwnPID), dockWindow},
       LedgeVisibility::shown,
       whole},
      {"no window of the Dock's at all", {fullscreen}, LedgeVisibility::shown, whole},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScreenLedges ledges =
        ScreenLedges::build(c.windows, laptopScreen(), kOwnPID, dock, false);
    // Calling back() on an empty vector is undefined, so the test stops here if the ledge was
    // dropped instead of being marked hidden.
    ASSERT_FALSE(ledges.tops.empty());
    const LedgeGeometry& top = ledges.tops.back();
    EXPECT_EQ(top.id, LedgeID::dock(1));
    EXPECT_EQ(top.minX, 400);
    EXPECT_EQ(top.maxX, 1040);
    EXPECT_EQ(top.y, 834);
    EXPECT_EQ(top.visibility, c.visibility);
    EXPECT_EQ(top.exposedIntervals, c.intervals);
  }
}

TEST(ScreenLedges, OnlyThisProcessesWindowsAreLeftOut) {
  const std::vector<TrackedWindow> windows{window(1, Rect{100, 300, 600, 400}, kOwnPID),
                                           window(2, Rect{800, 300, 300, 200}, 11)};
  // The rule is equality with the given process number. Window 2's owner 11 differs from 10, so
  // only window 1 drops out, from the tops and the bottoms alike.
  const ScreenLedges ledges =
      ScreenLedges::build(windows, laptopScreen(), kOwnPID, std::nullopt, true);
  ASSERT_EQ(ledges.tops.size(), 1u);
  EXPECT_EQ(ledges.tops[0].id, LedgeID::window(2));
  ASSERT_EQ(ledges.bottoms.size(), 1u);
  EXPECT_EQ(ledges.bottoms[0].windowNumber, 2);
}

struct SizeCase {
  const char* name;
  Rect frame;
  bool hasLedge;
};
// Both limits are inclusive and each applies alone: 60 by 200 and 300 by 30 count, while 59 by 200
// and 300 by 29 fail on one side although the other is ample.
const SizeCase kSizeCases[] = {
    {"59 points wide", Rect{100, 300, 59, 200}, false},
    {"60 points wide", Rect{100, 300, 60, 200}, true},
    {"29 points high", Rect{100, 300, 300, 29}, false},
    {"30 points high", Rect{100, 300, 300, 30}, true},
};

TEST(ScreenLedges, WindowsBelowSixtyByThirtyPointsHoldNoSnow) {
  for (const SizeCase& c : kSizeCases) {
    SCOPED_TRACE(c.name);
    const std::vector<TrackedWindow> windows{window(7, c.frame)};
    const ScreenLedges ledges =
        ScreenLedges::build(windows, laptopScreen(), kOwnPID, std::nullopt, true);
    EXPECT_EQ(ledges.tops.size(), c.hasLedge ? 1u : 0u);
    EXPECT_EQ(ledges.bottoms.size(), c.hasLedge ? 1u : 0u);
  }
}

TEST(ScreenLedges, AFourteenPointPieceHoldsSnowButGrowsNoIcicles) {
  // Window 8 covers all of window 101's edges but their leftmost 14 points.
  const std::vector<TrackedWindow> windows{window(8, Rect{114, 100, 700, 650}),
                                           window(101, Rect{100, 300, 600, 400})};
  // Window 8 spans global y 100 to 750 and x 114 to 814, so it crosses window 101's top at 700 as
  // well as its bottom at 300. What is left, 100 to 114, is enough for a top ledge but too short
  // for a bottom one.
  const ScreenLedges ledges =
      ScreenLedges::build(windows, laptopScreen(), kOwnPID, std::nullopt, true);
  ASSERT_EQ(ledges.tops.size(), 2u);
  EXPECT_EQ(ledges.tops[1], windowTop(101, 100, 700, 200, {{100, 114}}));
  // Window 101 has no entry here at all, rather than one with an empty interval list. Window 8 is
  // in front and keeps its bottom.
  ASSERT_EQ(ledges.bottoms.size(), 1u);
  EXPECT_EQ(ledges.bottoms[0].windowNumber, 8);
}

TEST(ScreenLedges, WithoutIciclesThereAreNoBottomLedges) {
  const std::vector<TrackedWindow> windows{window(101, Rect{100, 300, 600, 400})};
  // The last argument of build switches the bottom ledges on or off and leaves the tops as they
  // are.
  const ScreenLedges ledges =
      ScreenLedges::build(windows, laptopScreen(), kOwnPID, std::nullopt, false);
  EXPECT_EQ(ledges.tops.size(), 1u);
  EXPECT_TRUE(ledges.bottoms.empty());
}

TEST(ScreenLedges, ATopAboveTheMenuBarsLowerEdgeIsNoLedge) {
  // The visible frame ends at 875; a top at 877 lies under the menu bar.
  const std::vector<TrackedWindow> windows{window(9, Rect{100, 300, 600, 577}),
                                           window(10, Rect{800, 300, 300, 576})};
  // The tops are 300 + 577 = 877 and 300 + 576 = 876 against the limit of 875. One point over is
  // accepted and two are not, so a top need not match the visible frame exactly. Window 10's ledge
  // then lies at 900 - 876 = 24.
  const ScreenLedges ledges =
      ScreenLedges::build(windows, laptopScreen(), kOwnPID, std::nullopt, false);
  ASSERT_EQ(ledges.tops.size(), 1u);
  EXPECT_EQ(ledges.tops[0].id, LedgeID::window(10));
  EXPECT_FLOAT_EQ(ledges.tops[0].y, 24);
}

// In both cases the window fills the visible frame up to its top. With nothing reserved that top
// is the screen's own, local y 0, and gives no ledge; under the panel it is 1080 - 1052 = 28 and
// does.
TEST(ScreenLedges, AMaximizedWindowCarriesSnowOnlyUnderATopPanel) {
  struct Case {
    const char* name;
    // The visible frame's top, in the screen's global space (y up).
    double visibleTop;
    bool hasLedge;
  };
  const Case cases[] = {
      {"nothing reserved at the top of the screen", 1080, false},
      {"a 28-point top panel", 1052, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScreenDescriptor screen(2, Rect{0, 0, 1920, 1080}, Rect{0, 0, 1920, c.visibleTop}, 1,
                                  true, std::nullopt, std::nullopt);
    const std::vector<TrackedWindow> windows{window(9, Rect{0, 0, 1920, c.visibleTop})};
    const ScreenLedges ledges = ScreenLedges::build(windows, screen, kOwnPID, std::nullopt, false);
    ASSERT_EQ(ledges.tops.size(), c.hasLedge ? 1u : 0u);
    if (c.hasLedge) {
      EXPECT_FLOAT_EQ(ledges.tops[0].y, 28);
    }
  }
}

}  // namespace
}  // namespace mistvale
