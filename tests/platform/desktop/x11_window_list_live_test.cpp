// The window list read from a real X server: the shared Xvfb with openbox that the test
// script starts (these tests only show windows of their own there, and take turns), and
// private servers without a window manager.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "core/desktop/window_tracker.h"
#include "platform/desktop/x11_dock_source.h"
#include "platform/desktop/x11_window_list_source.h"
#include "private_x_server.h"
#include "support/log_capture.h"
#include "support/runtime/manual_executor.h"
#include "x11_test_client.h"

namespace mistvale {
namespace {

using testing::PrivateXServer;
using testing::TestWindowSpec;
using testing::waitUntil;
using testing::X11TestClient;

// The entries of the given windows, in list order.
std::vector<WindowListEntry> entriesOf(const std::vector<WindowListEntry>& entries,
                                       std::initializer_list<xcb_window_t> windows) {
  std::vector<WindowListEntry> mine;
  for (const auto& entry : entries) {
    if (std::find(windows.begin(), windows.end(), entry.windowNumber) != windows.end()) {
      mine.push_back(entry);
    }
  }
  return mine;
}

std::optional<WindowListEntry> entryOf(X11WindowListSource& source, xcb_window_t window) {
  auto entries = source.copyWindowList();
  if (!entries) return std::nullopt;
  auto mine = entriesOf(*entries, {window});
  if (mine.empty()) return std::nullopt;
  return mine.front();
}

Rect rectOf(PixelRect pixels) {
  return {static_cast<double>(pixels.x), static_cast<double>(pixels.y),
          static_cast<double>(pixels.width), static_cast<double>(pixels.height)};
}

// Tests on the shared display with its window manager. The display's primary monitor is the
// whole root window, so the window list's space is the root's pixels.
class X11WindowListLive : public ::testing::Test {
protected:
  void SetUp() override {
    if (!client_.connected()) GTEST_SKIP() << "no X display (run through scripts/test.sh)";
  }

  X11TestClient client_;
  X11WindowListSource source_;
};

TEST_F(X11WindowListLive, ListsWindowsFrontmostFirst) {
  const auto back = client_.showWindow({.x = 100, .y = 100});
  const auto front = client_.showWindow({.x = 200, .y = 150});
  ASSERT_TRUE(waitUntil([&] {
    auto entries = source_.copyWindowList();
    auto mine = entriesOf(*entries, {back, front});
    return mine.size() == 2 && mine[0].windowNumber == front;
  }));

  client_.activate(back);
  EXPECT_TRUE(waitUntil([&] {
    auto entries = source_.copyWindowList();
    auto mine = entriesOf(*entries, {back, front});
    return mine.size() == 2 && mine[0].windowNumber == back;
  })) << "raising the back window puts it first";
}

TEST_F(X11WindowListLive, FramesIncludeTheWindowManagersDecorations) {
  const auto window = client_.showWindow({.x = 300, .y = 200, .width = 320, .height = 240});
  const auto extents = client_.cardinals(window, "_NET_FRAME_EXTENTS");
  ASSERT_EQ(extents.size(), 4u);
  ASSERT_GT(extents[2], 0u) << "openbox draws a title bar";

  const auto entry = entryOf(source_, window);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->bounds, rectOf(client_.outerFrame(window)));
  EXPECT_EQ(entry->bounds.width, 320 + extents[0] + extents[1]);
  EXPECT_EQ(entry->bounds.height, 240 + extents[2] + extents[3]);
  EXPECT_EQ(entry->layer, 0);
  EXPECT_EQ(entry->isOnscreen, true);
}

TEST_F(X11WindowListLive, ClientSideShadowsAreLeftOut) {
  const auto window = client_.showWindow({.x = 300,
                                          .y = 200,
                                          .width = 320,
                                          .height = 240,
                                          .gtkFrameExtents = FrameExtents{10, 12, 8, 14},
                                          .undecorated = true});
  ASSERT_EQ(client_.cardinals(window, "_NET_FRAME_EXTENTS"),
            (std::vector<std::uint32_t>{0, 0, 0, 0}));
  const PixelRect outer = client_.outerFrame(window);
  const auto entry = entryOf(source_, window);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->bounds,
            rectOf({outer.x + 10, outer.y + 8, outer.width - 22, outer.height - 22}));
}

TEST_F(X11WindowListLive, OpacityBecomesAlpha) {
  const auto translucent = client_.showWindow({.opacity = 0x80000000u});
  const auto opaque = client_.showWindow({.x = 500});
  const auto translucentEntry = entryOf(source_, translucent);
  const auto opaqueEntry = entryOf(source_, opaque);
  ASSERT_TRUE(translucentEntry && opaqueEntry);
  ASSERT_TRUE(translucentEntry->alpha);
  EXPECT_NEAR(*translucentEntry->alpha, 0.5, 1e-6);
  EXPECT_EQ(opaqueEntry->alpha.value_or(1.0), 1.0);
}

TEST_F(X11WindowListLive, OwnerComesFromTheServerNotFromTheWindowsClaim) {
  // A window may claim any process in _NET_WM_PID; the X-Resource extension names the
  // process behind the connection that made it.
  const auto window = client_.showWindow({.pid = 1});
  const auto entry = entryOf(source_, window);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->ownerPID, getpid());
}

TEST_F(X11WindowListLive, LayersFollowTypeAndState) {
  const auto above = client_.showWindow({.states = {"_NET_WM_STATE_ABOVE"}});
  const auto utility = client_.showWindow({.x = 420, .types = {"_NET_WM_WINDOW_TYPE_UTILITY"}});
  const auto dialog = client_.showWindow({.x = 640, .types = {"_NET_WM_WINDOW_TYPE_DIALOG"}});
  const auto aboveEntry = entryOf(source_, above);
  const auto utilityEntry = entryOf(source_, utility);
  const auto dialogEntry = entryOf(source_, dialog);
  ASSERT_TRUE(aboveEntry && utilityEntry && dialogEntry);
  EXPECT_EQ(aboveEntry->layer, 3);
  EXPECT_EQ(utilityEntry->layer, 3);
  EXPECT_EQ(dialogEntry->layer, 0);
}

TEST_F(X11WindowListLive, DockWindowIsTheDockAtLayer20) {
  const auto dock = client_.showWindow({.x = 400,
                                        .y = 600,
                                        .width = 600,
                                        .height = 48,
                                        .types = {"_NET_WM_WINDOW_TYPE_DOCK"},
                                        .pid = 1});
  const auto entry = entryOf(source_, dock);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->layer, 20);
  EXPECT_EQ(entry->bounds, (Rect{400, 600, 600, 48})) << "docks are not decorated";
  EXPECT_EQ(X11DockSource().dockProcessID(), getpid());
}

TEST_F(X11WindowListLive, HiddenAndOtherDesktopWindowsAreNotListed) {
  const auto window = client_.showWindow({});
  ASSERT_TRUE(entryOf(source_, window));
  // Move it to the second desktop, as a pager would.
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = client_.atom("_NET_WM_DESKTOP");
  event.data.data32[0] = 1;
  event.data.data32[1] = 2;
  xcb_send_event(client_.connection(), 0, client_.root(),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  client_.sync();
  EXPECT_TRUE(waitUntil([&] { return !entryOf(source_, window); }));
}

TEST_F(X11WindowListLive, TheTrackerPollsTheSourceOnItsWorker) {
  XcbReply<xcb_get_geometry_reply_t> root(xcb_get_geometry_reply(
      client_.connection(), xcb_get_geometry(client_.connection(), client_.root()), nullptr));
  ASSERT_TRUE(root);
  const double height = root->height;
  const auto window = client_.showWindow({.x = 120, .y = 140, .undecorated = true});

  // The source was made here and is used only on the tracker's worker thread, where it opens
  // its own connection.
  ManualExecutor mainThread;
  WindowTracker tracker(getpid(), WindowTracker::kMinimumPollInterval, source_, mainThread);
  std::vector<TrackedWindow> snapshot;
  tracker.start(height, [&](const std::vector<TrackedWindow>& windows) { snapshot = windows; });
  const auto delivered = [&]() -> std::optional<TrackedWindow> {
    mainThread.runPending();
    for (const auto& tracked : snapshot) {
      if (tracked.windowNumber == window) return tracked;
    }
    return std::nullopt;
  };
  // The window's number may have been another window's a moment ago (a new connection can
  // be given the resource ids of one that just closed), so a first poll can still see the
  // window manager's frame of the old one: wait for a poll that reports the new window.
  const Rect expected{120, height - 140 - 200, 300, 200};
  std::optional<TrackedWindow> tracked;
  EXPECT_TRUE(waitUntil([&] {
    tracked = delivered();
    return tracked && tracked->frame == expected;
  })) << (tracked ? "last frame seen is another" : "the window was never delivered");
  ASSERT_TRUE(tracked.has_value());
  EXPECT_EQ(tracked->ownerPID, getpid());
  EXPECT_EQ(tracked->frame, expected);
  tracker.stop();
  tracker.flush();
}

TEST(X11WindowListPrivate, WithoutAWindowManagerTheRootsChildrenAreListed) {
  PrivateXServer server;
  ASSERT_TRUE(server.running());
  X11TestClient client(server.displayName());
  ASSERT_TRUE(client.connected());
  const auto normal =
      client.showWindow({.x = 10, .y = 20, .width = 300, .height = 200, .borderWidth = 4}, false);
  const auto popup = client.showWindow(
      {.x = 40, .y = 60, .width = 120, .height = 90, .overrideRedirect = true}, false);

  X11WindowListSource source(server.displayName());
  auto entries = source.copyWindowList();
  ASSERT_TRUE(entries) << entries.error().message;
  auto mine = entriesOf(*entries, {normal, popup});
  ASSERT_EQ(mine.size(), 2u);
  EXPECT_EQ(mine[0].windowNumber, popup) << "mapped last, so on top";
  EXPECT_GE(mine[0].layer, 24);
  EXPECT_EQ(mine[0].bounds, (Rect{40, 60, 120, 90}));
  EXPECT_EQ(mine[1].windowNumber, normal);
  EXPECT_EQ(mine[1].layer, 0);
  EXPECT_EQ(mine[1].bounds, (Rect{10, 20, 308, 208})) << "the X border is part of the frame";
  EXPECT_EQ(mine[1].ownerPID, getpid());
}

TEST(X11WindowListPrivate, UsesTheClientListOfALiveManagerAndIgnoresAStaleOne) {
  PrivateXServer server;
  ASSERT_TRUE(server.running());
  X11TestClient client(server.displayName());
  ASSERT_TRUE(client.connected());
  const auto first = client.showWindow({.x = 10}, false);
  const auto second = client.showWindow({.x = 400}, false);
  const auto unmanaged = client.showWindow({.x = 800, .width = 100}, false);

  // Pose as a window manager that keeps _NET_CLIENT_LIST but no stacking list.
  const xcb_window_t check =
      client.showWindow({.x = -100, .y = -100, .width = 1, .height = 1}, false);
  client.setWindows(check, "_NET_SUPPORTING_WM_CHECK", {check});
  client.setWindows(client.root(), "_NET_SUPPORTING_WM_CHECK", {check});
  client.setWindows(client.root(), "_NET_CLIENT_LIST", {first, second});
  client.sync();

  X11WindowListSource source(server.displayName());
  auto entries = source.copyWindowList();
  ASSERT_TRUE(entries);
  auto mine = entriesOf(*entries, {first, second, unmanaged});
  ASSERT_EQ(mine.size(), 2u) << "only the managed windows";
  EXPECT_EQ(mine[0].windowNumber, second);
  EXPECT_EQ(mine[1].windowNumber, first);

  // The manager quits and leaves its root properties behind: the root's children count again.
  client.destroy(check);
  entries = source.copyWindowList();
  ASSERT_TRUE(entries);
  mine = entriesOf(*entries, {first, second, unmanaged});
  ASSERT_EQ(mine.size(), 3u);
  EXPECT_EQ(mine[0].windowNumber, unmanaged);
}

// Other tests start servers meanwhile, which look for the first free display number: the
// killed server's number is held from then on, and the window that shows the reconnect is
// one of this test's (its process and geometry), not one a stranger's server has by that number.
TEST(X11WindowListPrivate, ABrokenConnectionFailsAndTheNextPollReconnects) {
  testing::LogCapture log;
  PrivateXServer server;
  ASSERT_TRUE(server.running());
  X11WindowListSource source(server.displayName());
  const TestWindowSpec spec{
      .x = 37, .y = 51, .width = 213, .height = 97, .pid = static_cast<std::uint32_t>(::getpid())};
  const auto isTheTestsWindow = [&](const WindowListEntry& entry) {
    return entry.ownerPID == static_cast<std::int32_t>(::getpid()) &&
           entry.bounds == Rect{37, 51, 213, 97};
  };
  {
    X11TestClient client(server.displayName());
    const auto window = client.showWindow(spec, false);
    auto entries = source.copyWindowList();
    ASSERT_TRUE(entries);
    const auto mine = entriesOf(*entries, {window});
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_TRUE(isTheTestsWindow(mine.front()));
  }

  ASSERT_TRUE(server.kill());
  const auto broken = source.copyWindowList();
  ASSERT_FALSE(broken) << "a lost server is a failure, never an empty desktop";
  EXPECT_FALSE(source.copyWindowList()) << "no server to reconnect to yet";
  EXPECT_EQ(log.count(), 1u) << "the outage is logged once:\n" << log.text();

  ASSERT_TRUE(server.restart());
  X11TestClient client(server.displayName());
  const auto window = client.showWindow(spec, false);
  auto entries = source.copyWindowList();
  ASSERT_TRUE(entries) << entries.error().message;
  const auto mine = entriesOf(*entries, {window});
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_TRUE(isTheTestsWindow(mine.front()));
  EXPECT_NE(log.text().find("again"), std::string::npos) << log.text();
}

}  // namespace
}  // namespace mistvale
