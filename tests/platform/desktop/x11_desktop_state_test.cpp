/*
 * Checks how a desktop snapshot, built by hand without an X server, becomes window list entries,
 * dock struts and the Dock's process. The tests start from sampleDesktop() or a small state of
 * their own and change copies of it. Windows are listed front first, and positions in the results
 * are relative to the primary monitor.
 */
#include <gtest/gtest.h>

#include "platform/desktop/qt_screen_source.h"
#include "platform/desktop/x11_desktop_reader.h"
#include "platform/desktop/x11_dock_source.h"
#include "platform/desktop/x11_window_list_source.h"

namespace mistvale {
namespace {

X11Atoms testAtoms() {
  // The values only have to differ from one another, because the sample windows take their types
  // and states from this same struct.
  X11Atoms atoms;
  atoms.netWmStateHidden = 601;
  atoms.netWmWindowTypeDock = 602;
  atoms.netWmWindowTypeDesktop = 603;
  return atoms;
}

const X11Atoms kAtoms = testAtoms();

// The owner's process ID equals the window id, so a process ID in a result tells which window was
// chosen. Types, states and struts are left for the caller to set.
X11WindowProperties shownWindow(xcb_window_t id, PixelRect area) {
  X11WindowProperties window;
  window.window = id;
  window.viewable = true;
  window.clientArea = area;
  window.ownerPID = static_cast<std::int32_t>(id);
  return window;
}

// A desktop whose primary monitor sits right of a 1280-pixel monitor, as a read finds it:
// a dock, a normal window, a minimised one and the desktop (wallpaper) window, front first.
X11DesktopState sampleDesktop() {
  X11DesktopState state;
  state.root = {0, 0, 3200, 1080};
  state.monitors = {{.rect = {0, 0, 1280, 1024}, .primary = false},
                    {.rect = {1280, 0, 1920, 1080}, .primary = true}};
  auto dock = shownWindow(1, {1780, 1032, 920, 48});
  dock.types = {kAtoms.netWmWindowTypeDock};
  // A bottom strut 48 pixels thick. Its column range includes both ends: 1780 + 920 − 1 = 2699.
  dock.strut = StrutPartial{0, 0, 0, 48, 0, 0, 0, 0, 0, 0, 1780, 2699};
  auto normal = shownWindow(2, {1380, 200, 400, 300});
  // Fully transparent, yet still expected among the entries, with alpha 0.
  normal.opacity = 0;
  auto minimised = shownWindow(3, {100, 100, 300, 300});
  minimised.states = {kAtoms.netWmStateHidden};
  // A left strut on a hidden window, there to show that it reserves nothing.
  minimised.strut = StrutPartial{64, 0, 0, 0, 0, 1023, 0, 0, 0, 0, 0, 0};
  auto wallpaper = shownWindow(4, {0, 0, 3200, 1080});
  wallpaper.types = {kAtoms.netWmWindowTypeDesktop};
  state.windows = {dock, normal, minimised, wallpaper};
  return state;
}

TEST(X11DesktopState, EntriesAreShownWindowsRelativeToThePrimaryMonitor) {
  const auto entries = windowListEntries(sampleDesktop(), kAtoms, 1);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].windowNumber, 1);
  EXPECT_EQ(entries[0].layer, 20);
  // x is counted from the primary monitor's left edge: 1780 − 1280 = 500. Its top is at 0, so y
  // stays 1032.
  EXPECT_EQ(entries[0].bounds, (Rect{500, 1032, 920, 48}));
  EXPECT_EQ(entries[1].windowNumber, 2);
  EXPECT_EQ(entries[1].ownerPID, 2);
  EXPECT_EQ(entries[1].layer, 0);
  EXPECT_EQ(entries[1].bounds, (Rect{100, 200, 400, 300}));
  EXPECT_EQ(entries[1].alpha, 0.0);
  EXPECT_EQ(entries[1].isOnscreen, true);
}

TEST(X11DesktopState, EntriesAreInPointsAtTheDesktopsScale) {
  const auto entries = windowListEntries(sampleDesktop(), kAtoms, 2);
  ASSERT_EQ(entries.size(), 2u);
  // The offset from the monitor is halved along with the size: (1380 − 1280) / 2 = 50 and 400 / 2
  // = 200.
  EXPECT_EQ(entries[1].bounds, (Rect{50, 100, 200, 150}));
}

TEST(X11DesktopState, PrimaryMonitorIsTheMarkedOneElseTheFirst) {
  auto state = sampleDesktop();
  EXPECT_EQ(state.primaryMonitor()->rect, (PixelRect{1280, 0, 1920, 1080}));
  state.monitors[1].primary = false;
  EXPECT_EQ(state.primaryMonitor()->rect, (PixelRect{0, 0, 1280, 1024}));
  state.monitors.clear();
  EXPECT_FALSE(state.primaryMonitor());
  // Without monitors the entries are relative to the root window.
  const auto entries = windowListEntries(state, kAtoms, 1);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].bounds, (Rect{1380, 200, 400, 300}));
}

TEST(X11DesktopState, OnlyShownDocksReserveSpaceAndNameTheDock) {
  const auto state = sampleDesktop();
  const auto struts = dockStruts(state, kAtoms);
  ASSERT_EQ(struts.size(), 1u) << "the minimised window's strut does not count";
  // Index 3 is the thickness at the bottom edge.
  EXPECT_EQ(struts[0][3], 48u);
  EXPECT_EQ(dockProcessOf(state, kAtoms), 1);

  auto withoutDock = state;
  // The dock is the first window, so this leaves the normal, the minimised and the wallpaper
  // window, none of which may stand in for it.
  withoutDock.windows.erase(withoutDock.windows.begin());
  EXPECT_TRUE(dockStruts(withoutDock, kAtoms).empty());
  EXPECT_FALSE(dockProcessOf(withoutDock, kAtoms));
}

TEST(X11DesktopState, TheDockIsTheBottomPanelsOwnerElseASidePanelsElseTheFrontmost) {
  X11DesktopState state;
  state.root = {0, 0, 1920, 1080};
  state.monitors = {{.rect = {0, 0, 1920, 1080}, .primary = true}};
  const auto dock = [](xcb_window_t id, PixelRect area) {
    auto window = shownWindow(id, area);
    window.types = {kAtoms.netWmWindowTypeDock};
    return window;
  };
  const auto top = dock(11, {0, 0, 1920, 28});
  // This panel also ends at the monitor's bottom edge (28 + 1052 = 1080) and is listed before the
  // bottom one, so touching that edge is not enough to win.
  const auto left = dock(12, {0, 28, 48, 1052});
  const auto bottom = dock(13, {600, 1016, 720, 64});
  // It ends at 464 and touches no edge of the monitor, so the choice falls back to the frontmost
  // dock.
  const auto floating = dock(14, {600, 400, 720, 64});

  state.windows = {top, left, bottom};
  EXPECT_EQ(dockProcessOf(state, kAtoms), 13);
  state.windows = {top, left};
  EXPECT_EQ(dockProcessOf(state, kAtoms), 12);
  state.windows = {top, floating};
  EXPECT_EQ(dockProcessOf(state, kAtoms), 11);
  state.windows = {};
  EXPECT_FALSE(dockProcessOf(state, kAtoms));
}

}  // namespace
}  // namespace mistvale
