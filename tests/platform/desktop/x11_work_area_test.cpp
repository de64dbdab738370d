/*
 * Checks how much of each monitor is left free by panels, and which strip at the bottom belongs to
 * a panel that no dock window accounts for. Each layout is plain data: the root, its monitors, the
 * struts, and the work areas of the desktop and of single monitors. The struts and the desktop's
 * area are measured on the whole root, so the tables mostly probe whether a cut lands on the right
 * monitor only. freeAreaOfMonitor and compositorPanelStrip are asked about one monitor at a time,
 * with the same struts and areas for all monitors of a layout.
 */
#include "platform/desktop/x11_work_area.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <vector>

namespace mistvale {
namespace {

// Used as the end of a strut's span, it reaches past any root in these tables, so the strut covers
// the full width.
constexpr std::uint32_t kAll = 0xFFFFFFFF;

// The twelve values follow _NET_WM_STRUT_PARTIAL: four thicknesses for left, right, top and
// bottom, then a start and an end for each side in the same order. Thickness counts from the
// root's edge, not the monitor's, and both ends are inclusive, so 0 to 1919 is exactly a 1920
// pixel wide monitor.
StrutPartial bottomStrut(std::uint32_t thickness, std::uint32_t startX, std::uint32_t endX) {
  return {0, 0, 0, thickness, 0, 0, 0, 0, 0, 0, startX, endX};
}

StrutPartial topStrut(std::uint32_t thickness, std::uint32_t startX, std::uint32_t endX) {
  return {0, 0, thickness, 0, 0, 0, 0, 0, startX, endX, 0, 0};
}

// A whole X screen: its root, its monitors, the dock windows' struts and the work areas the
// window manager publishes; and the free area each monitor should get, in order.
struct LayoutCase {
  const char* name;
  PixelRect root;
  std::vector<PixelRect> monitors;
  std::vector<StrutPartial> struts;
  // The desktop's one area comes first, then the list of per-monitor areas. An empty list means
  // that the manager publishes none, and {} for the whole field means no work area of either kind.
  X11WorkAreas areas;
  // Matched to monitors by index, so both lists need the same length and order.
  std::vector<PixelRect> expected;
};

// Runs the cases of one table. A failed length check returns from this helper at once, so the
// later cases of that table are not run; a wrong area is only recorded and the loop goes on.
void expectFreeAreas(std::span<const LayoutCase> cases) {
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.monitors.size(), c.expected.size());
    for (std::size_t i = 0; i < c.monitors.size(); ++i) {
      SCOPED_TRACE(i);
      // The complete strut list is passed for every monitor; picking out the struts that stand on
      // this one is the work of the function under test.
      EXPECT_EQ(freeAreaOfMonitor(c.monitors[i], c.root, c.struts, c.areas), c.expected[i]);
    }
  }
}

// Two 1920 × 1080 monitors side by side, as most dual-monitor desktops are.
constexpr PixelRect kWide{0, 0, 3840, 1080};
constexpr PixelRect kLeft{0, 0, 1920, 1080};
// Starts at x 1920, one past the last pixel of the left monitor, so a strut ending at 1919 does
// not touch it.
constexpr PixelRect kRight{1920, 0, 1920, 1080};
// The same two monitors stacked, the first above.
constexpr PixelRect kTall{0, 0, 1920, 2160};
constexpr PixelRect kUpper{0, 0, 1920, 1080};
constexpr PixelRect kLower{0, 1080, 1920, 1080};

// A cut in the desktop's area counts for a monitor only where no strut explains it. In the row
// where the two disagree, the area runs from y 27 to 1048. The bottom cut of 32 is the left
// panel's strut, so the right monitor keeps its bottom and gets 1080 - 27 = 1053 rows, while the
// left gets 1048 - 27 = 1021. The top cut of 27 has no strut behind it and applies to both. A
// monitor's own area, where published, takes the place of the desktop's.
TEST(FreeAreaOfMonitor, SideBySideMonitorsTakeOnlyTheStrutsThatStandOnThem) {
  // A one-rectangle work area as openbox publishes it: the root cut by the thickest strut on
  // each side, whatever monitor it stands on.
  const LayoutCase cases[] = {
      {"a panel on the left monitor only; the desktop's area agrees with it",
       kWide,
       {kLeft, kRight},
       {bottomStrut(32, 0, 1919)},
       {PixelRect{0, 0, 3840, 1048}, {}},
       {{0, 0, 1920, 1048}, kRight}},
      {"a panel on the right monitor only",
       kWide,
       {kLeft, kRight},
       {bottomStrut(32, 1920, 3839)},
       {PixelRect{0, 0, 3840, 1048}, {}},
       {kLeft, {1920, 0, 1920, 1048}}},
      {"a panel on each, of different heights",
       kWide,
       {kLeft, kRight},
       {bottomStrut(32, 0, 1919), bottomStrut(40, 1920, 3839)},
       {PixelRect{0, 0, 3840, 1040}, {}},
       {{0, 0, 1920, 1048}, {1920, 0, 1920, 1040}}},
      {"no work area published: the struts alone",
       kWide,
       {kLeft, kRight},
       {bottomStrut(32, 0, 1919)},
       {},
       {{0, 0, 1920, 1048}, kRight}},
      {"the manager's own per-monitor areas",
       kWide,
       {kLeft, kRight},
       {bottomStrut(32, 0, 1919)},
       {PixelRect{0, 0, 3840, 1048}, {PixelRect{0, 0, 1920, 1048}, PixelRect{1920, 0, 1920, 1080}}},
       {{0, 0, 1920, 1048}, kRight}},
      {"per-monitor areas with a top bar that is no dock window, on the left only",
       kWide,
       {kLeft, kRight},
       {},
       {PixelRect{0, 27, 3840, 1053},
        {PixelRect{0, 27, 1920, 1053}, PixelRect{1920, 0, 1920, 1080}}},
       {{0, 27, 1920, 1053}, kRight}},
      {"a per-monitor area of one monitor only: the other takes the desktop's",
       kWide,
       {kLeft, kRight},
       {},
       {PixelRect{0, 27, 3840, 1053}, {PixelRect{0, 27, 1920, 1053}}},
       {{0, 27, 1920, 1053}, {1920, 27, 1920, 1053}}},
      {"the desktop's area disagrees: a top bar no strut explains cuts both monitors",
       kWide,
       {kLeft, kRight},
       {bottomStrut(32, 0, 1919)},
       {PixelRect{0, 27, 3840, 1021}, {}},
       {{0, 27, 1920, 1021}, {1920, 27, 1920, 1053}}},
      {"the desktop's area cuts less than a strut: the strut still holds",
       kWide,
       {kLeft, kRight},
       {bottomStrut(32, 0, 1919)},
       {PixelRect{0, 0, 3840, 1080}, {}},
       {{0, 0, 1920, 1048}, kRight}},
      {"a desktop's area of the left monitor alone says nothing of the right",
       kWide,
       {kLeft, kRight},
       {},
       {PixelRect{0, 0, 1920, 1080}, {}},
       {kLeft, kRight}},
      {"a left panel on the right monitor, from the root's left edge",
       kWide,
       {kLeft, kRight},
       {{1920 + 64, 0, 0, 0, 0, 1079, 0, 0, 0, 0, 0, 0}},
       {PixelRect{1984, 0, 1856, 1080}, {}},
       {kLeft, {1984, 0, 1856, 1080}}},
  };
  expectFreeAreas(cases);
}

// The upper monitor's bottom panel has its top edge at 2160 - 1112 = 1048, which leaves 1048 rows
// there. The lower monitor lies wholly inside that reserved band and must still come out whole,
// not empty. The top panel on the lower monitor is the mirror image: its 1110 pixels cover the
// whole upper monitor, which stays uncut, and the lower one keeps 2160 - 1110 = 1050 rows.
TEST(FreeAreaOfMonitor, StackedMonitorsTakeOnlyTheStrutsThatStandOnThem) {
  const LayoutCase cases[] = {
      // Struts are measured from the root's edge: a panel at the bottom of the upper monitor
      // reserves 1080 + 32 pixels, reaching over the whole lower monitor.
      {"a bottom panel on the upper monitor",
       kTall,
       {kUpper, kLower},
       {bottomStrut(1080 + 32, 0, 1919)},
       {PixelRect{0, 0, 1920, 1048}, {}},
       {{0, 0, 1920, 1048}, kLower}},
      {"a bottom panel on the lower monitor",
       kTall,
       {kUpper, kLower},
       {bottomStrut(32, 0, 1919)},
       {PixelRect{0, 0, 1920, 2128}, {}},
       {kUpper, {0, 1080, 1920, 1048}}},
      {"a top panel on the lower monitor",
       kTall,
       {kUpper, kLower},
       {topStrut(1080 + 30, 0, 1919)},
       {PixelRect{0, 1110, 1920, 1050}, {}},
       {kUpper, {0, 1110, 1920, 1050}}},
      {"a panel at the bottom of each",
       kTall,
       {kUpper, kLower},
       {bottomStrut(1080 + 32, 0, 1919), bottomStrut(32, 0, 1919)},
       {PixelRect{0, 0, 1920, 1048}, {}},
       {{0, 0, 1920, 1048}, {0, 1080, 1920, 1048}}},
      {"a top bar no strut explains, on the upper monitor",
       kTall,
       {kUpper, kLower},
       {},
       {PixelRect{0, 27, 1920, 2133}, {}},
       {{0, 27, 1920, 1053}, kLower}},
      {"per-monitor areas",
       kTall,
       {kUpper, kLower},
       {bottomStrut(1080 + 32, 0, 1919)},
       {PixelRect{0, 0, 1920, 1048}, {PixelRect{0, 0, 1920, 1048}, PixelRect{0, 1080, 1920, 1080}}},
       {{0, 0, 1920, 1048}, kLower}},
  };
  expectFreeAreas(cases);
}

// A middle monitor has neighbours on both sides, so a strut can pass over one monitor to reach
// another. The stacked bottom panel is 1054 thick and starts at 3072 - 1054 = 2018; the middle
// monitor keeps 2018 - 1024 = 994 rows and the lowest, which the strut crosses, stays whole. A
// strut may also stand on several monitors at once, as the one from 1280 to 3839 does, and then
// cuts each of them.
TEST(FreeAreaOfMonitor, ThreeMonitors) {
  constexpr PixelRect kRow{0, 0, 3840, 1024};
  constexpr PixelRect kA{0, 0, 1280, 1024};
  constexpr PixelRect kB{1280, 0, 1280, 1024};
  constexpr PixelRect kC{2560, 0, 1280, 1024};
  constexpr PixelRect kColumn{0, 0, 1280, 3072};
  constexpr PixelRect kTop{0, 0, 1280, 1024};
  constexpr PixelRect kMiddle{0, 1024, 1280, 1024};
  constexpr PixelRect kBottom{0, 2048, 1280, 1024};
  const LayoutCase cases[] = {
      {"side by side, panels on the outer two",
       kRow,
       {kA, kB, kC},
       {bottomStrut(30, 0, 1279), bottomStrut(30, 2560, 3839)},
       {PixelRect{0, 0, 3840, 994}, {}},
       {{0, 0, 1280, 994}, kB, {2560, 0, 1280, 994}}},
      {"side by side, one panel across the middle and the right",
       kRow,
       {kA, kB, kC},
       {bottomStrut(30, 1280, 3839)},
       {PixelRect{0, 0, 3840, 994}, {}},
       {kA, {1280, 0, 1280, 994}, {2560, 0, 1280, 994}}},
      {"side by side, a top panel over every monitor",
       kRow,
       {kA, kB, kC},
       {topStrut(24, 0, kAll)},
       {PixelRect{0, 24, 3840, 1000}, {}},
       {{0, 24, 1280, 1000}, {1280, 24, 1280, 1000}, {2560, 24, 1280, 1000}}},
      {"stacked, a bottom panel on the middle one",
       kColumn,
       {kTop, kMiddle, kBottom},
       {bottomStrut(1024 + 30, 0, 1279)},
       {PixelRect{0, 0, 1280, 2018}, {}},
       {kTop, {0, 1024, 1280, 994}, kBottom}},
      {"stacked, a top panel on the middle one and a bottom one on the lowest",
       kColumn,
       {kTop, kMiddle, kBottom},
       {topStrut(1024 + 28, 0, 1279), bottomStrut(40, 0, 1279)},
       {PixelRect{0, 1052, 1280, 1980}, {}},
       {kTop, {0, 1052, 1280, 996}, {0, 2048, 1280, 984}}},
  };
  expectFreeAreas(cases);
}

// A bottom panel the window manager draws itself (Cinnamon's) shows only in the work areas: the
// strip below a monitor's own work area that no dock strut explains. The desktop's one work area
// counts only where its bottom edge falls within one monitor alone.
TEST(CompositorPanelStrip, OnlyTheMonitorsOwnWorkAreaReservesIt) {
  struct StripCase {
    const char* name;
    PixelRect root;
    std::vector<PixelRect> monitors;
    std::vector<StrutPartial> struts;
    X11WorkAreas areas;
    // One entry for each monitor; std::nullopt means that no strip is reserved there.
    std::vector<std::optional<PixelRect>> expected;
  };
  const StripCase cases[] = {
      {"one monitor, its own work area",
       kLeft,
       {kLeft},
       {},
       {PixelRect{0, 0, 1920, 1040}, {PixelRect{0, 0, 1920, 1040}}},
       {PixelRect{0, 1040, 1920, 40}}},
      {"one monitor, only the desktop's work area",
       kLeft,
       {kLeft},
       {},
       {PixelRect{0, 0, 1920, 1040}, {}},
       {PixelRect{0, 1040, 1920, 40}}},
      {"a top bar only", kLeft, {kLeft}, {}, {PixelRect{0, 32, 1920, 1048}, {}}, {std::nullopt}},
      {"the panel on the left monitor, per-monitor areas",
       kWide,
       {kLeft, kRight},
       {},
       {PixelRect{0, 0, 3840, 1040}, {PixelRect{0, 0, 1920, 1040}, kRight}},
       {PixelRect{0, 1040, 1920, 40}, std::nullopt}},
      {"side by side with one work area for both: neither",
       kWide,
       {kLeft, kRight},
       {},
       {PixelRect{0, 0, 3840, 1040}, {}},
       {std::nullopt, std::nullopt}},
      {"stacked, the desktop's area ends inside the upper monitor alone",
       kTall,
       {kUpper, kLower},
       {},
       {PixelRect{0, 0, 1920, 1040}, {}},
       {PixelRect{0, 1040, 1920, 40}, std::nullopt}},
      {"a dock window's strut explains the strip",
       kLeft,
       {kLeft},
       {bottomStrut(40, 0, 1919)},
       {PixelRect{0, 0, 1920, 1040}, {PixelRect{0, 0, 1920, 1040}}},
       {std::nullopt}},
      {"a strut explains part of it: the rest above it",
       kLeft,
       {kLeft},
       {bottomStrut(30, 0, 1919)},
       {PixelRect{0, 0, 1920, 1010}, {PixelRect{0, 0, 1920, 1010}}},
       {PixelRect{0, 1010, 1920, 40}}},
      {"no work area at all", kLeft, {kLeft}, {}, {}, {std::nullopt}},
  };
  for (const StripCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.monitors.size(), c.expected.size());
    for (std::size_t i = 0; i < c.monitors.size(); ++i) {
      SCOPED_TRACE(i);
      // The whole monitor list is needed besides the monitor itself, to tell whether the desktop's
      // bottom edge belongs to one monitor. At 1040 it crosses both side-by-side monitors, so
      // neither gets a strip; stacked, it lies in the upper one alone, which gets the 40 rows
      // below it. Where a 30 pixel strut explains part of the gap under 1010, the strip stops at
      // 1050 and is again 40 high.
      EXPECT_EQ(compositorPanelStrip(c.monitors[i], c.monitors, c.root, c.struts, c.areas),
                c.expected[i]);
    }
  }
}

TEST(X11WorkArea, OverlapOfRectangles) {
  // The second rectangle runs on to x 4100 and is clipped at 1920, which leaves 1920 - 100 = 1820
  // columns; its rows fit and stay as they are.
  EXPECT_EQ(overlapOf(kLeft, PixelRect{100, 50, 4000, 40}), (PixelRect{100, 50, 1820, 40}));
  // The two share an edge but no pixel, which counts as no overlap rather than as an empty
  // rectangle.
  EXPECT_FALSE(overlapOf(kLeft, kRight));
}

}  // namespace
}  // namespace mistvale
