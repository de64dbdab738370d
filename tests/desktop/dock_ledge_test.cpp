/*
 * Checks how DockLedge finds the edge that snow rests on, by three routes. detect wants both room
 * left beside the visible frame and a fitting window, of the dock process if one is given.
 * detectEdgeWindow needs no such room and takes panels of any owner, and detectCompositorPanel
 * works from a strip recorded on the screen when no dock window stands in it. Screens and windows
 * are given with y growing upwards in a space shared by all monitors; a ledge is in its screen's
 * own space with y growing downwards from the top.
 */
#include "core/desktop/dock_ledge.h"

#include <gtest/gtest.h>

#include <optional>
#include <unordered_set>
#include <vector>

namespace mistvale {
namespace {

constexpr std::int32_t kDockPID = 77;
// Unlike the process id, which is just a number handed to detect, the layer matters by itself: the
// same window on layer 0 is refused by both window searches.
constexpr std::int64_t kDockLayer = 20;

ScreenDescriptor screenWithVisibleFrame(Rect visible, Rect frame = Rect{0, 0, 1512, 982}) {
  return ScreenDescriptor(5, frame, visible, 2, true, std::nullopt, std::nullopt);
}

// Bottom Dock with an inset of 70 points, menu bar 33.
ScreenDescriptor bottomDockScreen() {
  return screenWithVisibleFrame(Rect{0, 70, 1512, 879});
}

// The defaults pass the owner and layer checks, so a case that gives only a frame tests only the
// frame.
TrackedWindow dockWindow(Rect frame, std::int32_t pid = kDockPID, std::int64_t layer = kDockLayer) {
  return TrackedWindow{.windowNumber = 900, .ownerPID = pid, .layer = layer, .frame = frame};
}

TEST(DockLedge, FromTheDockWindow) {
  const std::vector<TrackedWindow> windows{dockWindow(Rect{356, 0, 800, 70})};
  const auto ledge = DockLedge::detect(bottomDockScreen(), windows, kDockPID);
  ASSERT_TRUE(ledge.has_value());
  // The ledge runs from 356 to 356 + 800 = 1156, and its top lies 982 − 70 = 912 below the top of
  // the screen.
  EXPECT_EQ(*ledge, DockLedge(5, DockPlacement::bottom, 356, 1156, 912, Rect{356, 912, 800, 70}));
}

// Where the visible frame leaves room for a Dock but no Dock window stands there (a panel on
// another monitor cut this one's work area, or the Dock is gone), nothing is made up: snow
// rests only on a window that is there.
TEST(DockLedge, NoDockWindowGivesNoneOnEveryEdge) {
  struct Case {
    const char* name;
    Rect visible;
  };
  // Each visible frame leaves 33 points at the top and 64 or 70 on one other side, for instance
  // 1512 − 1448 = 64 on the right.
  const Case cases[] = {
      {"bottom", Rect{0, 70, 1512, 879}},
      {"left", Rect{64, 0, 1448, 949}},
      {"right", Rect{0, 0, 1448, 949}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScreenDescriptor screen = screenWithVisibleFrame(c.visible);
    EXPECT_FALSE(DockLedge::detect(screen, {}, kDockPID).has_value());
    // Not knowing the dock process lifts the check of the owner, not the need for a window.
    EXPECT_FALSE(DockLedge::detect(screen, {}, std::nullopt).has_value());
  }
}

TEST(DockLedge, NoDockSpaceGivesNone) {
  // FromTheDockWindow accepts this very window, so what refuses it here is the screen.
  const std::vector<TrackedWindow> windows{dockWindow(Rect{356, 0, 800, 70})};
  // Only the menu bar is taken from the frame.
  EXPECT_FALSE(DockLedge::detect(screenWithVisibleFrame(Rect{0, 0, 1512, 949}), windows, kDockPID)
                   .has_value());
  // An inset of exactly 4 points does not count; 4.5 does.
  const std::vector<TrackedWindow> thin{dockWindow(Rect{356, 0, 800, 30})};
  // The window is 30 points high in both calls, so only the inset of the visible frame decides
  // between them.
  EXPECT_FALSE(
      DockLedge::detect(screenWithVisibleFrame(Rect{0, 4, 1512, 945}), thin, kDockPID).has_value());
  EXPECT_TRUE(DockLedge::detect(screenWithVisibleFrame(Rect{0, 4.5, 1512, 944.5}), thin, kDockPID)
                  .has_value());
  // A screen without area.
  EXPECT_FALSE(DockLedge::detect(screenWithVisibleFrame(Rect{0, 70, 0, 879}, Rect{0, 0, 0, 982}),
                                 windows, kDockPID)
                   .has_value());
}

TEST(DockLedge, DockWindowClippedTooShortGivesNone) {
  // Only 1512 − 1497 = 15 of the window's 800 points lie on the screen, and the length that counts
  // is the one left after clipping.
  const std::vector<TrackedWindow> windows{dockWindow(Rect{1497, 0, 800, 70})};
  EXPECT_FALSE(DockLedge::detect(bottomDockScreen(), windows, kDockPID).has_value());
}

TEST(DockLedge, WindowsThatAreNotTheDock) {
  struct Case {
    const char* name;
    TrackedWindow window;
  };
  // These rows are variations on the 800 by 70 window that FromTheDockWindow accepts. Four of them
  // sit one point beyond a limit whose accepted side is in WindowShapesThatAreTheDock: width 59
  // against 60, height 19 against 20 and 111 against 110, and bottom edge at 75 against 74. Change
  // both tables together when a limit moves.
  const Case cases[] = {
      {"screen sized", dockWindow(Rect{0, 0, 1452, 884})},
      {"layer 0", dockWindow(Rect{356, 0, 800, 70}, kDockPID, 0)},
      {"other process", dockWindow(Rect{356, 0, 800, 70}, 5)},
      {"transparent", TrackedWindow{.windowNumber = 900,
                                    .ownerPID = kDockPID,
                                    .layer = kDockLayer,
                                    .frame = Rect{356, 0, 800, 70},
                                    .alpha = 0.01}},
      {"off screen flag", TrackedWindow{.windowNumber = 900,
                                        .ownerPID = kDockPID,
                                        .layer = kDockLayer,
                                        .frame = Rect{356, 0, 800, 70},
                                        .isOnscreen = false}},
      {"other screen", dockWindow(Rect{2000, 0, 800, 70})},
      {"too narrow", dockWindow(Rect{356, 0, 59, 70})},
      {"too wide", dockWindow(Rect{0, 0, 1452, 70})},
      {"too low", dockWindow(Rect{356, 0, 800, 19})},
      {"too tall", dockWindow(Rect{356, 0, 800, 111})},
      {"too high up", dockWindow(Rect{356, 75, 800, 70})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<TrackedWindow> windows{c.window};
    EXPECT_FALSE(DockLedge::detect(bottomDockScreen(), windows, kDockPID).has_value());
  }
}

TEST(DockLedge, WindowShapesThatAreTheDock) {
  struct Case {
    const char* name;
    Rect frame;
  };
  // All three stand on the accepted side of a limit, with the same 70-point inset as the refused
  // windows. A window need not touch the screen's edge: one that starts 74 points up still counts.
  const Case cases[] = {
      {"lowest sizes", Rect{356, 0, 60, 20}},
      {"tallest", Rect{356, 0, 800, 110}},
      {"highest position", Rect{356, 74, 800, 70}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<TrackedWindow> windows{dockWindow(c.frame)};
    const auto ledge = DockLedge::detect(bottomDockScreen(), windows, kDockPID);
    ASSERT_TRUE(ledge.has_value());
    EXPECT_EQ(ledge->minX, 356);
    // The ledge follows the window's real width even at the smallest size: 356 + 60 = 416.
    EXPECT_EQ(ledge->maxX, 356 + c.frame.width);
  }
}

TEST(DockLedge, AnyOwnerWithoutDockProcess) {
  // Owner 5 is refused when kDockPID is given, as the "other process" row shows; passing no
  // process id makes the same window acceptable.
  const std::vector<TrackedWindow> windows{dockWindow(Rect{356, 0, 800, 70}, 5)};
  const auto ledge = DockLedge::detect(bottomDockScreen(), windows, std::nullopt);
  ASSERT_TRUE(ledge.has_value());
  EXPECT_EQ(ledge->minX, 356);
}

// The areas are 300 × 60 = 18000 and twice 600 × 60 = 36000. The list runs from front to back, so
// of the two equal windows the earlier one, at 500, must win; sorting the list differently would
// change the result.
TEST(DockLedge, LargestCandidateWinsFrontmostOnTies) {
  TrackedWindow small = dockWindow(Rect{100, 0, 300, 60});
  TrackedWindow large = dockWindow(Rect{500, 0, 600, 60});
  TrackedWindow tiedBehind = dockWindow(Rect{400, 0, 600, 60});
  const std::vector<TrackedWindow> windows{small, large, tiedBehind};
  const auto ledge = DockLedge::detect(bottomDockScreen(), windows, kDockPID);
  ASSERT_TRUE(ledge.has_value());
  EXPECT_EQ(ledge->minX, 500);
  // The window is lower than the Dock's inset: the ledge keeps its own height.
  EXPECT_EQ(ledge->localDockRect, (Rect{500, 922, 600, 60}));
}

TEST(DockLedge, LeftDockWindowOnASecondScreen) {
  const Rect frame{1512, -200, 1920, 1080};
  // The visible frame starts at 1582, 70 points right of the frame's own 1512, which marks the
  // left side as the one with room for a dock.
  const ScreenDescriptor screen(9, frame, Rect{1582, -200, 1850, 1055}, 1, false, std::nullopt,
                                std::nullopt);
  const std::vector<TrackedWindow> windows{dockWindow(Rect{1512, 100, 70, 500})};
  const auto ledge = DockLedge::detect(screen, windows, kDockPID);
  // The screen's origin is taken off, so 1512 becomes 0. The screen's top is at −200 + 1080 = 880
  // and the window's at 100 + 500 = 600. For a side dock the ledge spans its thickness, here 0 to
  // 70, at the height of its upper end.
  ASSERT_TRUE(ledge.has_value());
  // Local top: 880 − 600 = 280.
  EXPECT_EQ(*ledge, DockLedge(9, DockPlacement::left, 0, 70, 280, Rect{0, 280, 70, 500}));
}

// A 1920 × 1080 screen, as an X11 desktop reports it: its panels' struts (or none) make the
// visible frame, the windows of the dock type stand on layer 20 and belong to any program.
ScreenDescriptor desktopScreen(Rect visible = Rect{0, 0, 1920, 1080}) {
  // The visible frame covers the whole screen unless a caller gives another, so the panels found
  // below are found by their windows alone, with no room reserved for them.
  return ScreenDescriptor(3, Rect{0, 0, 1920, 1080}, visible, 1, true, std::nullopt, std::nullopt);
}

TEST(DockLedge, EdgePanelsOfAnyWidthAndOwnerAreTheDock) {
  struct Case {
    const char* name;
    std::vector<TrackedWindow> windows;
    std::optional<DockLedge> expected;
  };
  // Top panels never count, even when larger: the one of 1920 × 28 = 53760 is passed over for a
  // bottom dock of 600 × 56 = 33600. Full width is no obstacle, unlike in detect. Refused are a
  // thickness of 2, a bottom edge 40 points up, and a height of 360, which is a third of 1080. In
  // the last row clipping leaves 1920 − 1908 = 12 points of length.
  const Case cases[] = {
      {"full-width bottom panel",
       {dockWindow(Rect{0, 0, 1920, 30}, 5)},
       DockLedge(3, DockPlacement::bottom, 0, 1920, 1050, Rect{0, 1050, 1920, 30})},
      {"a centred dock of its own program",
       {dockWindow(Rect{610, 0, 700, 64}, 6)},
       DockLedge(3, DockPlacement::bottom, 610, 1310, 1016, Rect{610, 1016, 700, 64})},
      {"a top panel in front of a bottom dock of another program",
       {dockWindow(Rect{0, 1052, 1920, 28}, 5), dockWindow(Rect{660, 0, 600, 56}, 6)},
       DockLedge(3, DockPlacement::bottom, 660, 1260, 1024, Rect{660, 1024, 600, 56})},
      {"a bottom panel wins over a side panel",
       {dockWindow(Rect{0, 0, 64, 1080}, 5), dockWindow(Rect{64, 0, 1856, 40}, 6)},
       DockLedge(3, DockPlacement::bottom, 64, 1920, 1040, Rect{64, 1040, 1856, 40})},
      {"a left panel below a top bar",
       {dockWindow(Rect{0, 0, 64, 1052}, 5)},
       DockLedge(3, DockPlacement::left, 0, 64, 28, Rect{0, 28, 64, 1052})},
      {"a right panel",
       {dockWindow(Rect{1872, 200, 48, 600}, 5)},
       DockLedge(3, DockPlacement::right, 1872, 1920, 280, Rect{1872, 280, 48, 600})},
      {"a panel spanning two monitors is clipped to this one",
       {dockWindow(Rect{0, 0, 3840, 32}, 5)},
       DockLedge(3, DockPlacement::bottom, 0, 1920, 1048, Rect{0, 1048, 1920, 32})},
      {"only a top panel", {dockWindow(Rect{0, 1052, 1920, 28}, 5)}, std::nullopt},
      {"an auto-hidden panel's sliver", {dockWindow(Rect{0, 0, 1920, 2}, 5)}, std::nullopt},
      {"a floating panel above the edge", {dockWindow(Rect{600, 40, 700, 60}, 5)}, std::nullopt},
      {"a window of the normal layer", {dockWindow(Rect{0, 0, 1920, 30}, 5, 0)}, std::nullopt},
      {"a screen-sized dock window", {dockWindow(Rect{0, 0, 1920, 1080}, 5)}, std::nullopt},
      {"a panel reaching a third up the screen",
       {dockWindow(Rect{0, 0, 1920, 360}, 5)},
       std::nullopt},
      {"a panel on another monitor", {dockWindow(Rect{1920, 0, 1920, 30}, 5)}, std::nullopt},
      {"clipped too short to hold snow", {dockWindow(Rect{1908, 0, 600, 30}, 5)}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole optional is compared, so a row that expects none also fails if any ledge is found.
    EXPECT_EQ(DockLedge::detectEdgeWindow(desktopScreen(), c.windows), c.expected);
  }
}

TEST(DockLedge, LargestEdgePanelWinsFrontmostOnTies) {
  // All three touch the bottom edge. The first has the smaller area, 300 × 40 = 12000 against
  // 24000, so being in front does not help it; the order decides only between the other two.
  const std::vector<TrackedWindow> windows{
      TrackedWindow{
          .windowNumber = 1, .ownerPID = 5, .layer = kDockLayer, .frame = Rect{0, 0, 300, 40}},
      TrackedWindow{
          .windowNumber = 2, .ownerPID = 6, .layer = kDockLayer, .frame = Rect{400, 0, 600, 40}},
      TrackedWindow{
          .windowNumber = 3, .ownerPID = 7, .layer = kDockLayer, .frame = Rect{1100, 0, 600, 40}},
  };
  const auto ledge = DockLedge::detectEdgeWindow(desktopScreen(), windows);
  ASSERT_TRUE(ledge.has_value());
  EXPECT_EQ(ledge->minX, 400);
}

// Cinnamon draws its panel inside its compositor: no window, only the strip its work area keeps
// at the bottom of one monitor. That strip's top edge is the ledge where the screen has one and
// no dock window stands in it.
TEST(DockLedge, CompositorPanelStripWithoutAWindowIsTheDock) {
  const Rect frame{0, 0, 1920, 1080};
  struct StripCase {
    const char* name;
    std::optional<Rect> strip;
    std::vector<TrackedWindow> windows;
    std::optional<DockLedge> expected;
  };
  // A hidden window or one of another layer does not take the strip's place; a visible dock window
  // does, and detectEdgeWindow accepts windows of that kind, so one panel is not reported by both.
  // A strip must be thicker than 4 points and thinner than 360, a third of 1080.
  const StripCase cases[] = {
      {"a 40-point strip",
       Rect{0, 0, 1920, 40},
       {},
       DockLedge(5, DockPlacement::bottom, 0, 1920, 1040, Rect{0, 1040, 1920, 40})},
      {"a monitor with no strip", std::nullopt, {}, std::nullopt},
      {"a dock window stands in the strip",
       Rect{0, 0, 1920, 40},
       {dockWindow(Rect{0, 0, 1920, 40})},
       std::nullopt},
      {"a hidden dock window does not count",
       Rect{0, 0, 1920, 40},
       {TrackedWindow{.windowNumber = 9,
                      .ownerPID = 1,
                      .layer = kDockLayer,
                      .frame = Rect{0, 0, 1920, 40},
                      .isOnscreen = false}},
       DockLedge(5, DockPlacement::bottom, 0, 1920, 1040, Rect{0, 1040, 1920, 40})},
      {"an ordinary window over the strip does not count",
       Rect{0, 0, 1920, 40},
       {dockWindow(Rect{100, 0, 800, 600}, 5, 0)},
       DockLedge(5, DockPlacement::bottom, 0, 1920, 1040, Rect{0, 1040, 1920, 40})},
      {"a sliver of 4 points", Rect{0, 0, 1920, 4}, {}, std::nullopt},
      {"a third of the screen is no panel", Rect{0, 0, 1920, 360}, {}, std::nullopt},
  };
  for (const StripCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The visible frame keeps 40 points free at the bottom in every row, even the one without a
    // strip. That row expects none, so the inset alone must not be taken for a panel.
    ScreenDescriptor screen(5, frame, Rect{0, 40, 1920, 1040}, 1, true, std::nullopt, std::nullopt);
    screen.compositorPanelStrip = c.strip;
    EXPECT_EQ(DockLedge::detectCompositorPanel(screen, c.windows), c.expected);
  }
  // On a second monitor to the right the ledge is in that monitor's own space.
  ScreenDescriptor right(6, Rect{1920, 0, 1280, 1024}, Rect{1920, 0, 1280, 1024}, 1, false,
                         std::nullopt, std::nullopt);
  // The strip is given in the shared space, like a window's frame, so it starts at 1920. The ledge
  // subtracts that and starts at 0, with its top at 1024 − 32 = 992. Here the visible frame is the
  // full frame, and the strip still counts.
  right.compositorPanelStrip = Rect{1920, 0, 1280, 32};
  EXPECT_EQ(DockLedge::detectCompositorPanel(right, {}),
            DockLedge(6, DockPlacement::bottom, 0, 1280, 992, Rect{0, 992, 1280, 32}));
}

TEST(DockLedge, EqualityAndHashing) {
  const DockLedge a(5, DockPlacement::bottom, 1, 2, 3, Rect{1, 3, 1, 4});
  DockLedge b = a;
  EXPECT_EQ(a, b);
  // Only the placement differs now, which must be enough to make the two unequal though all the
  // numbers agree.
  b.placement = DockPlacement::left;
  EXPECT_NE(a, b);
  // The repeated value merges only if equal ledges also hash alike, so three insertions leave two
  // elements.
  const std::unordered_set<DockLedge> set{a, a, b};
  EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace mistvale
