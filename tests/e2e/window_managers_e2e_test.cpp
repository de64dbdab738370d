// The real program under the desktops' own window managers, each with a panel that reserves a
// strip of the screen: the overlay covers the screen at 0,0 at its full size, carries no
// fullscreen or maximized state and leaves the panel drawn, before and after a terminal went
// fullscreen and back; resized by someone else, it goes back. Each manager was seen to take a
// managed overlay over in its own way (mutter and muffin made it fullscreen and hid their
// panels, xfwm4 placed it below a top panel, marco refitted it to the free area, KWin clamped
// it), so each is tried. Cinnamon draws its bottom panel inside its compositor, with no window
// of its own: snow piles on the top edge of the strip its work area keeps for it.
//
// The desktops that are cheap to install run everywhere. KWin, GNOME Shell and Cinnamon pull in
// hundreds of megabytes each, so their cases run only when asked for, by hand, with
// MISTVALE_E2E_HEAVY_DESKTOPS=1 on a machine that has them.
// The pictures judged are kept in the build tree's artifacts folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "e2e_desktop.h"
#include "snow_pixels.h"

namespace mistvale {
namespace {

using testing::E2EDesktop;
using testing::MistvaleRun;
using testing::ScreenImage;
using testing::overlayWindows;
using testing::waitUntil;

using namespace std::chrono_literals;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// Falling snow only: nothing piles on a panel or stands on it, so the panel's strip shows
// what the panel draws. The snow goes on over a fullscreen window.
constexpr const char* kSettings =
    R"({"theme": "firstSnow", "density": 0.3, "wind": 0, "accumulationEnabled": false,
        "pauseInFullscreen": false, "lowPowerThrottle": false, "isPaused": false,
        "lightsEnabled": false, "iciclesEnabled": false, "santaAutoSurpriseEnabled": false,
        "cursorTrailEnabled": false, "frostVignetteEnabled": false,
        "soundEffectsEnabled": false, "holdOptionForPlayMode": false,
        "christmasTreeEnabled": false, "appLanguage": "en"})";

// Piling snow with no tree: a pile shows on whatever ledge the bottom panel gives.
constexpr const char* kPileSettings =
    R"({"theme": "firstSnow", "density": 0.6, "wind": 0, "accumulationDepth": 1,
        "accumulationEnabled": true, "pauseInFullscreen": true, "lowPowerThrottle": false,
        "isPaused": false, "lightsEnabled": false, "iciclesEnabled": false,
        "santaAutoSurpriseEnabled": false, "cursorTrailEnabled": false,
        "frostVignetteEnabled": false, "soundEffectsEnabled": false,
        "holdOptionForPlayMode": false, "christmasTreeEnabled": false, "appLanguage": "en"})";

// Which panel reserves the strip: XFCE's panel in Debian's default layout (a top panel and a
// bottom dock that hides itself), or the one the desktop's shell draws itself.
enum class Panel { xfce, shell };

struct WindowManagerCase {
  const char* name;
  std::vector<std::string> command;
  std::map<std::string, std::string> environment;
  // Whether picom composites (the manager's own compositor is off) or the manager does.
  bool picom;
  Panel panel;
  // A heavy desktop, run only when asked for.
  bool heavy;
  // The bottom panel is drawn by the compositor, no window of its own: the pile on its top edge
  // comes from the work area alone.
  bool compositorDrawnBottomPanel = false;
};

const WindowManagerCase kCases[] = {
    {"xfwm4",
     {"xfwm4", "--compositor=off", "--sm-client-disable"},
     {{"XDG_CURRENT_DESKTOP", "XFCE"}},
     true,
     Panel::xfce,
     false},
    {"marco",
     {"marco", "--no-composite", "--sm-disable"},
     {{"XDG_CURRENT_DESKTOP", "MATE"}},
     true,
     Panel::xfce,
     false},
    {"kwin_x11",
     {"kwin_x11"},
     {{"XDG_CURRENT_DESKTOP", "KDE"}, {"KWIN_COMPOSE", "N"}},
     true,
     Panel::xfce,
     true},
    {"gnome_shell",
     {"gnome-shell", "--x11", "--replace", "--sm-disable"},
     {{"XDG_CURRENT_DESKTOP", "GNOME"}, {"XDG_SESSION_TYPE", "x11"}},
     false,
     Panel::shell,
     true},
    {"cinnamon",
     {"cinnamon", "--replace", "--sm-disable"},
     {{"XDG_CURRENT_DESKTOP", "X-Cinnamon"}, {"XDG_SESSION_TYPE", "x11"}},
     false,
     Panel::shell,
     true,
     true},
};

bool heavyDesktopsAskedFor() {
  const char* value = std::getenv("MISTVALE_E2E_HEAVY_DESKTOPS");
  return value != nullptr && std::string_view(value) == "1";
}

// The strip a panel reserves: the rows between the work area and the screen's top or bottom
// edge, whichever is larger; none while nothing is reserved.
std::optional<PixelRect> panelStrip(testing::X11TestClient& x) {
  const auto area = x.cardinals(x.root(), "_NET_WORKAREA");
  if (area.size() < 4) return std::nullopt;
  const int top = static_cast<int>(area[1]);
  const int bottom = kHeight - static_cast<int>(area[1] + area[3]);
  if (top <= 0 && bottom <= 0) return std::nullopt;
  if (top >= bottom) return PixelRect{0, 0, kWidth, top};
  return PixelRect{0, kHeight - bottom, kWidth, bottom};
}

// The share of the strip's pixels that are as they were.
double unchangedShare(const ScreenImage& before, const ScreenImage& after, const PixelRect& strip) {
  int same = 0;
  for (auto y = strip.y; y < strip.y + strip.height; ++y) {
    for (auto x = strip.x; x < strip.x + strip.width; ++x) {
      const int xi = static_cast<int>(x);
      const int yi = static_cast<int>(y);
      if (before.at(xi, yi) == after.at(xi, yi)) ++same;
    }
  }
  return static_cast<double>(same) / static_cast<double>(strip.width * strip.height);
}

// The share of the strip's pixels that are not the desktop's background (read at the middle of
// the screen's right edge, where no panel or desktop icon stands): a panel that reserved its strip
// but has not drawn yet leaves the strip all background.
double drawnShare(const ScreenImage& picture, const PixelRect& strip) {
  const std::uint32_t background = picture.at(picture.width - 5, picture.height / 2);
  int drawn = 0;
  for (auto y = strip.y; y < strip.y + strip.height; ++y) {
    for (auto x = strip.x; x < strip.x + strip.width; ++x) {
      if (picture.at(static_cast<int>(x), static_cast<int>(y)) != background) ++drawn;
    }
  }
  return static_cast<double>(drawn) / static_cast<double>(strip.width * strip.height);
}

bool startXfcePanel(E2EDesktop& desktop) {
  // Debian's default layout, as a new user's panel starts with it (without the first start's
  // question which layout to take).
  const auto folder = desktop.directory() / "config" / "xfce4" / "xfconf" / "xfce-perchannel-xml";
  std::filesystem::create_directories(folder);
  std::error_code error;
  std::filesystem::copy_file("/etc/xdg/xfce4/panel/default.xml", folder / "xfce4-panel.xml", error);
  if (error) return false;
  return desktop.startClient({"xfce4-panel", "--disable-wm-check"}, "xfce4-panel").has_value();
}

// gtest prints a case by its name rather than its bytes.
void PrintTo(const WindowManagerCase& c, std::ostream* out) {
  *out << c.name;
}

class WindowManagerE2E : public ::testing::TestWithParam<WindowManagerCase> {};

TEST_P(WindowManagerE2E, TheOverlayCoversTheScreenAndLeavesThePanelThroughAFullscreenRoundTrip) {
  const WindowManagerCase& c = GetParam();
  if (c.heavy && !heavyDesktopsAskedFor()) {
    GTEST_SKIP() << "a heavy desktop, tried by hand with MISTVALE_E2E_HEAVY_DESKTOPS=1";
  }
  E2EDesktop desktop({.screens = {{kWidth, kHeight}},
                      .compositor = c.picom,
                      .windowManager = c.command,
                      .windowManagerEnvironment = c.environment});
  ASSERT_EQ(desktop.failure(), "");
  auto& x = desktop.client();
  ASSERT_TRUE(waitUntil([&] { return testing::isCompositing(desktop.displayName()); }, 30s));
  if (c.panel == Panel::xfce) {
    ASSERT_TRUE(startXfcePanel(desktop));
  }
  std::optional<PixelRect> strip;
  ASSERT_TRUE(waitUntil([&] { return (strip = panelStrip(x)).has_value(); }, 60s))
      << "no panel reserved a strip";
  // The panel drawn and still: two pictures a second apart agree, and the strip shows more than
  // the background (a busy machine's panel reserves its strip well before it draws).
  ScreenImage before;
  std::optional<ScreenImage> previous;
  ASSERT_TRUE(desktop.waitForStillPicture(
      before,
      [&](const ScreenImage& picture) {
        const bool settled = previous && unchangedShare(*previous, picture, *strip) == 1.0 &&
                             drawnShare(picture, *strip) >= 0.1;
        previous = picture;
        return settled;
      },
      60s));
  desktop.saveArtifact(before, "panel");

  // Workaround: with a StatusNotifier watcher on the bus (XFCE's tray), LeakSanitizer reports
  // 181 bytes allocated inside Qt's D-Bus library at exit (Qt 6.4, Debian 12), a tray that no
  // other end-to-end desktop has; what this test checks is the overlay, so it runs without
  // the leak check.
  MistvaleRun app(desktop, kSettings, {{"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}});
  ASSERT_TRUE(app.started());
  std::vector<xcb_window_t> overlays;
  // Found only while it covers the screen exactly.
  ASSERT_TRUE(waitUntil([&] { return (overlays = overlayWindows(x, app.pid())).size() == 1; }, 60s))
      << app.log();
  const xcb_window_t overlay = overlays.front();

  const auto coversTheScreenAsItself = [&] {
    const auto states = x.atomNames(overlay, "_NET_WM_STATE");
    const auto managed = x.cardinals(x.root(), "_NET_CLIENT_LIST");
    return overlayWindows(x, app.pid()) == overlays &&
           x.outerFrame(overlay) == PixelRect{0, 0, kWidth, kHeight} &&
           std::none_of(states.begin(), states.end(),
                        [](const std::string& state) {
                          return state == "_NET_WM_STATE_FULLSCREEN" ||
                                 state.starts_with("_NET_WM_STATE_MAXIMIZED");
                        }) &&
           std::find(managed.begin(), managed.end(), overlay) == managed.end();
  };
  const auto panelStaysDrawn = [&](const char* label) {
    ScreenImage picture;
    // Falling snow crosses the strip; what stays still is the panel. Its task list may show
    // the terminal by now.
    const bool drawn = desktop.waitForStillPicture(
        picture,
        [&](const ScreenImage& still) { return unchangedShare(before, still, *strip) >= 0.75; },
        20s);
    desktop.saveArtifact(picture, label);
    return drawn;
  };
  // The managers took a managed overlay over within seconds of its first map.
  std::this_thread::sleep_for(3s);
  EXPECT_TRUE(coversTheScreenAsItself());
  EXPECT_TRUE(panelStaysDrawn("with-overlay"));

  const auto terminal = desktop.startClient({"xterm", "-bg", "black"}, "xterm");
  ASSERT_TRUE(terminal.has_value());
  x.setFullscreen(*terminal, true);
  ASSERT_TRUE(waitUntil([&] {
    return x.outerFrame(*terminal) == PixelRect{0, 0, kWidth, kHeight};
  }));
  // Above the fullscreen window: later among the root's children than the terminal's frame.
  EXPECT_TRUE(waitUntil([&] {
    xcb_connection_t* connection = x.connection();
    XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, x.root()), nullptr));
    if (!tree) return false;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const xcb_window_t* end = children + xcb_query_tree_children_length(tree.get());
    const auto* frame = std::find(children, end, x.topLevelOf(*terminal));
    const auto* above = std::find(children, end, overlay);
    return frame != end && above != end && above > frame;
  }));
  x.setFullscreen(*terminal, false);
  ASSERT_TRUE(waitUntil([&] {
    return x.outerFrame(*terminal) != PixelRect{0, 0, kWidth, kHeight};
  }));
  std::this_thread::sleep_for(2s);
  EXPECT_TRUE(coversTheScreenAsItself());
  EXPECT_TRUE(panelStaysDrawn("after-fullscreen"));

  // Made as small as the work area by someone else, it takes the whole screen again.
  ASSERT_TRUE(testing::xdotool(desktop, "windowsize " + std::to_string(overlay) + " " +
                                            std::to_string(kWidth) + " " +
                                            std::to_string(kHeight - strip->height)));
  EXPECT_TRUE(waitUntil(coversTheScreenAsItself));

  EXPECT_EQ(app.stop(), 0) << app.log();
  if (!c.compositorDrawnBottomPanel) return;

  // The pile along the panel's top edge: the rows just above it (a pile of depth 1 is at most
  // 34 points), over the desktop's background, which shows no snow-white there by itself.
  ASSERT_EQ(strip->y + strip->height, kHeight) << "the panel is not at the bottom";
  const PixelRect alongPanel{24, strip->y - 36, kWidth - 48, 36};
  const PixelRect midAir{24, strip->y - 120, kWidth - 48, 5};
  ASSERT_LT(testing::snowColumnShare(before, alongPanel), 0.2);
  ASSERT_LT(testing::snowColumnShare(before, midAir), 0.2);
  MistvaleRun piling(desktop, kPileSettings, {{"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}});
  ASSERT_TRUE(piling.started());
  ScreenImage piled;
  const bool didPile = desktop.waitForStillPicture(
      piled,
      [&](const ScreenImage& image) { return testing::snowColumnShare(image, alongPanel) >= 0.6; },
      90s);
  desktop.saveArtifact(piled, "piled");
  EXPECT_TRUE(didPile) << "no pile along the panel's top edge; share "
                       << testing::snowColumnShare(piled, alongPanel) << "\n"
                       << piling.log();
  // Nothing lies on a ledge in mid-air, and the panel's strip itself stays the panel.
  EXPECT_LT(testing::snowColumnShare(piled, midAir), 0.2);
  EXPECT_GE(unchangedShare(before, piled, *strip), 0.75);
  EXPECT_EQ(piling.stop(), 0) << piling.log();
}

INSTANTIATE_TEST_SUITE_P(Desktops, WindowManagerE2E, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<WindowManagerCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace mistvale
