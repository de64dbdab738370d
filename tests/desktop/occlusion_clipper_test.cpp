/*
 * Checks which parts of window edges stay uncovered, for snow on top edges and icicles on bottom
 * edges. Windows are listed front to back; an edge starts as one interval clipped to the screen,
 * loses the span of the windows in front that reach it, and gives up pieces that are too short.
 * Whether a window hides others and whether its own edge lies in the permitted band are separate
 * questions, so a window can hide without yielding a segment. The interval functions are also
 * tested alone, with y growing upwards throughout.
 */
#include "core/desktop/occlusion_clipper.h"

#include <gtest/gtest.h>

#include <unordered_set>
#include <vector>

namespace mistvale {
namespace {

constexpr std::int32_t kOwnPID = 1;
constexpr std::int32_t kOtherPID = 2;
const Rect kScreen{0, 0, 1512, 982};
const Rect kCeiling{0, 0, 1512, 949};

TrackedWindow window(std::int64_t number, Rect frame, std::int32_t pid = kOtherPID,
                     std::int64_t layer = 0, double alpha = 1) {
  return TrackedWindow{
      .windowNumber = number, .ownerPID = pid, .layer = layer, .frame = frame, .alpha = alpha};
}

std::vector<ExposedSegment> tops(const std::vector<TrackedWindow>& windows,
                                 std::optional<Rect> ceiling = kCeiling) {
  // Windows narrower than 60 or lower than 30 are ignored, and pieces shorter than 12 are dropped.
  // The tests below sit right at these numbers, so changing one here shifts their expected
  // results.
  return OcclusionClipper::exposedTopSegments(windows, kOwnPID, ceiling, kScreen, 60, 30, 12);
}

std::vector<ExposedBottomSegment> bottoms(const std::vector<TrackedWindow>& windows) {
  return OcclusionClipper::exposedBottomSegments(windows, kOwnPID, kCeiling, kScreen, 60, 30, 16);
}

const Rect kBack{200, 300, 800, 400};  // top edge at y 700, bottom edge at y 300

TEST(OcclusionClipper, SingleWindowTopEdge) {
  const auto segments = tops({window(10, kBack)});
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0], ExposedSegment(10, 200, 1000, 700, kBack));
  EXPECT_EQ(segments[0].width(), 800);
}

TEST(OcclusionClipper, FrontWindowSplitsTheBackEdge) {
  const Rect front{400, 650, 200, 300};
  // The front window spans y 650 to 950 and so crosses the back edge at 700, cutting 400 to 600
  // out of 200 to 1000. Segments come out in window order, then from left to right.
  const auto segments = tops({window(11, front), window(10, kBack)});
  const std::vector<ExposedSegment> expected{
      ExposedSegment(11, 400, 600, 950, front),
      ExposedSegment(10, 200, 400, 700, kBack),
      ExposedSegment(10, 600, 1000, 700, kBack),
  };
  EXPECT_EQ(segments, expected);
}

TEST(OcclusionClipper, OccluderReachAroundTheTopEdge) {
  struct Case {
    const char* name;
    Rect front;
    bool hides;
  };
  // The back edge is at y 700. A front window hides it when its bottom is no more than 2 above and
  // its top no more than 1 below, so small gaps still count as cover. Two back pieces mean the
  // edge was cut, one that it was left whole.
  const Case cases[] = {
      {"bottom 2 above the edge", Rect{400, 702, 200, 100}, true},
      {"bottom 3 above the edge", Rect{400, 703, 200, 100}, false},
      {"top 1 below the edge", Rect{400, 599, 200, 100}, true},
      {"top 2 below the edge", Rect{400, 598, 200, 100}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto segments = tops({window(11, c.front), window(10, kBack)});
    std::size_t backSegments = 0;
    for (const auto& s : segments)
      backSegments += s.windowNumber == 10 ? 1 : 0;
    EXPECT_EQ(backSegments, c.hides ? 2u : 1u);
  }
}

TEST(OcclusionClipper, SkippedWindowsHideNothingAndYieldNothing) {
  struct Case {
    const char* name;
    TrackedWindow front;
  };
  const Rect frontFrame{400, 650, 200, 300};
  // Each front window would cut the back edge but for one property, so a single unbroken segment
  // shows that this property alone excludes it.
  const Case cases[] = {
      {"narrow", window(11, Rect{400, 650, 59, 300})},
      {"low", window(11, Rect{400, 650, 200, 29})},
      {"other layer", window(11, frontFrame, kOtherPID, 3)},
      {"own process", window(11, frontFrame, kOwnPID)},
      {"transparent", window(11, frontFrame, kOtherPID, 0, 0.01)},
      {"off screen flag", TrackedWindow{.windowNumber = 11,
                                        .ownerPID = kOtherPID,
                                        .layer = 0,
                                        .frame = frontFrame,
                                        .isOnscreen = false}},
      {"outside the screen", window(11, Rect{2000, 650, 200, 300})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto segments = tops({c.front, window(10, kBack)});
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0], ExposedSegment(10, 200, 1000, 700, kBack));
  }
}

TEST(OcclusionClipper, EdgeOutsideTheBandStillHides) {
  // This window reaches above the ceiling, so it carries no snow, but it covers the back edge.
  const Rect tall{400, 600, 200, 360};
  const auto segments = tops({window(11, tall), window(10, kBack)});
  ASSERT_EQ(segments.size(), 2u);
  // The front window's top is at 960, beyond the band, so both segments are the back window's
  // pieces on either side of it.
  EXPECT_EQ(segments[0].windowNumber, 10);
  EXPECT_EQ(segments[1].windowNumber, 10);
}

TEST(OcclusionClipper, ClipsToTheScreen) {
  const Rect wide{1000, 300, 800, 400};
  const auto segments = tops({window(10, wide)});
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0].minX, 1000);
  EXPECT_EQ(segments[0].maxX, 1512);
}

TEST(OcclusionClipper, MinimumPieceWidth) {
  // The front window leaves 11 points at the left and 12 at the right of the back edge.
  const Rect back{200, 300, 300, 400};
  const Rect front{211, 650, 277, 100};
  // The back edge runs from 200 to 500 and the front covers 211 to 488. The first segment is the
  // front window's own, so the surviving 12-point piece is at index 1.
  const auto segments = tops({window(11, front), window(10, back)});
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[1], ExposedSegment(10, 488, 500, 700, back));
}

TEST(OcclusionClipper, TopBand) {
  struct Case {
    const char* name;
    double top;
    bool carriesSnow;
  };
  // The band includes both of its ends, from 1 above the screen's bottom to 1 above the ceiling. A
  // top at 1 means a frame that starts at y -399.
  const Case cases[] = {
      {"under the menu bar", 949, true}, {"ceiling + 1", 950, true},
      {"ceiling + 2", 951, false},       {"screen top", 982, false},
      {"screen bottom + 1", 1, true},    {"screen bottom + 0.5", 0.5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The lowest cases hang below the screen and reach just onto it.
    const Rect frame{200, c.top - 400, 800, 400};
    EXPECT_EQ(tops({window(10, frame)}).size(), c.carriesSnow ? 1u : 0u);
  }
}

TEST(OcclusionClipper, ATopEdgeNeedsRoomForItsPileBelowTheScreensTop) {
  // The screen's top is at 982; without a ceiling nothing is reserved at the top of the screen.
  struct Case {
    const char* name;
    std::optional<Rect> ceiling;
    double top;
    bool carriesSnow;
  };
  const Rect thinStrut{0, 0, 1512, 979};
  // Two limits apply together: a top may be at most 1 above the ceiling and must be at least 6
  // below the screen's top. Under the 3-point strut, 979 passes the first but fails the second,
  // since only 976 and lower leave 6 points. Under the panel, 949 meets both.
  const Case cases[] = {
      {"no ceiling, a maximized window at the screen's top", std::nullopt, 982, false},
      {"no ceiling, 1 above the screen's top", std::nullopt, 983, false},
      {"no ceiling, 5 below the screen's top", std::nullopt, 977, false},
      {"no ceiling, 6 below it", std::nullopt, 976, true},
      {"no ceiling, far below it", std::nullopt, 700, true},
      {"the ceiling is the whole screen", kScreen, 982, false},
      {"the ceiling is the whole screen, 6 below its top", kScreen, 976, true},
      {"a 3-point strut, the window under it", thinStrut, 979, false},
      {"a 3-point strut, 6 below the screen's top", thinStrut, 976, true},
      {"a top panel, a maximized window under it", kCeiling, 949, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tops({window(10, Rect{200, c.top - 400, 800, 400})}, c.ceiling).size(),
              c.carriesSnow ? 1u : 0u);
  }
}

TEST(OcclusionClipper, AWindowAtTheScreensTopStillHidesTheEdgesBehindIt) {
  const Rect maximized{0, 0, 1512, 982};
  EXPECT_TRUE(tops({window(11, maximized), window(10, kBack)}, std::nullopt).empty());
}

TEST(OcclusionClipper, BottomBand) {
  struct Case {
    const char* name;
    double bottom;
    bool growsIcicles;
  };
  // Bottom edges have a band of their own, 18 to 945 with both ends included. The frame is exactly
  // 30 high, the least height that is not ignored.
  const Case cases[] = {
      {"17", 17, false}, {"18", 18, true}, {"945", 945, true}, {"946", 946, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rect frame{200, c.bottom, 800, 30};
    const auto segments = bottoms({window(10, frame)});
    ASSERT_EQ(segments.size(), c.growsIcicles ? 1u : 0u);
    if (c.growsIcicles) {
      EXPECT_EQ(segments[0], ExposedBottomSegment(10, 200, 1000, c.bottom, frame));
    }
  }
}

TEST(OcclusionClipper, OccluderReachAroundTheBottomEdge) {
  struct Case {
    const char* name;
    Rect front;
    bool hides;
  };
  // The reach is the mirror image of the top edge's: 1 above and 2 below the edge at y 300. In
  // both cases the wider tolerance lies outside the back window.
  const Case cases[] = {
      {"bottom 1 above the edge", Rect{400, 301, 200, 100}, true},
      {"bottom 2 above the edge", Rect{400, 302, 200, 100}, false},
      {"top 2 below the edge", Rect{400, 198, 200, 100}, true},
      {"top 3 below the edge", Rect{400, 197, 200, 100}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t backSegments = 0;
    for (const auto& s : bottoms({window(11, c.front), window(10, kBack)})) {
      backSegments += s.windowNumber == 10 ? 1 : 0;
    }
    EXPECT_EQ(backSegments, c.hides ? 2u : 1u);
  }
}

TEST(OcclusionClipper, AnEdgeIsCutByTheWindowsInFrontOfItsOwn) {
  // An edge from 200 to 1000 at y 100, such as a panel's top edge.
  struct Case {
    const char* name;
    std::vector<TrackedWindow> inFront;
    std::vector<XInterval> expected;
  };
  // The edge does not belong to a listed window, so the whole list counts as being in front. The
  // usual filters still apply: this process's windows, other layers and small windows cut nothing.
  // A window that covers 211 onwards leaves 11 points, which are dropped, so the result is empty;
  // from 212 the 12 points stay.
  const Case cases[] = {
      {"nothing in front", {}, {{200, 1000}}},
      {"a window over its middle", {window(1, Rect{400, 50, 200, 300})}, {{200, 400}, {600, 1000}}},
      {"a window over all of it", {window(1, kScreen)}, {}},
      {"a window leaving an 11-point piece", {window(1, Rect{211, 0, 1000, 300})}, {}},
      {"a window leaving a 12-point piece", {window(1, Rect{212, 0, 1000, 300})}, {{200, 212}}},
      {"a window standing 3 points above it", {window(1, Rect{400, 103, 200, 300})}, {{200, 1000}}},
      {"a window ending 1 point under it",
       {window(1, Rect{400, 0, 200, 99})},
       {{200, 400}, {600, 1000}}},
      {"a window ending 1.5 points under it", {window(1, Rect{400, 0, 200, 98.5})}, {{200, 1000}}},
      {"this process's window", {window(1, kScreen, kOwnPID)}, {{200, 1000}}},
      {"another panel", {window(1, kScreen, kOtherPID, 20)}, {{200, 1000}}},
      {"a window too small", {window(1, Rect{400, 50, 59, 300})}, {{200, 1000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OcclusionClipper::exposedEdgeIntervals(c.inFront, kOwnPID, kScreen, 200, 1000, 100,
                                                     60, 30, 12),
              c.expected);
  }
}

TEST(OcclusionClipper, SubtractInterval) {
  struct Case {
    const char* name;
    std::vector<XInterval> intervals;
    double from;
    double to;
    std::vector<XInterval> expected;
  };
  // Merely touching an interval changes nothing and leaves no zero-width piece behind. A reversed
  // or empty range must be ignored: cutting 30 to 20 naively would give 0 to 30 and 20 to 100,
  // which overlap, and cutting 30 to 30 would split one interval in two.
  const Case cases[] = {
      {"middle", {{0, 100}}, 20, 30, {{0, 20}, {30, 100}}},
      {"touching end", {{0, 100}}, 100, 200, {{0, 100}}},
      {"touching start", {{0, 100}}, -50, 0, {{0, 100}}},
      {"reversed", {{0, 100}}, 30, 20, {{0, 100}}},
      {"empty removal", {{0, 100}}, 30, 30, {{0, 100}}},
      {"covers all", {{0, 100}}, -10, 150, {}},
      {"left part", {{0, 100}}, 0, 40, {{40, 100}}},
      {"across two", {{0, 100}, {200, 300}}, 50, 250, {{0, 50}, {250, 300}}},
      {"between", {{0, 100}, {200, 300}}, 120, 180, {{0, 100}, {200, 300}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OcclusionClipper::subtractInterval(c.intervals, c.from, c.to), c.expected);
  }
}

TEST(OcclusionClipper, SegmentEqualityAndHashing) {
  const ExposedSegment a(1, 0, 10, 5, Rect{0, 0, 10, 5});
  const ExposedSegment b(1, 0, 11, 5, Rect{0, 0, 10, 5});
  EXPECT_NE(a, b);
  // The values differ only in their right end, 10 against 11, so the repeated one merges and two
  // remain.
  EXPECT_EQ(std::unordered_set<ExposedSegment>({a, a, b}).size(), 2u);
  const ExposedBottomSegment c(1, 0, 10, 5, Rect{0, 0, 10, 5});
  EXPECT_EQ(std::unordered_set<ExposedBottomSegment>({c, c}).size(), 1u);
  EXPECT_EQ(c.width(), 10);
}

}  // namespace
}  // namespace mistvale
