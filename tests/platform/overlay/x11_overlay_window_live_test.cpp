// The overlay window's EWMH states and click-through input shape, on a desktop of the test's
// own (Xvfb with openbox), with windows made the way Qt makes a frameless overlay: undecorated,
// managed by the window manager.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/overlay/x11_overlay_window.h"
#include "x11_test_client.h"

namespace mistvale {
namespace {

using testing::waitUntil;
using testing::X11TestClient;

constexpr std::int16_t kLeft = 200;
constexpr std::int16_t kTop = 150;
constexpr std::uint16_t kWidth = 400;
constexpr std::uint16_t kHeight = 300;

// An undecorated top-level window the overlay functions are applied to; mapped by the test.
xcb_window_t createOverlay(X11TestClient& client) {
  xcb_connection_t* c = client.connection();
  const xcb_window_t window = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, client.root(), kLeft, kTop, kWidth, kHeight, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
  const std::uint32_t hints[18] = {1u | 2u, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                      XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
  const std::uint32_t motif[5] = {2, 0, 0, 0, 0};
  const xcb_atom_t motifAtom = client.atom("_MOTIF_WM_HINTS");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, motifAtom, motifAtom, 32, 5, motif);
  client.sync();
  return window;
}

// Maps the window and waits until the window manager framed it.
bool mapManaged(X11TestClient& client, xcb_window_t window) {
  xcb_map_window(client.connection(), window);
  client.sync();
  return waitUntil([&] {
    return client.isViewable(window) && !client.cardinals(window, "_NET_FRAME_EXTENTS").empty();
  });
}

// Makes the window click-through and waits until its frame follows: the window manager copies
// the shape when it handles the shape's change notice, which takes a moment on a busy machine.
bool makeClickThrough(X11TestClient& client, xcb_window_t window) {
  setInputPassthrough(client.connection(), window, true);
  return waitUntil([&] { return client.inputShapeRectangles(client.topLevelOf(window)) == 0; });
}

// Unmaps the window and waits until the window manager withdrew it (WM_STATE gone or
// Withdrawn). Withdrawing removes the window's EWMH states, so states written before the
// manager got there would be lost.
bool unmap(X11TestClient& client, xcb_window_t window) {
  xcb_unmap_window(client.connection(), window);
  client.sync();
  return waitUntil([&] {
    const auto state = client.cardinals(window, "WM_STATE");
    return !client.isViewable(window) && (state.empty() || state.front() == 0);
  });
}

// Shows an override-redirect window, as a popup, a menu or a screen locker is.
xcb_window_t showUnmanaged(X11TestClient& client, std::int16_t x, std::int16_t y) {
  return client.showWindow({.x = x, .y = y, .width = 120, .height = 80, .overrideRedirect = true},
                           false);
}

constexpr std::int16_t kClickX = kLeft + kWidth / 2;
constexpr std::int16_t kClickY = kTop + kHeight / 2;

class X11OverlayWindowLive : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(below_.connected() && overlay_.connected() && pointer_.connected());
    beneath_ = below_.showWindow(
        {.x = kLeft, .y = kTop, .width = kWidth, .height = kHeight, .undecorated = true});
    below_.listenForPresses(beneath_);
    window_ = createOverlay(overlay_);
    overlay_.listenForPresses(window_);
  }

  X11TestClient below_;
  X11TestClient overlay_;
  X11TestClient pointer_;
  xcb_window_t beneath_ = XCB_WINDOW_NONE;
  xcb_window_t window_ = XCB_WINDOW_NONE;
};

TEST_F(X11OverlayWindowLive, StatesWrittenBeforeTheMapReachTheManagedWindow) {
  prepareOverlayWindowStates(overlay_.connection(), window_);
  ASSERT_TRUE(mapManaged(overlay_, window_));

  // Openbox keeps the states it implements and shows a window on every desktop through
  // _NET_WM_DESKTOP rather than the sticky state, which it drops.
  const auto states = overlay_.atomNames(window_, "_NET_WM_STATE");
  for (const char* state :
       {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_SKIP_TASKBAR"}) {
    SCOPED_TRACE(state);
    EXPECT_NE(std::find(states.begin(), states.end(), state), states.end());
  }
  EXPECT_EQ(overlay_.cardinals(window_, "_NET_WM_DESKTOP"),
            std::vector<std::uint32_t>{0xFFFFFFFFu});
}

TEST_F(X11OverlayWindowLive, StatesAreWrittenAgainAfterAHide) {
  prepareOverlayWindowStates(overlay_.connection(), window_);
  ASSERT_TRUE(mapManaged(overlay_, window_));
  ASSERT_TRUE(unmap(overlay_, window_));
  // A window manager may drop a withdrawn window's states; the next map brings them back.
  prepareOverlayWindowStates(overlay_.connection(), window_);
  ASSERT_TRUE(mapManaged(overlay_, window_));
  const auto states = overlay_.atomNames(window_, "_NET_WM_STATE");
  EXPECT_NE(std::find(states.begin(), states.end(), "_NET_WM_STATE_ABOVE"), states.end());
  EXPECT_EQ(overlay_.cardinals(window_, "_NET_WM_DESKTOP"),
            std::vector<std::uint32_t>{0xFFFFFFFFu});
}

TEST_F(X11OverlayWindowLive, PassthroughEmptiesTheInputShapeAndRestoresIt) {
  ASSERT_TRUE(mapManaged(overlay_, window_));
  setInputPassthrough(overlay_.connection(), window_, true);
  EXPECT_EQ(overlay_.inputShapeRectangles(window_), 0);
  setInputPassthrough(overlay_.connection(), window_, false);
  EXPECT_EQ(overlay_.inputShapeRectangles(window_), 1) << "the window's own rectangle again";
}

// The window manager quirk that makes callers set the shape again after every map: a shape set
// before the map does not reach the frame, which keeps taking the clicks.
TEST_F(X11OverlayWindowLive, OnlyAShapeSetWhileManagedReachesTheFrame) {
  setInputPassthrough(overlay_.connection(), window_, true);
  ASSERT_TRUE(mapManaged(overlay_, window_));
  const xcb_window_t frame = overlay_.topLevelOf(window_);
  ASSERT_NE(frame, window_) << "the window manager framed the window";
  EXPECT_EQ(overlay_.inputShapeRectangles(window_), 0);
  EXPECT_NE(overlay_.inputShapeRectangles(frame), 0);

  EXPECT_TRUE(makeClickThrough(overlay_, window_));
}

TEST_F(X11OverlayWindowLive, AClickPassesThroughToTheWindowBeneath) {
  prepareOverlayWindowStates(overlay_.connection(), window_);
  ASSERT_TRUE(mapManaged(overlay_, window_));
  ASSERT_TRUE(makeClickThrough(overlay_, window_));
  pointer_.clickAt(kClickX, kClickY);
  EXPECT_EQ(below_.nextPress(), beneath_);

  setInputPassthrough(overlay_.connection(), window_, false);
  ASSERT_TRUE(
      waitUntil([&] { return overlay_.inputShapeRectangles(overlay_.topLevelOf(window_)) != 0; }));
  pointer_.clickAt(kClickX, kClickY);
  EXPECT_EQ(overlay_.nextPress(), window_) << "without passthrough the overlay takes it";
}

TEST_F(X11OverlayWindowLive, AClickPassesThroughAfterHideAndShow) {
  prepareOverlayWindowStates(overlay_.connection(), window_);
  ASSERT_TRUE(mapManaged(overlay_, window_));
  setInputPassthrough(overlay_.connection(), window_, true);
  ASSERT_TRUE(unmap(overlay_, window_));
  prepareOverlayWindowStates(overlay_.connection(), window_);
  ASSERT_TRUE(mapManaged(overlay_, window_));
  ASSERT_TRUE(makeClickThrough(overlay_, window_));

  pointer_.clickAt(kClickX, kClickY);
  EXPECT_EQ(below_.nextPress(), beneath_);
}

// The overlay goes above the managed windows but not to the top: right under another program's
// menu (as under a screen locker) shown over them, with the application's own popup that it
// covered coming along right above it.
TEST_F(X11OverlayWindowLive, StacksAboveTheManagedWindowsAndUnderAnotherProgramsMenu) {
  const xcb_window_t overlay = showUnmanaged(overlay_, kLeft, kTop);
  const xcb_window_t popup = showUnmanaged(overlay_, kLeft + 20, kTop + 20);
  // A window manager's helpers that show nothing on the screen (openbox's 1×1 window at
  // -100,-100, KWin's input-only screen edges) do not hold the overlay under them.
  showUnmanaged(below_, -500, -500);
  xcb_connection_t* c = below_.connection();
  const xcb_window_t edge = xcb_generate_id(c);
  const std::uint32_t overrideRedirect = 1;
  xcb_create_window(c, 0, edge, below_.root(), 0, 0, 1280, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
  xcb_map_window(c, edge);
  below_.sync();
  const xcb_window_t menu = showUnmanaged(below_, kLeft + 40, kTop + 40);
  // The managed window comes over the overlay and the popup, as when the window manager
  // raises it, but stays under the menu.
  const xcb_window_t frame = below_.topLevelOf(beneath_);
  ASSERT_NE(frame, beneath_) << "the window manager framed the window";
  const std::uint32_t under[] = {frame, XCB_STACK_MODE_BELOW};
  for (const xcb_window_t window : {overlay, popup}) {
    xcb_configure_window(overlay_.connection(), window,
                         XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, under);
  }
  overlay_.sync();

  stackAboveManagedWindows(overlay_.connection(), overlay, std::vector<xcb_window_t>{popup});
  overlay_.sync();

  const auto order = overlay_.stackingOrder();
  const auto at = [&](xcb_window_t window) {
    return std::find(order.begin(), order.end(), window);
  };
  ASSERT_NE(at(frame), order.end());
  EXPECT_GT(at(overlay), at(frame)) << "the overlay is above the managed window";
  EXPECT_EQ(at(popup), at(overlay) + 1) << "the own popup is right above the overlay";
  EXPECT_EQ(at(menu), at(popup) + 1) << "another program's menu is right above both";
}

}  // namespace
}  // namespace mistvale
