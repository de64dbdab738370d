/*
 * Checks how the edge space that panels reserve cuts into monitors. visibleAreaOfMonitor shrinks
 * one monitor by the struts that end inside it, while rootStrutInsets gives the thickest strut per
 * side for the whole root window. Thickness is measured from the root's edge, not the monitor's,
 * so a strut must first cross any gap or other monitor in between.
 */
#include "platform/desktop/x11_struts.h"

#include <gtest/gtest.h>

namespace mistvale {
namespace {

// The largest end a range can have, standing for "to the far edge". Adding 1 to it in 32 bits
// would wrap to 0, so range arithmetic has to allow for it.
constexpr std::uint32_t kAll = 0xFFFFFFFF;

// A root window of two monitors side by side: 1920 × 1080 at the left, 1280 × 1024 at the
// right, top-aligned.
constexpr PixelRect kRoot{0, 0, 3200, 1080};
constexpr PixelRect kLeft{0, 0, 1920, 1080};
constexpr PixelRect kRight{1920, 0, 1280, 1024};

// The twelve values are the left, right, top and bottom thickness, then a start and end for each
// side in that order. Both ends are included, so 0 to 1919 covers 1920 columns.
StrutPartial bottomStrut(std::uint32_t thickness, std::uint32_t startX, std::uint32_t endX) {
  return {0, 0, 0, thickness, 0, 0, 0, 0, 0, 0, startX, endX};
}

struct StrutCase {
  const char* name;
  PixelRect monitor;
  std::vector<StrutPartial> struts;
  PixelRect expected;
};

TEST(VisibleAreaOfMonitor, SubtractsTheStrutsThatReachIntoTheMonitor) {
  // On the short monitor a strut of 86 has its inner edge at 1080 − 86 = 994, which takes 30 rows
  // from 1024. Top and bottom struts add up: 1080 − 28 − 40 = 1012. Two of 700 would cross, so the
  // height stops at 0 and y stays at 700 instead of the height going negative.
  const StrutCase cases[] = {
      {"no struts", kLeft, {}, kLeft},
      {"bottom panel on the left monitor", kLeft, {bottomStrut(40, 0, 1919)}, {0, 0, 1920, 1040}},
      {"that panel seen from the right monitor", kRight, {bottomStrut(40, 0, 1919)}, kRight},
      // The root is 56 pixels taller than the right monitor, so a bottom strut there must be
      // thicker than that to reach it.
      {"bottom panel on the short monitor",
       kRight,
       {bottomStrut(56 + 30, 1920, 3199)},
       {1920, 0, 1280, 994}},
      {"top bar over both", kLeft, {{0, 0, 28, 0, 0, 0, 0, 0, 0, kAll, 0, 0}}, {0, 28, 1920, 1052}},
      {"left panel", kLeft, {{64, 0, 0, 0, 0, 1079, 0, 0, 0, 0, 0, 0}}, {64, 0, 1856, 1080}},
      {"right panel", kRight, {{0, 48, 0, 0, 0, 0, 0, 1023, 0, 0, 0, 0}}, {1920, 0, 1232, 1024}},
      {"a range that misses the monitor",
       kLeft,
       {{64, 0, 0, 0, 2000, 2100, 0, 0, 0, 0, 0, 0}},
       kLeft},
      {"zero thickness", kLeft, {bottomStrut(0, 0, kAll)}, kLeft},
      {"reversed range", kLeft, {bottomStrut(40, 1000, 10)}, kLeft},
      {"top bar and bottom panel",
       kLeft,
       {{0, 0, 28, 0, 0, 0, 0, 0, 0, kAll, 0, 0}, bottomStrut(40, 0, kAll)},
       {0, 28, 1920, 1012}},
      {"panels that swallow the monitor",
       kLeft,
       {{0, 0, 700, 0, 0, 0, 0, 0, 0, kAll, 0, 0}, bottomStrut(700, 0, kAll)},
       {0, 700, 1920, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(visibleAreaOfMonitor(c.monitor, kRoot, c.struts), c.expected);
  }
}

// Three 1280 × 1024 monitors stacked: a strut is measured from the root's edge, so one that
// stands on an upper monitor reserves a band over every monitor below it too, and must change
// only the monitor its inner edge falls inside.
TEST(VisibleAreaOfMonitor, StackedMonitorsTakeOnlyTheStrutEndingInsideThem) {
  constexpr PixelRect kColumn{0, 0, 1280, 3072};
  constexpr PixelRect kTop{0, 0, 1280, 1024};
  constexpr PixelRect kMiddle{0, 1024, 1280, 1024};
  constexpr PixelRect kBottom{0, 2048, 1280, 1024};
  struct Case {
    const char* name;
    StrutPartial strut;
    PixelRect top, middle, bottom;
  };
  // The first strut is 2078 thick, so its inner edge is at 3072 − 2078 = 994, inside the top
  // monitor; the two below keep their full size although the band covers them. A strut of exactly
  // 1024 ends at 2048, on the border and inside neither neighbour, so it changes nothing. For the
  // left panels the row range picks the monitor: 1024 to 2047 is the middle one alone.
  const Case cases[] = {
      {"bottom panel on the top monitor",
       bottomStrut(2048 + 30, 0, 1279),
       {0, 0, 1280, 994},
       kMiddle,
       kBottom},
      {"bottom panel on the middle monitor",
       bottomStrut(1024 + 30, 0, 1279),
       kTop,
       {0, 1024, 1280, 994},
       kBottom},
      {"top panel on the bottom monitor",
       {0, 0, 2048 + 28, 0, 0, 0, 0, 0, 0, 1279, 0, 0},
       kTop,
       kMiddle,
       {0, 2076, 1280, 996}},
      {"a strut ending exactly on the border between two monitors", bottomStrut(1024, 0, 1279),
       kTop, kMiddle, kBottom},
      {"a left panel down the middle monitor",
       {48, 0, 0, 0, 1024, 2047, 0, 0, 0, 0, 0, 0},
       kTop,
       {48, 1024, 1232, 1024},
       kBottom},
      {"a left panel whose range misses the middle monitor",
       {48, 0, 0, 0, 0, 1023, 0, 0, 0, 0, 0, 0},
       {48, 0, 1232, 1024},
       kMiddle,
       kBottom},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const StrutPartial struts[] = {c.strut};
    // Each strut is tried against all three monitors, to show which ones it leaves alone as well
    // as which one it cuts.
    EXPECT_EQ(visibleAreaOfMonitor(kTop, kColumn, struts), c.top);
    EXPECT_EQ(visibleAreaOfMonitor(kMiddle, kColumn, struts), c.middle);
    EXPECT_EQ(visibleAreaOfMonitor(kBottom, kColumn, struts), c.bottom);
  }
}

TEST(RootStrutInsets, TheThickestStrutOnEachSideWhateverItsRange) {
  struct Case {
    const char* name;
    std::vector<StrutPartial> struts;
    FrameExtents expected;
  };
  // The result is a maximum, not a sum: 40 and 86 give 86. A range starting at 3200 lies just past
  // the last column, 3199, and is ignored, while one that starts inside the root and runs on to
  // kAll still counts.
  const Case cases[] = {
      {"none", {}, {0, 0, 0, 0}},
      {"two bottom panels on different monitors",
       {bottomStrut(40, 0, 1919), bottomStrut(56 + 30, 1920, 3199)},
       {0, 0, 0, 86}},
      {"a panel on every side",
       {{64, 48, 28, 40, 0, kAll, 0, kAll, 0, kAll, 0, kAll}},
       {64, 48, 28, 40}},
      {"a reversed range counts for nothing", {bottomStrut(40, 1000, 10)}, {0, 0, 0, 0}},
      {"a range beyond the root counts for nothing", {bottomStrut(40, 3200, 3300)}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rootStrutInsets(kRoot, c.struts), c.expected);
  }
}

}  // namespace
}  // namespace mistvale
