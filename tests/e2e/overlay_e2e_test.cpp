// The overlays of the real program on desktops of the tests' own: one per X screen, covering
// all its monitors, floating over every window on every desktop, letting clicks through, snow
// piling on a window's top edge and sliding off when it moves, a monitor's part pausing under a
// fullscreen window, and no overlay while nothing composites.
//
// Each test waits for what it checks to show, bounded by a generous guard, and saves the
// pictures it judged in the build tree's artifacts folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "e2e_desktop.h"
#include "platform/desktop/xcb_handles.h"
#include "snow_pixels.h"

namespace mistvale {
namespace {

using testing::E2EDesktop;
using testing::E2EDesktopOptions;
using testing::MistvaleRun;
using testing::overlayWindows;
using testing::waitUntil;

using namespace std::chrono_literals;

// Settings that keep the picture to falling and piled snow: no lights, tree, frost, trail or
// surprises, no wind, and never paused for a low-power reason.
std::string quietSettings(double density) {
  return R"({"theme": "firstSnow", "density": )" + std::to_string(density) +
         R"(, "wind": 0, "accumulationDepth": 1, "accumulationEnabled": true,
            "pauseInFullscreen": true, "lowPowerThrottle": false, "isPaused": false,
            "lightsEnabled": false, "iciclesEnabled": false, "santaAutoSurpriseEnabled": false,
            "cursorTrailEnabled": false, "frostVignetteEnabled": false,
            "soundEffectsEnabled": false, "holdOptionForPlayMode": false,
            "christmasTreeEnabled": false, "appLanguage": "en"})";
}

// The guard for an overlay to appear: the program starts slowly under the sanitizers.
constexpr auto kStartGuard = 60s;

// The overlays once there are `count` of them; the guard only stops a broken run.
std::vector<xcb_window_t> waitForOverlays(testing::X11TestClient& client, pid_t pid,
                                          std::size_t count) {
  std::vector<xcb_window_t> overlays;
  waitUntil(
      [&] {
        overlays = overlayWindows(client, pid);
        return overlays.size() == count;
      },
      kStartGuard);
  return overlays;
}

// Asks the window manager to show desktop `number`, as a pager would, and waits until it does.
bool switchToDesktop(testing::X11TestClient& client, std::uint32_t number) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = client.root();
  event.type = client.atom("_NET_CURRENT_DESKTOP");
  event.data.data32[0] = number;
  event.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(client.connection(), 0, client.root(),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  client.sync();
  return waitUntil([&] {
    return client.cardinals(client.root(), "_NET_CURRENT_DESKTOP") ==
           std::vector<std::uint32_t>{number};
  });
}

bool contains(const std::vector<std::string>& names, const char* name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The share of the columns of `band` where a single picture shows snow; 0 without a picture.
double snowIn(E2EDesktop& desktop, const PixelRect& band) {
  const auto image = desktop.screenshot();
  return image ? testing::snowColumnShare(*image, band) : 0.0;
}

// The share (0…1) of the pixels of `area` that are lit like snow.
double whiteShare(const testing::ScreenImage& image, const PixelRect& area) {
  int lit = 0;
  int all = 0;
  for (auto y = area.y; y < area.y + area.height && y < image.height; ++y) {
    for (auto x = area.x; x < area.x + area.width && x < image.width; ++x) {
      ++all;
      if (testing::isSnowWhite(image.at(static_cast<int>(x), static_cast<int>(y)))) ++lit;
    }
  }
  return all > 0 ? static_cast<double>(lit) / all : 0.0;
}

class OverlayE2E : public ::testing::Test {
protected:
  void saveScreen(E2EDesktop& desktop, const char* label, int screen = 0) {
    if (auto image = desktop.screenshot(screen)) {
      const auto path = desktop.saveArtifact(*image, label);
      EXPECT_FALSE(path.empty()) << "the picture " << label << " could not be saved";
    } else {
      ADD_FAILURE() << image.error().message;
    }
  }
};

TEST_F(OverlayE2E, OneClickThroughOverlayFloatsOverEveryDesktop) {
  E2EDesktop desktop;
  ASSERT_EQ(desktop.failure(), "");
  MistvaleRun app(desktop, quietSettings(0));
  ASSERT_TRUE(app.started());

  auto& x = desktop.client();
  const auto overlays = waitForOverlays(x, app.pid(), 1);
  ASSERT_EQ(overlays.size(), 1u);
  const xcb_window_t overlay = overlays.front();

  const auto states = x.atomNames(overlay, "_NET_WM_STATE");
  for (const char* state :
       {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
    SCOPED_TRACE(state);
    EXPECT_TRUE(contains(states, state));
  }
  EXPECT_EQ(x.cardinals(overlay, "_NET_WM_DESKTOP"), std::vector<std::uint32_t>{0xFFFFFFFFu});
  // The program empties the input shape once the window is mapped, a moment after it appears
  // in the window manager's list; the manager's frame, which takes the clicks unless it
  // follows the overlay's shape, follows once it handled the shape's change notice.
  EXPECT_TRUE(waitUntil([&] { return x.inputShapeRectangles(overlay) == 0; }));
  EXPECT_TRUE(waitUntil([&] { return x.inputShapeRectangles(x.topLevelOf(overlay)) == 0; }));
  saveScreen(desktop, "overlay");

  // Openbox's default configuration has four desktops; the overlay stays on the next one.
  ASSERT_TRUE(switchToDesktop(x, 1));
  EXPECT_TRUE(x.isViewable(overlay));
  EXPECT_EQ(overlayWindows(x, app.pid()), overlays);
}

TEST_F(OverlayE2E, AClickThroughTheOverlayReachesTheWindowBeneath) {
  E2EDesktop desktop;
  ASSERT_EQ(desktop.failure(), "");
  auto& x = desktop.client();
  const xcb_window_t beneath =
      x.showWindow({.x = 300, .y = 200, .width = 400, .height = 300, .undecorated = true});
  x.listenForPresses(beneath);

  MistvaleRun app(desktop, quietSettings(0));
  ASSERT_TRUE(app.started());
  const auto overlays = waitForOverlays(x, app.pid(), 1);
  ASSERT_EQ(overlays.size(), 1u);
  ASSERT_TRUE(
      waitUntil([&] { return x.inputShapeRectangles(x.topLevelOf(overlays.front())) == 0; }));

  testing::X11TestClient pointer(desktop.displayName());
  pointer.clickAt(500, 350);
  EXPECT_EQ(x.nextPress(), beneath);
}

TEST_F(OverlayE2E, SnowPilesOnAWindowsTopEdgeAndSlidesOffWhenItMoves) {
  E2EDesktop desktop;
  ASSERT_EQ(desktop.failure(), "");
  const auto logo = desktop.startClient(
      {"xlogo", "-geometry", "640x200+320+300", "-bg", "#1e2b38", "-fg", "#33475b"}, "xlogo");
  ASSERT_TRUE(logo);
  auto& x = desktop.client();
  // The pointer rests in a corner, so that it blows no wind.
  testing::X11TestClient pointer(desktop.displayName());
  pointer.clickAt(0, 719);

  MistvaleRun app(desktop, quietSettings(0.5));
  ASSERT_TRUE(app.started());
  ASSERT_EQ(waitForOverlays(x, app.pid(), 1).size(), 1u);

  const PixelRect frame = x.outerFrame(*logo);
  // The rows a pile of any depth (34 points at most) covers just above the window's top edge,
  // away from its rounded-off ends; and five rows across the middle of the window. A pile's
  // base is drawn less opaque than its top, so a deep pile is snow-white only in its upper
  // rows: a band of the few rows above the edge saw a pile only while it was thin, which a busy
  // machine missed.
  const PixelRect onTop{frame.x + 24, frame.y - 40, frame.width - 48, 40};
  const PixelRect inside{frame.x + 24, frame.y + frame.height / 2, frame.width - 48, 5};

  testing::ScreenImage piled;
  const bool didPile = desktop.waitForStillPicture(
      piled,
      [&](const testing::ScreenImage& image) {
        return testing::snowColumnShare(image, onTop) >= 0.6;
      },
      // The pile grows with the scene's steps, which a busy machine makes fewer of.
      180s);
  desktop.saveArtifact(piled, "piled");
  ASSERT_TRUE(didPile) << "no pile along the top edge; share "
                       << testing::snowColumnShare(piled, onTop);
  EXPECT_LT(testing::snowColumnShare(piled, inside), 0.2) << "snow lies inside the window";

  // Moving the window down leaves its old ledge in the air: the pile slides off.
  const std::uint32_t position[] = {320, 460};
  xcb_configure_window(x.connection(), *logo, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
  x.sync();
  ASSERT_TRUE(waitUntil([&] { return x.outerFrame(*logo).y > frame.y; }));
  testing::ScreenImage shed;
  const bool didShed = desktop.waitForStillPicture(
      shed,
      [&](const testing::ScreenImage& image) {
        return testing::snowColumnShare(image, onTop) < 0.2;
      },
      30s);
  desktop.saveArtifact(shed, "shed");
  EXPECT_TRUE(didShed) << "the pile stayed where the window was; share "
                       << testing::snowColumnShare(shed, onTop);

  EXPECT_EQ(app.stop(), 0) << app.log();
}

TEST_F(OverlayE2E, TheMonitorsOfAnXScreenShareOneOverlayCoveringThemAll) {
  E2EDesktop desktop({.screens = {{1280, 720}}, .monitorsOnFirstScreen = 2});
  ASSERT_EQ(desktop.failure(), "");
  MistvaleRun app(desktop, quietSettings(0));
  ASSERT_TRUE(app.started());
  auto& x = desktop.client();
  const auto overlays = waitForOverlays(x, app.pid(), 1);
  ASSERT_EQ(overlays.size(), 1u);
  EXPECT_EQ(x.outerFrame(overlays[0]), (PixelRect{0, 0, 1280, 720}));
  // From the moment the overlay is there, only flakes show: the part the window gained when the
  // second monitor joined is transparent before the first frame reaches it, not an opaque
  // rectangle. Flakes cover far less than a tenth of any monitor.
  for (int picture = 0; picture < 5; ++picture) {
    const auto image = desktop.screenshot();
    ASSERT_TRUE(image);
    for (const PixelRect& monitor : {PixelRect{0, 0, 640, 720}, PixelRect{640, 0, 640, 720}}) {
      EXPECT_LT(whiteShare(*image, monitor), 0.1)
          << "picture " << picture << ", monitor at " << monitor.x;
    }
  }
  saveScreen(desktop, "two-monitors");
  EXPECT_EQ(app.stop(), 0) << app.log();
}

// Both X screens start at (0, 0): an overlay placed by position alone lands on the first.
TEST_F(OverlayE2E, EveryXScreenGetsItsOwnOverlay) {
  E2EDesktop desktop({.screens = {{800, 600}, {800, 600}}});
  ASSERT_EQ(desktop.failure(), "");
  MistvaleRun app(desktop, quietSettings(0));
  ASSERT_TRUE(app.started());
  EXPECT_EQ(waitForOverlays(desktop.client(0), app.pid(), 1).size(), 1u);
  EXPECT_EQ(waitForOverlays(desktop.client(1), app.pid(), 1).size(), 1u);
  saveScreen(desktop, "screen-0", 0);
  saveScreen(desktop, "screen-1", 1);
}

TEST_F(OverlayE2E, AFullscreenWindowPausesItsMonitorsPartOnly) {
  E2EDesktop desktop({.screens = {{1280, 720}}, .monitorsOnFirstScreen = 2});
  ASSERT_EQ(desktop.failure(), "");
  // The pointer rests in the left monitor's corner: its arrow would count as snow on the right.
  testing::X11TestClient pointer(desktop.displayName());
  pointer.clickAt(0, 719);
  MistvaleRun app(desktop, quietSettings(1));
  ASSERT_TRUE(app.started());
  auto& x = desktop.client();
  const auto overlays = waitForOverlays(x, app.pid(), 1);
  ASSERT_EQ(overlays.size(), 1u);
  const PixelRect left{0, 0, 640, 720};
  const PixelRect right{640, 0, 640, 720};
  ASSERT_TRUE(waitUntil([&] { return snowIn(desktop, left) > 0 && snowIn(desktop, right) > 0; },
                        kStartGuard))
      << "snow falls on both monitors";

  // A window covering the whole right monitor, as a fullscreen application's does. The
  // overlay stays above it: snow would show on it if the right part still drew.
  const xcb_window_t fullscreen =
      x.showWindow({.x = 640, .y = 0, .width = 640, .height = 720, .undecorated = true});
  int clearInARow = 0;
  EXPECT_TRUE(waitUntil(
      [&] {
        const auto image = desktop.screenshot();
        if (!image) return false;
        const bool paused = testing::snowColumnShare(*image, right) == 0 &&
                            testing::snowColumnShare(*image, left) > 0;
        clearInARow = paused ? clearInARow + 1 : 0;
        return clearInARow >= 3;
      },
      30s))
      << "the right monitor's part still shows snow, or the left one none";
  EXPECT_EQ(overlayWindows(x, app.pid()), overlays) << "the one overlay stays";
  EXPECT_EQ(x.outerFrame(overlays.front()), (PixelRect{0, 0, 1280, 720}));
  saveScreen(desktop, "right-paused");

  // When the window goes, the right part snows again and the overlay still lets clicks through.
  x.destroy(fullscreen);
  EXPECT_TRUE(waitUntil([&] { return snowIn(desktop, right) > 0; }, 30s))
      << "no snow on the right monitor again";
  EXPECT_TRUE(waitUntil([&] {
    return x.inputShapeRectangles(x.topLevelOf(overlays.front())) == 0;
  })) << "the overlay's frame takes clicks";
  saveScreen(desktop, "right-resumed");
}

// Whether both are children of the root and `upper` is stacked above `lower`.
bool isStackedAbove(testing::X11TestClient& x, xcb_window_t upper, xcb_window_t lower) {
  const auto order = x.stackingOrder();
  const auto above = std::find(order.begin(), order.end(), upper);
  const auto below = std::find(order.begin(), order.end(), lower);
  return above != order.end() && below != order.end() && above > below;
}

// A mapped override-redirect child of the root covering `area`, other than `except`: a screen
// locker's window.
std::optional<xcb_window_t> unmanagedWindowOver(testing::X11TestClient& x, const PixelRect& area,
                                                xcb_window_t except) {
  xcb_connection_t* c = x.connection();
  for (const xcb_window_t window : x.stackingOrder()) {
    if (window == except || !x.isViewable(window) || x.outerFrame(window) != area) continue;
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    if (attributes && attributes->override_redirect != 0) return window;
  }
  return std::nullopt;
}

// How many pixels of `image` are not of `colour` (0xRRGGBB).
int pixelsOtherThan(const testing::ScreenImage& image, std::uint32_t colour) {
  int count = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if ((image.at(x, y) & 0xFFFFFFu) != colour) ++count;
    }
  }
  return count;
}

// A screen locker (i3lock) and another program's menu are override-redirect windows mapped
// after the overlay; they stay above it when the managed windows are restacked afterwards
// (the overlay follows such changes to stay above every managed window), so no snow falls on
// the lock screen (nor do the piles on the windows behind it show there).
TEST_F(OverlayE2E, AScreenLockerAndAnotherProgramsMenuStayAboveTheSnow) {
  E2EDesktop desktop;
  ASSERT_EQ(desktop.failure(), "");
  auto& x = desktop.client();
  const xcb_window_t lower = x.showWindow({.x = 100, .y = 400, .width = 300, .height = 200});
  x.showWindow({.x = 800, .y = 400, .width = 300, .height = 200});
  MistvaleRun app(desktop, quietSettings(1));
  ASSERT_TRUE(app.started());
  const auto overlays = waitForOverlays(x, app.pid(), 1);
  ASSERT_EQ(overlays.size(), 1u);
  const xcb_window_t overlay = overlays.front();
  const PixelRect whole{0, 0, 1280, 720};
  ASSERT_TRUE(waitUntil([&] { return snowIn(desktop, whole) > 0; }, kStartGuard))
      << "no snow falls";

  const xcb_window_t menu =
      x.showWindow({.x = 500, .y = 100, .width = 160, .height = 220, .overrideRedirect = true});
  // A solid lock screen without the unlock indicator: every pixel is the locker's colour.
  constexpr std::uint32_t kLockColour = 0x2050a0;
  auto locker = testing::ChildProcess::start(
      {"i3lock", "--nofork", "--no-unlock-indicator", "--color=2050a0"}, desktop.environment());
  ASSERT_TRUE(locker);
  std::optional<xcb_window_t> lock;
  ASSERT_TRUE(
      waitUntil([&] { return (lock = unmanagedWindowOver(x, whole, overlay)).has_value(); }, 20s))
      << "the locker's window did not come";
  testing::ScreenImage picture;
  ASSERT_TRUE(waitUntil(
      [&] {
        const auto image = desktop.screenshot();
        if (image) picture = *image;
        return image && pixelsOtherThan(*image, kLockColour) == 0;
      },
      20s))
      << "the lock screen is not drawn alone: " << pixelsOtherThan(picture, kLockColour);

  // The managed windows are restacked behind the lock screen, which the program follows.
  x.activate(lower);
  ASSERT_TRUE(waitUntil([&] {
    const auto stacking = x.cardinals(x.root(), "_NET_CLIENT_LIST_STACKING");
    return !stacking.empty() && stacking.back() == lower;
  })) << "the window manager did not raise the window";
  // The program follows the change within a poll of the window list (at least one a second):
  // for a while after, the overlay stays above the managed windows and under the locker and the
  // menu, and the compositor's pictures show the lock screen alone.
  const auto until = std::chrono::steady_clock::now() + 2s;
  for (int i = 0; i < 2 || std::chrono::steady_clock::now() < until; ++i) {
    ASSERT_TRUE(isStackedAbove(x, *lock, overlay)) << "the overlay went above the locker";
    // The window manager may raise the window over the menu too (openbox raises to just under
    // its own helper window at the top); a menu a managed window covers may have snow over it.
    if (isStackedAbove(x, menu, x.topLevelOf(lower))) {
      ASSERT_TRUE(isStackedAbove(x, menu, overlay)) << "the overlay went above the menu";
    }
    const auto image = desktop.screenshot();
    ASSERT_TRUE(image);
    const int uncovered = pixelsOtherThan(*image, kLockColour);
    if (uncovered != 0) {
      desktop.saveArtifact(*image, "snow-over-lock-screen");
      FAIL() << "the snow shows over the lock screen: " << uncovered << " pixels";
    }
  }
  EXPECT_TRUE(waitUntil([&] { return isStackedAbove(x, overlay, x.topLevelOf(lower)); }))
      << "the overlay stays below a managed window";
  saveScreen(desktop, "locked");
  locker->terminate();
  EXPECT_EQ(app.stop(), 0) << app.log();
}

// What the program logs when the desktop has no compositing manager.
constexpr const char* kNoCompositorLog = "compositing manager";

TEST_F(OverlayE2E, WithoutACompositorThereIsNoOverlayUntilOneStarts) {
  E2EDesktop desktop({.compositor = false});
  ASSERT_EQ(desktop.failure(), "");
  MistvaleRun app(desktop, quietSettings(0));
  ASSERT_TRUE(app.started());
  ASSERT_TRUE(app.waitForLog(kNoCompositorLog));
  auto& x = desktop.client();
  EXPECT_TRUE(overlayWindows(x, app.pid()).empty());
  saveScreen(desktop, "no-compositor");

  ASSERT_TRUE(desktop.startCompositor());
  EXPECT_EQ(waitForOverlays(x, app.pid(), 1).size(), 1u);
  saveScreen(desktop, "compositor-started");
}

}  // namespace
}  // namespace mistvale
