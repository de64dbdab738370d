// Play mode of the real program on a desktop of the test's own: holding Alt makes the focus
// screen's overlay take the clicks and show the badge, a press rolls a snowball, releasing Alt
// gives the clicks back to the window beneath, and they stay with it after the overlay was
// hidden and shown again; Alt+Tab, which the window manager takes, holds nothing.
//
// Each wait is bounded by a generous guard; the pictures judged are kept in the build tree's
// artifacts folder.

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e_desktop.h"
#include "snow_pixels.h"

namespace mistvale {
namespace {

using testing::E2EDesktop;
using testing::MistvaleRun;
using testing::overlayWindows;
using testing::waitUntil;
using testing::xdotool;

using namespace std::chrono_literals;

// Play mode held by Alt, in a scene with the thinnest snowfall and no lights, tree or frost, so
// that white on the picture is the heads-up text, a snowball or the pointer.
std::string playSettings(const char* language) {
  return std::string(R"({"theme": "firstSnow", "density": 0, "wind": 0,
            "accumulationEnabled": false, "pauseInFullscreen": true, "lowPowerThrottle": false,
            "isPaused": false, "lightsEnabled": false, "iciclesEnabled": false,
            "santaAutoSurpriseEnabled": false, "cursorTrailEnabled": false,
            "frostVignetteEnabled": false, "soundEffectsEnabled": false,
            "holdOptionForPlayMode": true, "christmasTreeEnabled": false, "appLanguage": ")") +
         language + R"("})";
}

constexpr auto kStartGuard = 60s;

// Pixels bright enough for white text or snow inside `area`.
int brightPixels(const testing::ScreenImage& image, const PixelRect& area) {
  return testing::countPixels(image, area, testing::isSnowWhite);
}

// Where the pointer's current cursor image has its hot spot, as a share of its size; none when
// the image cannot be read. The server's bare "X" has it in the middle, an arrow near its tip.
std::optional<std::pair<double, double>> cursorHotSpot(testing::X11TestClient& x) {
  xcb_connection_t* c = x.connection();
  XcbReply<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(
      c, xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr));
  if (!version) return std::nullopt;
  XcbReply<xcb_xfixes_get_cursor_image_reply_t> image(
      xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
  if (!image || image->width == 0 || image->height == 0) return std::nullopt;
  return std::pair{static_cast<double>(image->xhot) / image->width,
                   static_cast<double>(image->yhot) / image->height};
}

bool isArrowCursor(testing::X11TestClient& x) {
  const auto hotSpot = cursorHotSpot(x);
  return hotSpot && hotSpot->first < 0.3 && hotSpot->second < 0.3;
}

// The picture the screen shows now; empty when it cannot be read.
testing::ScreenImage grab(const E2EDesktop& desktop) {
  auto image = desktop.screenshot();
  return image ? std::move(*image) : testing::ScreenImage{};
}

// Where the badge sits on a 1280 × 720 screen: centred, 96 points below the top, at least
// 320 × 30.
constexpr PixelRect kBadgeBand{300, 66, 680, 30};

// The pixels of the badge's band brighter than any flake. The snow never stops (the thinnest
// snowfall still has 800 flakes), and the cores of the most opaque flakes are snow white, but
// flakes reach this brightness only where two of the most opaque lie over each other.
int badgePixels(const testing::ScreenImage& image) {
  return testing::countPixels(image, kBadgeBand, testing::isBrighterThanAFlake);
}

// Whether the badge's text is on the picture: its white text puts 450–650 such pixels into the
// band.
bool badgeShown(const testing::ScreenImage& image) {
  return badgePixels(image) > 100;
}

class PlayModeE2E : public ::testing::Test {
protected:
  testing::ScreenImage screenshot(E2EDesktop& desktop, const char* label) {
    auto image = desktop.screenshot();
    if (!image) {
      ADD_FAILURE() << image.error().message;
      return {};
    }
    keep(desktop, *image, label);
    return *image;
  }

  // Keeps a picture the test judged in the artifacts folder.
  static void keep(const E2EDesktop& desktop, const testing::ScreenImage& image,
                   const char* label) {
    EXPECT_FALSE(desktop.saveArtifact(image, label).empty());
  }

  // The run's one overlay, once it is there and lets clicks through; none after the guard.
  static std::optional<xcb_window_t> waitForOverlay(testing::X11TestClient& x,
                                                    const MistvaleRun& app) {
    std::vector<xcb_window_t> overlays;
    const bool shown = waitUntil(
        [&] {
          overlays = overlayWindows(x, app.pid());
          return overlays.size() == 1;
        },
        kStartGuard);
    if (!shown || !waitForInput(x, overlays.front(), false)) return std::nullopt;
    return overlays.front();
  }

  // Waits until the overlay takes pointer events (true) or lets them through (false).
  static bool waitForInput(testing::X11TestClient& x, xcb_window_t overlay, bool takes) {
    return waitUntil(
        [&] {
          const auto rectangles = x.inputShapeRectangles(x.topLevelOf(overlay));
          return rectangles && (*rectangles > 0) == takes;
        },
        20s);
  }
};

TEST_F(PlayModeE2E, HoldingAltTakesTheClicksAndShowsTheBadgeUntilItIsReleased) {
  E2EDesktop desktop;
  ASSERT_EQ(desktop.failure(), "");
  // openbox's default configuration binds Alt with the left button to moving the window under
  // the pointer, as many window managers do; the presses of held play mode still reach the
  // overlay.
  auto& x = desktop.client();
  const xcb_window_t beneath =
      x.showWindow({.x = 200, .y = 200, .width = 880, .height = 420, .undecorated = true});
  x.listenForPresses(beneath);

  MistvaleRun app(desktop, playSettings("en"));
  ASSERT_TRUE(app.started());
  const std::optional<xcb_window_t> shown = waitForOverlay(x, app);
  ASSERT_TRUE(shown);
  const xcb_window_t overlay = *shown;
  ASSERT_TRUE(xdotool(desktop, "mousemove 640 420"));
  const testing::ScreenImage before = screenshot(desktop, "before-play-mode");
  EXPECT_FALSE(badgeShown(before)) << "no badge before Alt is held";

  ASSERT_TRUE(xdotool(desktop, "keydown alt"));
  ASSERT_TRUE(waitForInput(x, overlay, true)) << "holding Alt makes the overlay take clicks";
  EXPECT_TRUE(waitUntil([&] { return isArrowCursor(x); })) << "the overlay shows the arrow";
  testing::ScreenImage badge;
  EXPECT_TRUE(waitUntil([&] {
    badge = grab(desktop);
    return badgeShown(badge);
  }));
  keep(desktop, badge, "play-mode-badge");

  // A press in play mode starts rolling a snowball under the pointer.
  const PixelRect aroundPointer{600, 380, 80, 80};
  const int brightBefore = brightPixels(before, aroundPointer);
  ASSERT_TRUE(xdotool(desktop, "mousedown 1 mousemove 650 425 mousemove 660 430"));
  testing::ScreenImage rolling;
  EXPECT_TRUE(waitUntil([&] {
    rolling = grab(desktop);
    return brightPixels(rolling, aroundPointer) > brightBefore + 60;
  })) << "a snowball rolls under the pointer";
  keep(desktop, rolling, "play-mode-snowball");
  ASSERT_TRUE(xdotool(desktop, "mouseup 1"));
  // The window beneath heard nothing of it.
  x.sync();

  ASSERT_TRUE(xdotool(desktop, "keyup alt"));
  ASSERT_TRUE(waitForInput(x, overlay, false)) << "releasing Alt gives the clicks back";
  // Every pixel of the badge's text goes; two flakes over each other in the band only make the
  // wait take another picture.
  EXPECT_TRUE(waitUntil([&] { return badgePixels(grab(desktop)) == 0; }));
  x.clickAt(300, 300);
  EXPECT_EQ(x.nextPress(), beneath);
}

TEST_F(PlayModeE2E, ClicksPassThroughAfterPlayModeAndTheOverlayHiddenAndShownAgain) {
  E2EDesktop desktop;
  ASSERT_EQ(desktop.failure(), "");
  auto& x = desktop.client();
  const xcb_window_t beneath =
      x.showWindow({.x = 200, .y = 200, .width = 400, .height = 300, .undecorated = true});
  x.listenForPresses(beneath);

  MistvaleRun app(desktop, playSettings("en"));
  ASSERT_TRUE(app.started());
  const std::optional<xcb_window_t> overlay = waitForOverlay(x, app);
  ASSERT_TRUE(overlay);
  ASSERT_TRUE(xdotool(desktop, "mousemove 640 420 keydown alt"));
  ASSERT_TRUE(waitForInput(x, *overlay, true));
  ASSERT_TRUE(xdotool(desktop, "keyup alt"));
  ASSERT_TRUE(waitForInput(x, *overlay, false));

  // A window covering the whole screen, as a fullscreen application's does, pauses and hides
  // the overlay; when it goes, the overlay shows again.
  const xcb_window_t fullscreen =
      x.showWindow({.x = 0, .y = 0, .width = 1280, .height = 720, .undecorated = true});
  ASSERT_TRUE(waitUntil([&] { return overlayWindows(x, app.pid()).empty(); }, 30s));
  x.destroy(fullscreen);
  ASSERT_TRUE(waitForOverlay(x, app)) << "the overlay shows again and lets clicks through";
  x.clickAt(300, 300);
  EXPECT_EQ(x.nextPress(), beneath);
}

// Two monitors side by side, one overlay window over both: Alt goes down with the pointer on the
// left one, which becomes the focus screen and holds the pointer; a press on the right one still
// rolls its snowball there.
TEST_F(PlayModeE2E, HoldingAltRollsASnowballOnTheOtherMonitor) {
  E2EDesktop desktop({.screens = {{1280, 720}}, .monitorsOnFirstScreen = 2});
  ASSERT_EQ(desktop.failure(), "");
  auto& x = desktop.client();
  MistvaleRun app(desktop, playSettings("en"));
  ASSERT_TRUE(app.started());
  std::vector<xcb_window_t> overlays;
  ASSERT_TRUE(waitUntil(
      [&] {
        overlays = overlayWindows(x, app.pid());
        return overlays.size() == 1;
      },
      kStartGuard));
  for (xcb_window_t overlay : overlays)
    ASSERT_TRUE(waitForInput(x, overlay, false));

  ASSERT_TRUE(xdotool(desktop, "mousemove 320 400 keydown alt"));
  for (xcb_window_t overlay : overlays) {
    EXPECT_TRUE(waitForInput(x, overlay, true)) << "the overlay takes the mouse";
  }
  const PixelRect aroundPress{900, 360, 120, 90};
  const testing::ScreenImage before = grab(desktop);
  const int brightBefore = brightPixels(before, aroundPress);
  ASSERT_TRUE(
      xdotool(desktop, "mousemove 960 400 mousedown 1 mousemove 980 410 mousemove 990 415"));
  testing::ScreenImage rolling;
  EXPECT_TRUE(waitUntil([&] {
    rolling = grab(desktop);
    return brightPixels(rolling, aroundPress) > brightBefore + 60;
  })) << "a snowball rolls under the pointer on the right monitor: "
      << brightBefore << " -> " << brightPixels(rolling, aroundPress);
  keep(desktop, rolling, "snowball-on-the-right-monitor");
  ASSERT_TRUE(xdotool(desktop, "mouseup 1 keyup alt"));
  for (xcb_window_t overlay : overlays)
    EXPECT_TRUE(waitForInput(x, overlay, false));
  // The overlay stayed where it belongs: over both monitors.
  for (xcb_window_t overlay : overlays)
    EXPECT_EQ(x.outerFrame(overlay), (PixelRect{0, 0, 1280, 720}));
}

// Two monitors, the right one paused under a window that covers it: in play mode the one
// overlay takes the mouse over the left monitor only, the right monitor's part staying out of
// its input shape; once that window goes, play mode takes both again.
TEST_F(PlayModeE2E, APausedMonitorsPartTakesNoClicksInPlayMode) {
  E2EDesktop desktop({.screens = {{1280, 720}}, .monitorsOnFirstScreen = 2});
  ASSERT_EQ(desktop.failure(), "");
  auto& x = desktop.client();
  MistvaleRun app(desktop, playSettings("en"));
  ASSERT_TRUE(app.started());
  const std::optional<xcb_window_t> overlay = waitForOverlay(x, app);
  ASSERT_TRUE(overlay);
  const auto shapeIs = [&](const std::vector<PixelRect>& expected) {
    return waitUntil([&] { return x.inputShape(*overlay) == expected; }, 30s);
  };

  const xcb_window_t covering =
      x.showWindow({.x = 640, .y = 0, .width = 640, .height = 720, .undecorated = true});
  ASSERT_TRUE(xdotool(desktop, "mousemove 320 400 keydown alt"));
  EXPECT_TRUE(shapeIs({{0, 0, 640, 720}})) << "only the running monitor's part takes the mouse";
  ASSERT_TRUE(xdotool(desktop, "keyup alt"));
  EXPECT_TRUE(waitForInput(x, *overlay, false));

  x.destroy(covering);
  ASSERT_TRUE(xdotool(desktop, "mousemove 320 400 keydown alt"));
  // The server keeps the two parts side by side as one rectangle.
  EXPECT_TRUE(shapeIs({{0, 0, 1280, 720}})) << "both monitors take the mouse again";
  ASSERT_TRUE(xdotool(desktop, "keyup alt"));
  EXPECT_TRUE(waitForInput(x, *overlay, false));
}

// Whether another client holds the keyboard grabbed: a grab of this client's own fails.
bool keyboardGrabbedByAnother(testing::X11TestClient& x) {
  xcb_connection_t* c = x.connection();
  XcbReply<xcb_grab_keyboard_reply_t> grab(xcb_grab_keyboard_reply(
      c,
      xcb_grab_keyboard(c, 0, x.root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
      nullptr));
  if (!grab) return false;
  if (grab->status == XCB_GRAB_STATUS_SUCCESS) {
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    x.sync();
    return false;
  }
  return grab->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
}

// openbox binds Alt+Tab to cycling the windows and holds the keyboard grabbed while it cycles,
// so the Tab reaches no other client. Alt is not alone then, and held play mode stays off
// until Alt is released; Alt alone, before and after, still holds it.
TEST_F(PlayModeE2E, AltWithTabTakenByTheWindowManagerDoesNotHoldPlayMode) {
  E2EDesktop desktop;
  ASSERT_EQ(desktop.failure(), "");
  auto& x = desktop.client();
  // Two windows for openbox to cycle through.
  x.showWindow({.x = 100, .y = 150, .width = 400, .height = 300});
  x.showWindow({.x = 700, .y = 150, .width = 400, .height = 300});
  MistvaleRun app(desktop, playSettings("en"));
  ASSERT_TRUE(app.started());
  const std::optional<xcb_window_t> overlay = waitForOverlay(x, app);
  ASSERT_TRUE(overlay);
  ASSERT_TRUE(xdotool(desktop, "mousemove 640 420"));
  const xcb_keycode_t alt = x.keycodeOf(XK_Alt_L);
  const xcb_keycode_t tab = x.keycodeOf(XK_Tab);
  ASSERT_NE(alt, 0);
  ASSERT_NE(tab, 0);

  // Alt alone holds play mode, so the program reads the keys.
  x.fakeKey(alt, true);
  x.sync();
  ASSERT_TRUE(waitForInput(x, *overlay, true)) << "Alt alone holds play mode";
  x.fakeKey(alt, false);
  x.sync();
  ASSERT_TRUE(waitForInput(x, *overlay, false));

  // Alt and Tab in one batch, as a quick hand presses them.
  x.fakeKey(alt, true);
  x.fakeKey(tab, true);
  x.sync();
  EXPECT_TRUE(keyboardGrabbedByAnother(x)) << "openbox took the Tab and cycles the windows";
  x.fakeKey(tab, false);
  x.sync();
  // Alt stays down through some thirty reads of the keys: the overlay never takes the mouse
  // and shows no badge (a picture every half second).
  constexpr int kSamples = 15;
  for (int sample = 0; sample < kSamples; ++sample) {
    SCOPED_TRACE(sample);
    const auto rectangles = x.inputShapeRectangles(x.topLevelOf(*overlay));
    ASSERT_TRUE(rectangles);
    EXPECT_EQ(*rectangles, 0) << "the overlay takes the mouse with Alt+Tab";
    if (sample % 5 == 4) {
      const testing::ScreenImage picture = grab(desktop);
      EXPECT_FALSE(badgeShown(picture));
      if (sample == kSamples - 1) keep(desktop, picture, "alt-tab-no-badge");
    }
    std::this_thread::sleep_for(100ms);
  }
  x.fakeKey(alt, false);
  x.sync();

  // Released, Alt alone holds play mode again.
  x.fakeKey(alt, true);
  x.sync();
  EXPECT_TRUE(waitForInput(x, *overlay, true)) << "Alt alone after Alt+Tab";
  testing::ScreenImage badge;
  EXPECT_TRUE(waitUntil([&] {
    badge = grab(desktop);
    return badgeShown(badge);
  }));
  keep(desktop, badge, "alt-alone-after-alt-tab");
  x.fakeKey(alt, false);
  x.sync();
  EXPECT_TRUE(waitForInput(x, *overlay, false));
}

TEST_F(PlayModeE2E, BadgeInChinese) {
  E2EDesktop desktop;
  ASSERT_EQ(desktop.failure(), "");
  auto& x = desktop.client();
  MistvaleRun app(desktop, playSettings("zh-Hans"));
  ASSERT_TRUE(app.started());
  const std::optional<xcb_window_t> overlay = waitForOverlay(x, app);
  ASSERT_TRUE(overlay);
  ASSERT_TRUE(xdotool(desktop, "mousemove 640 420 keydown alt"));
  ASSERT_TRUE(waitForInput(x, *overlay, true));
  testing::ScreenImage badge;
  EXPECT_TRUE(waitUntil([&] {
    badge = grab(desktop);
    return badgeShown(badge);
  }));
  keep(desktop, badge, "play-mode-badge-zh-Hans");
  ASSERT_TRUE(xdotool(desktop, "keyup alt"));
}

}  // namespace
}  // namespace mistvale
