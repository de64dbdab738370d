// Screens, the Dock, fullscreen windows and the pointer read through Qt and a desktop of the
// program's own (Xvfb with openbox), including a second monitor made with xrandr
// --setmonitor.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>

#include "core/desktop/dock_ledge.h"
#include "core/desktop/fullscreen_power_evaluator.h"
#include "core/desktop/screen_descriptor.h"
#include "core/desktop/window_tracker.h"
#include "platform/desktop/display_numbers.h"
#include "platform/desktop/qt_pointer_location_source.h"
#include "platform/desktop/qt_screen_source.h"
#include "platform/desktop/x11_dock_source.h"
#include "platform/desktop/x11_window_list_source.h"
#include "qt_test_application.h"
#include "x11_test_client.h"

namespace mistvale {
namespace {

using testing::processEventsUntil;
using testing::TestWindowSpec;
using testing::X11TestClient;

class QtScreenSourceLive : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(client_.connected()) << "the private desktop is not there";
    testing::guiApplication();
    XcbReply<xcb_get_geometry_reply_t> root(xcb_get_geometry_reply(
        client_.connection(), xcb_get_geometry(client_.connection(), client_.root()), nullptr));
    ASSERT_TRUE(root);
    rootWidth_ = root->width;
    rootHeight_ = root->height;
  }

  X11TestClient client_;
  std::int64_t rootWidth_ = 0;
  std::int64_t rootHeight_ = 0;
};

TEST_F(QtScreenSourceLive, OneMonitorFillsTheGlobalSpaceFromTheOrigin) {
  QtScreenSource source;
  const auto screens = source.screens();
  ASSERT_EQ(screens.size(), 1u);
  const Rect whole{0, 0, static_cast<double>(rootWidth_), static_cast<double>(rootHeight_)};
  EXPECT_EQ(screens[0].frame, whole);
  EXPECT_EQ(screens[0].visibleFrame, whole);
  EXPECT_EQ(screens[0].backingScaleFactor, 1.0);
  EXPECT_FALSE(screens[0].auxiliaryTopLeftArea);
  EXPECT_FALSE(screens[0].auxiliaryTopRightArea);
  const std::string name = QGuiApplication::primaryScreen()->name().toStdString();
  EXPECT_EQ(screens[0].displayNumber, displayNumberHash(x11ScreenNumber({}), name));
  EXPECT_TRUE(ScreenDescriptor::fromPlatformScreen(screens[0]).isPrimary);
}

TEST_F(QtScreenSourceLive, ADockStrutShrinksTheVisibleFrameAndCarriesTheLedge) {
  QtScreenSource source;
  int changes = 0;
  source.setScreensChangedHandler([&] { ++changes; });

  constexpr std::uint16_t kDockHeight = 48;
  constexpr std::uint16_t kDockWidth = 600;
  const auto dockX = static_cast<std::int16_t>((rootWidth_ - kDockWidth) / 2);
  const auto dockY = static_cast<std::int16_t>(rootHeight_ - kDockHeight);
  const auto lastColumn = static_cast<std::uint32_t>(rootWidth_ - 1);
  client_.showWindow(
      {.x = dockX,
       .y = dockY,
       .width = kDockWidth,
       .height = kDockHeight,
       .types = {"_NET_WM_WINDOW_TYPE_DOCK"},
       .strutPartial = StrutPartial{0, 0, 0, kDockHeight, 0, 0, 0, 0, 0, 0, 0, lastColumn}});
  EXPECT_TRUE(processEventsUntil([&] { return changes > 0; }))
      << "the work area changed, so the screens did";

  const auto screens = source.screens();
  ASSERT_EQ(screens.size(), 1u);
  const double width = static_cast<double>(rootWidth_);
  const double height = static_cast<double>(rootHeight_);
  EXPECT_EQ(screens[0].visibleFrame, (Rect{0, kDockHeight, width, height - kDockHeight}));

  // The whole road: the Dock's window in the window list, its process, its ledge.
  X11WindowListSource windows;
  auto entries = windows.copyWindowList();
  ASSERT_TRUE(entries);
  const auto tracked = WindowTracker::trackedWindows(*entries, height);
  const auto dockPID = X11DockSource().dockProcessID();
  EXPECT_EQ(dockPID, getpid());
  const auto ledge =
      DockLedge::detect(ScreenDescriptor::fromPlatformScreen(screens[0]), tracked, dockPID);
  ASSERT_TRUE(ledge);
  EXPECT_EQ(ledge->placement, DockPlacement::bottom);
  EXPECT_EQ(ledge->minX, dockX);
  EXPECT_EQ(ledge->maxX, dockX + kDockWidth);
  EXPECT_EQ(ledge->topY, height - kDockHeight);
}

// What a window manager whose top bar is no dock window (GNOME Shell's) publishes: a work area
// that starts below the bar, for the whole desktop and per monitor. The window manager here
// rewrites it when panels come or go, which none does meanwhile.
TEST_F(QtScreenSourceLive, TheWindowManagersWorkAreaShrinksTheVisibleFrame) {
  const std::uint32_t width = static_cast<std::uint32_t>(rootWidth_);
  const std::uint32_t height = static_cast<std::uint32_t>(rootHeight_);
  const double w = static_cast<double>(rootWidth_);
  const double h = static_cast<double>(rootHeight_);
  const auto saved = client_.cardinals(client_.root(), "_NET_WORKAREA");

  std::vector<std::uint32_t> workAreas;
  for (int desktop = 0; desktop < 4; ++desktop)
    workAreas.insert(workAreas.end(), {0, 40, width, height - 40});
  client_.setCardinals(client_.root(), "_NET_WORKAREA", workAreas);
  client_.sync();
  auto screens = QtScreenSource().screens();
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0].frame, (Rect{0, 0, w, h}));
  EXPECT_EQ(screens[0].visibleFrame, (Rect{0, 0, w, h - 40}));
  EXPECT_EQ(ScreenDescriptor::fromPlatformScreen(screens[0]).topInset(), 40);

  // The monitor's own work area, where the manager publishes one, wins.
  client_.setCardinals(client_.root(), "_GTK_WORKAREAS_D0", {0, 32, width, height - 32 - 20});
  client_.sync();
  screens = QtScreenSource().screens();
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0].visibleFrame, (Rect{0, 20, w, h - 52}));

  client_.deleteProperty(client_.root(), "_GTK_WORKAREAS_D0");
  if (saved.empty()) {
    client_.deleteProperty(client_.root(), "_NET_WORKAREA");
  } else {
    client_.setCardinals(client_.root(), "_NET_WORKAREA", saved);
  }
  client_.sync();
}

TEST_F(QtScreenSourceLive, AFullscreenWindowMakesTheFullscreenTestTrue) {
  const auto screens = QtScreenSource().screens();
  ASSERT_EQ(screens.size(), 1u);
  const ScreenDescriptor screen = ScreenDescriptor::fromPlatformScreen(screens[0]);
  const double height = static_cast<double>(rootHeight_);
  X11WindowListSource source;
  const auto fullscreenActive = [&] {
    auto entries = source.copyWindowList();
    return entries && FullscreenPowerEvaluator::isFullscreenAppActive(
                          WindowTracker::trackedWindows(*entries, height), screen, 0, std::nullopt);
  };

  client_.showWindow({.x = 50, .y = 50});
  EXPECT_FALSE(fullscreenActive());
  const auto fullscreen = client_.showWindow({.states = {"_NET_WM_STATE_FULLSCREEN"}});
  EXPECT_TRUE(testing::waitUntil(fullscreenActive));
  auto entries = source.copyWindowList();
  ASSERT_TRUE(entries);
  ASSERT_FALSE(entries->empty());
  EXPECT_EQ(entries->front().windowNumber, fullscreen);
  EXPECT_EQ(entries->front().layer, 0);
  EXPECT_EQ(entries->front().bounds, screen.frame);

  client_.destroy(fullscreen);
  EXPECT_TRUE(testing::waitUntil([&] { return !fullscreenActive(); }));
}

// Two monitors side by side where the primary is the right one: the global space starts at
// the primary monitor, not at the root window's origin.
class TwoMonitors : public QtScreenSourceLive {
protected:
  void SetUp() override {
    QtScreenSourceLive::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string primary = "xrandr --setmonitor MvPrimary 1280/300x" +
                                std::to_string(rootHeight_) + "/200+1280+0 screen";
    ASSERT_EQ(std::system(primary.c_str()), 0);
    ASSERT_EQ(std::system("xrandr --setmonitor MvSecond 1280/300x1024/200+0+0 none"), 0);
    monitorsSet_ = true;
    ASSERT_TRUE(processEventsUntil([] { return QGuiApplication::screens().size() == 2; }));
  }
  void TearDown() override {
    if (!monitorsSet_) return;
    EXPECT_EQ(std::system("xrandr --delmonitor MvSecond"), 0);
    EXPECT_EQ(std::system("xrandr --delmonitor MvPrimary"), 0);
    EXPECT_TRUE(processEventsUntil([] { return QGuiApplication::screens().size() == 1; }));
  }

  bool monitorsSet_ = false;
};

TEST_F(TwoMonitors, GlobalSpaceIsRelativeToThePrimaryMonitor) {
  QtScreenSource source;
  const auto screens = source.screens();
  ASSERT_EQ(screens.size(), 2u);
  const double height = static_cast<double>(rootHeight_);
  const PlatformScreen* primary = nullptr;
  const PlatformScreen* second = nullptr;
  for (const auto& screen : screens) {
    (screen.frame.x == 0 ? primary : second) = &screen;
  }
  ASSERT_TRUE(primary && second);
  EXPECT_EQ(primary->frame, (Rect{0, 0, 1280, height}));
  EXPECT_EQ(second->frame, (Rect{-1280, height - 1024, 1280, 1024}));
  EXPECT_TRUE(ScreenDescriptor::fromPlatformScreen(*primary).isPrimary);
  EXPECT_FALSE(ScreenDescriptor::fromPlatformScreen(*second).isPrimary);

  ASSERT_TRUE(primary->displayNumber && second->displayNumber);
  EXPECT_NE(*primary->displayNumber, 0u);
  EXPECT_NE(*second->displayNumber, 0u);
  EXPECT_NE(*primary->displayNumber, *second->displayNumber);
  EXPECT_EQ(source.screens(), screens) << "stable from call to call";

  // Windows are placed relative to the primary monitor too.
  const auto window = client_.showWindow({.x = 100, .y = 100, .undecorated = true});
  X11WindowListSource windows;
  auto entries = windows.copyWindowList();
  ASSERT_TRUE(entries);
  bool found = false;
  for (const auto& entry : *entries) {
    if (entry.windowNumber != window) continue;
    found = true;
    EXPECT_EQ(entry.bounds, (Rect{100 - 1280, 100, 300, 200}));
  }
  EXPECT_TRUE(found);

  // The root's top-left pixel is the second monitor's, and counts as on it.
  xcb_warp_pointer(client_.connection(), XCB_WINDOW_NONE, client_.root(), 0, 0, 0, 0, 0, 0);
  client_.sync();
  const Point pointer = QtPointerLocationSource().pointerLocation();
  EXPECT_EQ(pointer, (Point{-1280 + 0.5, height - 0.5}));
  EXPECT_LT(pointer.y, second->frame.maxY());
}

// A panel at the bottom of the shorter, second monitor: its strut, measured from the root's
// bottom edge, reaches over the primary monitor's lower part too, and the window manager cuts
// its one work area for the whole screen by it. Only the second monitor loses the panel's rows.
TEST_F(TwoMonitors, APanelCutsOnlyTheMonitorItStandsOn) {
  constexpr std::uint16_t kPanelHeight = 40;
  constexpr std::int64_t kSecondHeight = 1024;
  const auto strut = static_cast<std::uint32_t>(rootHeight_ - kSecondHeight + kPanelHeight);
  client_.showWindow({.x = 0,
                      .y = static_cast<std::int16_t>(kSecondHeight - kPanelHeight),
                      .width = 1280,
                      .height = kPanelHeight,
                      .types = {"_NET_WM_WINDOW_TYPE_DOCK"},
                      .strutPartial = StrutPartial{0, 0, 0, strut, 0, 0, 0, 0, 0, 0, 0, 1279}});
  // The window manager publishes the work area it cut for the panel.
  ASSERT_TRUE(processEventsUntil([&] {
    const auto area = client_.cardinals(client_.root(), "_NET_WORKAREA");
    return area.size() >= 4 && area[3] == kSecondHeight - kPanelHeight;
  })) << "the window manager did not cut its work area for the panel";

  const auto screens = QtScreenSource().screens();
  ASSERT_EQ(screens.size(), 2u);
  const double height = static_cast<double>(rootHeight_);
  for (const auto& screen : screens) {
    if (screen.frame.x == 0) {
      EXPECT_EQ(screen.visibleFrame, screen.frame) << "the primary monitor has no panel";
    } else {
      EXPECT_EQ(screen.visibleFrame, (Rect{-1280, height - (kSecondHeight - kPanelHeight), 1280,
                                           static_cast<double>(kSecondHeight - kPanelHeight)}));
    }
  }
}

// A mirrored monitor (the same rectangle as another) gets no screen of its own, so nothing
// draws its pixels twice; the other keeps its number.
TEST_F(QtScreenSourceLive, AMirroredMonitorGetsNoScreenOfItsOwn) {
  const auto before = QtScreenSource().screens();
  ASSERT_EQ(before.size(), 1u);
  const std::string size =
      std::to_string(rootWidth_) + "/300x" + std::to_string(rootHeight_) + "/200+0+0 ";
  ASSERT_EQ(std::system(("xrandr --setmonitor MvFirst " + size + "screen").c_str()), 0);
  ASSERT_EQ(std::system(("xrandr --setmonitor MvMirror " + size + "none").c_str()), 0);
  const bool listed = processEventsUntil([] { return QGuiApplication::screens().size() == 2; });
  const auto screens = QtScreenSource().screens();
  EXPECT_EQ(std::system("xrandr --delmonitor MvMirror"), 0);
  EXPECT_EQ(std::system("xrandr --delmonitor MvFirst"), 0);
  EXPECT_TRUE(processEventsUntil([] { return QGuiApplication::screens().size() == 1; }));
  ASSERT_TRUE(listed);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0].frame, before[0].frame);
}

TEST_F(QtScreenSourceLive, PointerAtTheTopRowIsOnTheScreen) {
  const auto right = static_cast<std::int16_t>(rootWidth_ - 1);
  xcb_warp_pointer(client_.connection(), XCB_WINDOW_NONE, client_.root(), 0, 0, 0, 0, right, 0);
  client_.sync();
  const Point pointer = QtPointerLocationSource().pointerLocation();
  const double height = static_cast<double>(rootHeight_);
  EXPECT_EQ(pointer, (Point{static_cast<double>(right) + 0.5, height - 0.5}));
  const auto screens = QtScreenSource().screens();
  ASSERT_FALSE(screens.empty());
  EXPECT_LT(pointer.y, screens[0].frame.maxY());
  EXPECT_LT(pointer.x, screens[0].frame.maxX());
}

}  // namespace
}  // namespace mistvale
