// The popover on desktops as a user meets them: over a focused fullscreen window with the
// snow going on (the overlay stays below the popover), without a compositing manager (the
// status names why the snow waits) and above a panel with a tray after a language switch
// made with the keyboard (the popover stays inside the work area).
//
// Each wait is bounded by a generous guard; the pictures judged are kept in the build tree's
// artifacts folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_desktop.h"
#include "platform/desktop/xcb_handles.h"
#include "snow_pixels.h"

namespace mistvale {
namespace {

using testing::E2EDesktop;
using testing::MistvaleRun;
using testing::popoverFrame;
using testing::waitUntil;
using testing::xdotool;

using namespace std::chrono_literals;

// Dense snow, the lights and the tree, going on over fullscreen windows: whatever the overlay
// draws, it draws a lot of.
constexpr const char* kBusySettings = R"({"theme": "firstSnow", "density": 1, "wind": 0.3,
    "accumulationEnabled": false, "pauseInFullscreen": false, "lowPowerThrottle": false,
    "isPaused": false, "lightsEnabled": true, "iciclesEnabled": false,
    "santaAutoSurpriseEnabled": false, "cursorTrailEnabled": false,
    "frostVignetteEnabled": true, "soundEffectsEnabled": false,
    "holdOptionForPlayMode": false, "christmasTreeEnabled": true, "appLanguage": "en"})";

// A still scene: nothing of the overlay changes the picture.
constexpr const char* kStillSettings = testing::kStillSceneSettings;

testing::ScreenImage grab(const E2EDesktop& desktop) {
  auto image = desktop.screenshot();
  return image ? std::move(*image) : testing::ScreenImage{};
}

// The pixels of `image` inside `area`, row by row.
std::vector<std::uint32_t> pixelsOf(const testing::ScreenImage& image, const PixelRect& area) {
  std::vector<std::uint32_t> pixels;
  for (auto y = area.y; y < area.y + area.height && y < image.height; ++y) {
    for (auto x = area.x; x < area.x + area.width && x < image.width; ++x)
      pixels.push_back(image.at(static_cast<int>(x), static_cast<int>(y)));
  }
  return pixels;
}

int differingPixels(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  if (a.size() != b.size()) return static_cast<int>(std::max(a.size(), b.size()));
  int count = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if ((a[i] & 0xFFFFFF) != (b[i] & 0xFFFFFF)) ++count;
  }
  return count;
}

// The program's mapped override-redirect windows of the full screen's size: its overlay while
// it stays above a fullscreen window, out of the window manager's hands.
std::vector<xcb_window_t> fullScreenWindows(testing::X11TestClient& x, pid_t pid) {
  std::vector<xcb_window_t> windows;
  xcb_connection_t* c = x.connection();
  XcbReply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(c, xcb_query_tree(c, x.root()), nullptr));
  if (!tree) return windows;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    if (!x.isViewable(children[i])) continue;
    const auto owner = x.cardinals(children[i], "_NET_WM_PID");
    if (owner.size() != 1 || static_cast<pid_t>(owner.front()) != pid) continue;
    if (x.outerFrame(children[i]) == PixelRect{0, 0, 1280, 720}) windows.push_back(children[i]);
  }
  return windows;
}

// Flake pixels over the lower two thirds of the screen, where the terminal shows nothing
// (and the window of another program the test shows lies below), left of `before` (where the
// popover's light ground begins).
int snowPixels(const testing::ScreenImage& image, int before = 1280) {
  const int top = image.height / 3;
  return testing::flakePixels(image, PixelRect{0, top, before, 590 - top});
}

// Opens the running program's popover through a second launch, with the pointer at (x, y)
// (where it opens when there is no tray); returns its frame.
std::optional<PixelRect> openPopover(E2EDesktop& desktop, const MistvaleRun& app,
                                     std::string_view settings, int x, int y) {
  if (!xdotool(desktop, "mousemove " + std::to_string(x) + " " + std::to_string(y))) return {};
  return testing::openPopoverWithASecondLaunch(desktop, desktop.client(), app, settings);
}

TEST(PopoverDesktopE2E, ThePopoverStaysAboveTheSnowOverAFocusedFullscreenWindow) {
  E2EDesktop desktop;
  ASSERT_EQ(desktop.failure(), "");
  auto& x = desktop.client();
  MistvaleRun app(desktop, kBusySettings);
  ASSERT_TRUE(app.started());
  ASSERT_TRUE(waitUntil([&] { return testing::overlayWindows(x, app.pid()).size() == 1; }, 60s));
  const auto terminal = desktop.showFullscreenTerminal();
  ASSERT_TRUE(terminal) << "no fullscreen terminal";
  // The snow goes on over the terminal: the overlay is above it.
  ASSERT_TRUE(waitUntil([&] { return snowPixels(grab(desktop)) > 40; }, 60s))
      << "no snow over the fullscreen terminal";

  const auto popover = openPopover(desktop, app, kBusySettings, 640, 80);
  ASSERT_TRUE(popover) << "a second launch opens the popover";
  // The pointer leaves the popover, so that no hover or tooltip changes it.
  ASSERT_TRUE(xdotool(desktop, "mousemove 60 700"));
  // The windows' stacking changes (a window of another program comes and the terminal is
  // focused again), and the overlay is raised over the fullscreen window each time.
  const xcb_window_t other =
      x.showWindow({.x = 1000, .y = 600, .width = 120, .height = 60, .undecorated = true});
  x.activate(*terminal);
  std::this_thread::sleep_for(2s);
  ASSERT_TRUE(popoverFrame(x, app.pid()).has_value()) << "the popover stays open";

  // The popover's area with the overlay, several times while the snow falls through it...
  std::vector<testing::ScreenImage> withOverlay;
  for (int i = 0; i < 4; ++i) {
    withOverlay.push_back(grab(desktop));
    std::this_thread::sleep_for(250ms);
  }
  desktop.saveArtifact(withOverlay.front(), "popover-over-snow");
  // ... and without it: the overlay unmapped behind the program's back.
  const auto overlays = fullScreenWindows(x, app.pid());
  ASSERT_EQ(overlays.size(), 1u);
  xcb_unmap_window(x.connection(), overlays.front());
  xcb_flush(x.connection());
  ASSERT_TRUE(waitUntil([&] { return !x.isViewable(overlays.front()); }));
  testing::ScreenImage withoutOverlay;
  // Until the compositor has drawn the screen without the overlay.
  waitUntil(
      [&] {
        withoutOverlay = grab(desktop);
        return snowPixels(withoutOverlay, static_cast<int>(popover->x)) == 0;
      },
      20s);
  desktop.saveArtifact(withoutOverlay, "popover-without-overlay");
  const auto bare = pixelsOf(withoutOverlay, *popover);
  ASSERT_FALSE(bare.empty());
  for (std::size_t i = 0; i < withOverlay.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(differingPixels(pixelsOf(withOverlay[i], *popover), bare), 0)
        << "the overlay drew over the popover";
  }
  x.destroy(other);
  EXPECT_EQ(app.stop(), 0) << app.log();
}

// Pixels of the status dot's colours in the popover's header, where the dot sits left of the
// status text under the title.
struct DotPixels {
  int orange = 0;
  int green = 0;
};
DotPixels statusDot(const testing::ScreenImage& image, const PixelRect& popover) {
  DotPixels dot;
  const PixelRect header{popover.x + 30, popover.y + 20, 30, 30};
  for (std::uint32_t p : pixelsOf(image, header)) {
    const int r = static_cast<int>((p >> 16) & 0xFF);
    const int g = static_cast<int>((p >> 8) & 0xFF);
    const int b = static_cast<int>(p & 0xFF);
    if (r > 220 && g > 110 && g < 190 && b < 80) ++dot.orange;
    if (g > 160 && g > r + 60 && g > b + 50) ++dot.green;
  }
  return dot;
}

TEST(PopoverDesktopE2E, WithoutACompositorTheStatusSaysTheSnowWaitsForOne) {
  E2EDesktop desktop({.compositor = false});
  ASSERT_EQ(desktop.failure(), "");
  MistvaleRun app(desktop, kStillSettings);
  ASSERT_TRUE(app.started());
  EXPECT_TRUE(app.waitForLog("AppState: the scene is paused: noCompositor")) << app.log();
  const auto popover = openPopover(desktop, app, kStillSettings, 640, 80);
  ASSERT_TRUE(popover) << "a second launch opens the popover";
  ASSERT_TRUE(xdotool(desktop, "mousemove 60 700"));
  testing::ScreenImage waiting;
  EXPECT_TRUE(waitUntil(
      [&] {
        waiting = grab(desktop);
        return statusDot(waiting, *popover).orange >= 4;
      },
      20s))
      << "no paused dot";
  desktop.saveArtifact(waiting, "waiting-for-compositor");
  // The user's own pause is untouched: nothing asked for it.
  EXPECT_EQ(app.log().find("the scene is paused: userPaused"), std::string::npos);

  // A compositing manager starts: the snow runs and the dot turns green.
  ASSERT_TRUE(desktop.startCompositor());
  EXPECT_TRUE(app.waitForLog("AppState: the scene runs")) << app.log();
  testing::ScreenImage running;
  EXPECT_TRUE(waitUntil(
      [&] {
        running = grab(desktop);
        const DotPixels dot = statusDot(running, *popover);
        return dot.green >= 4 && dot.orange == 0;
      },
      20s))
      << "the dot does not follow the compositor";
  desktop.saveArtifact(running, "compositor-started");
  EXPECT_EQ(app.stop(), 0) << app.log();
}

constexpr int kPanelHeight = testing::kTrayPanelHeight;

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The frame once it has kept still for half a second.
std::optional<PixelRect> settledFrame(testing::X11TestClient& x, pid_t pid) {
  std::optional<PixelRect> last;
  std::optional<PixelRect> settled;
  waitUntil(
      [&] {
        const auto now = popoverFrame(x, pid);
        const bool still = now && last && *now == *last;
        last = now;
        if (still) settled = now;
        std::this_thread::sleep_for(250ms);
        return still;
      },
      20s);
  return settled;
}

TEST(PopoverDesktopE2E, ALanguageSwitchMadeWithTheKeyboardKeepsThePopoverInsideTheWorkArea) {
  E2EDesktop desktop;
  ASSERT_EQ(desktop.failure(), "");
  auto& x = desktop.client();
  const auto configuration = desktop.directory() / "tint2rc";
  testing::writeTrayPanelConfiguration(configuration);
  ASSERT_TRUE(desktop.startClient({"tint2", "-c", configuration.string()}, "tint2"));
  std::vector<std::uint32_t> workArea;
  ASSERT_TRUE(waitUntil([&] {
    workArea = x.cardinals(x.root(), "_NET_WORKAREA");
    return workArea.size() >= 4 && workArea[3] == 720 - kPanelHeight;
  })) << "the panel reserves no room";
  const PixelRect usable{workArea[0], workArea[1], workArea[2], workArea[3]};

  MistvaleRun app(desktop, kStillSettings);
  ASSERT_TRUE(app.started());
  // The program is up (its overlay shows) before a second launch asks it for the popover.
  ASSERT_TRUE(waitUntil([&] { return testing::overlayWindows(x, app.pid()).size() == 1; }, 60s));
  // The pointer rests in the middle of the screen; the popover opens at the tray's icon on
  // the panel, or where the pointer is when no tray took the icon.
  const auto opened = openPopover(desktop, app, kStillSettings, 1200, 600);
  ASSERT_TRUE(opened) << "a second launch opens the popover\n" << app.log();
  ASSERT_TRUE(xdotool(desktop, "mousemove 60 300"));

  const std::filesystem::path settingsFile =
      desktop.directory() / "config" / "mistvale" / "user-defaults.json";
  // Tab reaches 中文 first, then EN; Space presses them.
  const struct {
    const char* keys;
    const char* language;
  } switches[] = {{"Tab space", "zh-Hans"}, {"Tab space", "en"}};
  std::vector<int> heights;
  for (const auto& s : switches) {
    SCOPED_TRACE(s.language);
    ASSERT_TRUE(xdotool(desktop, std::string("key --delay 100 ") + s.keys));
    EXPECT_TRUE(waitUntil(
        [&] {
          return readFile(settingsFile).find(std::string("\"") + s.language + "\"") !=
                 std::string::npos;
        },
        20s))
        << "the language was not switched: " << readFile(settingsFile);
    const auto frame = settledFrame(x, app.pid());
    ASSERT_TRUE(frame) << "the popover closed or kept moving";
    heights.push_back(static_cast<int>(frame->height));
    EXPECT_GE(frame->x, usable.x);
    EXPECT_GE(frame->y, usable.y);
    EXPECT_LE(frame->x + frame->width, usable.x + usable.width);
    EXPECT_LE(frame->y + frame->height, usable.y + usable.height)
        << "the popover reaches over the panel";
    const auto picture = grab(desktop);
    desktop.saveArtifact(picture, std::string("after-switch-") + s.language);
  }
  EXPECT_EQ(app.stop(), 0) << app.log();
}

}  // namespace
}  // namespace mistvale
