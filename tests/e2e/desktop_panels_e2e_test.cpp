// The real program on desktops laid out as Linux desktops are: a full-width panel of the dock
// type along the bottom (tint2, as XFCE, KDE, MATE, Cinnamon and LXDE lay out theirs), and a
// focused fullscreen window (xterm), over which the snow goes on unless it pauses for it.
//
// Each wait is bounded by a generous guard; the pictures judged are kept in the build tree's
// artifacts folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

#include "e2e_desktop.h"
#include "snow_pixels.h"

namespace mistvale {
namespace {

using testing::E2EDesktop;
using testing::MistvaleRun;
using testing::overlayWindows;
using testing::waitUntil;

using namespace std::chrono_literals;

// Falling and piling snow and, unless `tree` is false, the tree; no lights, frost, trail, wind or
// surprises. Piles grow to 6 + 28 × accumulationDepth points.
std::string panelSettings(bool pauseInFullscreen = true, int accumulationDepth = 1,
                          bool tree = true) {
  return std::string(R"({"theme": "firstSnow", "density": 0.6, "wind": 0, "accumulationDepth": )") +
         std::to_string(accumulationDepth) +
         R"(, "accumulationEnabled": true, "pauseInFullscreen": )" +
         (pauseInFullscreen ? "true" : "false") +
         R"(, "lowPowerThrottle": false, "isPaused": false, "lightsEnabled": false,
            "iciclesEnabled": false, "santaAutoSurpriseEnabled": false,
            "cursorTrailEnabled": false, "frostVignetteEnabled": false,
            "soundEffectsEnabled": false, "holdOptionForPlayMode": false,
            "christmasTreeEnabled": )" +
         (tree ? "true" : "false") + R"(, "appLanguage": "en"})";
}

constexpr int kPanelHeight = 32;
// The panel's top edge on the 720-pixel screens, and the rows a pile of any depth (34 points at
// most) covers just above it, from its left end to the tree's neighbourhood at its right end.
constexpr int kPanelTop = 720 - kPanelHeight;
const PixelRect kAlongPanel{24, kPanelTop - 40, 1000, 40};

// A dark panel across the whole `edge` ("bottom" or "top") of the monitors `monitor` names
// (tint2's panel_monitor: "all", or a monitor's number from 1) that reserves its height, with a
// task bar.
void writePanelConfiguration(const std::filesystem::path& path, std::string_view monitor = "all",
                             std::string_view edge = "bottom") {
  std::ofstream(path) << "rounded = 0\nborder_width = 0\nbackground_color = #18222c 100\n"
                         "border_color = #18222c 100\n"
                         "panel_items = T\npanel_monitor = "
                      << monitor << "\npanel_position = " << edge
                      << " center horizontal\n"
                         "panel_size = 100% "
                      << kPanelHeight
                      << "\npanel_margin = 0 0\npanel_padding = 0 0 0\n"
                         "panel_background_id = 1\npanel_dock = 0\npanel_layer = top\n"
                         "wm_menu = 0\nstrut_policy = follow_size\nautohide = 0\n";
}

// Starts the panel and rests the pointer in a top corner, so that it blows no wind and hides
// nothing; whether the panel came.
bool startPanel(E2EDesktop& desktop) {
  const auto configuration = desktop.directory() / "tint2rc";
  writePanelConfiguration(configuration);
  if (!desktop.startClient({"tint2", "-c", configuration.string()}, "tint2")) return false;
  testing::X11TestClient pointer(desktop.displayName());
  pointer.clickAt(0, 0);
  return true;
}

// Whether a pixel is one of the tree's greens: green well above red and blue.
bool isTreeGreen(std::uint32_t pixel) {
  const int r = static_cast<int>((pixel >> 16) & 0xFF);
  const int g = static_cast<int>((pixel >> 8) & 0xFF);
  const int b = static_cast<int>(pixel & 0xFF);
  return g >= 60 && g > r + 25 && g > b + 10;
}

int treeGreenPixels(const testing::ScreenImage& image, const PixelRect& area) {
  return testing::countPixels(image, area, &isTreeGreen);
}

TEST(DesktopPanelsE2E, SnowPilesAlongAFullWidthBottomPanelAndTheTreeStandsOnIt) {
  E2EDesktop desktop;
  ASSERT_EQ(desktop.failure(), "");
  ASSERT_TRUE(startPanel(desktop));
  auto& x = desktop.client();

  MistvaleRun app(desktop, panelSettings());
  ASSERT_TRUE(app.started());
  ASSERT_TRUE(waitUntil([&] { return overlayWindows(x, app.pid()).size() == 1; }, 60s));

  // A pile's base is drawn less opaque than its top, so a deep pile is snow-white only in its upper
  // rows: a band of the few rows above the edge saw a pile only while it was thin, which a busy
  // machine missed.
  testing::ScreenImage piled;
  const bool didPile = desktop.waitForStillPicture(
      piled,
      [&](const testing::ScreenImage& image) {
        return testing::snowColumnShare(image, kAlongPanel) >= 0.6;
      },
      120s);
  desktop.saveArtifact(piled, "panel");
  EXPECT_TRUE(didPile) << "no pile along the panel's top edge; share "
                       << testing::snowColumnShare(piled, kAlongPanel);
  // Nothing lies on an invented ledge in the middle of the screen.
  EXPECT_LT(testing::snowColumnShare(piled, PixelRect{24, kPanelTop - 80, 1000, 5}), 0.2);

  // The tree stands on the panel near its right end: green just above the panel's top edge
  // there, and none at the left end.
  EXPECT_GT(treeGreenPixels(piled, PixelRect{1100, kPanelTop - 60, 180, 58}), 200);
  EXPECT_EQ(treeGreenPixels(piled, PixelRect{0, kPanelTop - 200, 400, 198}), 0);
  EXPECT_EQ(app.stop(), 0) << app.log();
}

// Piling snow, the tree and the lights; no frost, trail, wind or surprises.
std::string monitorPanelSettings() {
  return R"({"theme": "firstSnow", "density": 0.6, "wind": 0, "accumulationDepth": 1,
            "accumulationEnabled": true, "pauseInFullscreen": true, "lowPowerThrottle": false,
            "isPaused": false, "lightsEnabled": true, "lightStyle": "warmFilament",
            "lightBrightness": 1, "iciclesEnabled": false, "santaAutoSurpriseEnabled": false,
            "cursorTrailEnabled": false, "frostVignetteEnabled": false,
            "soundEffectsEnabled": false, "holdOptionForPlayMode": false,
            "christmasTreeEnabled": true, "appLanguage": "en"})";
}

// Whether a pixel is lit by one of the filament bulbs' amber colours: red well above blue,
// where snow is colourless and the wallpaper, the panel and the tree's needles are dark.
bool isAmberLight(std::uint32_t pixel) {
  const int r = static_cast<int>((pixel >> 16) & 0xFF);
  const int g = static_cast<int>((pixel >> 8) & 0xFF);
  const int b = static_cast<int>(pixel & 0xFF);
  return r >= 150 && r > b + 60 && g > b;
}

// Which of two side-by-side monitors carry a panel, and what tint2 is told for it.
struct PanelLayout {
  const char* name;
  const char* panelMonitor;
  std::array<bool, 2> hasPanel;
};

const PanelLayout kPanelLayouts[] = {
    {"OnTheFirstMonitor", "1", {true, false}},
    {"OnTheSecondMonitor", "2", {false, true}},
    {"OnEachMonitor", "all", {true, true}},
};

void PrintTo(const PanelLayout& layout, std::ostream* out) {
  *out << layout.name;
}

class PanelsOnMonitorsE2E : public ::testing::TestWithParam<PanelLayout> {};

// Two 640 × 720 monitors side by side. The window manager publishes one work area for the
// whole X screen, cut by every panel; snow piles, and the tree stands, only where a panel
// really is. A monitor without one keeps its whole area: nothing rests in mid-air above its
// bottom edge, its tree stands on that edge in the bottom-right corner (as on any screen
// without a dock), and its lights hang from its top edge as on the other.
TEST_P(PanelsOnMonitorsE2E, SnowRestsOnlyOnThePanelsThatAreThere) {
  const PanelLayout& layout = GetParam();
  E2EDesktop desktop({.screens = {{1280, 720}}, .monitorsOnFirstScreen = 2});
  ASSERT_EQ(desktop.failure(), "");
  const auto configuration = desktop.directory() / "tint2rc";
  writePanelConfiguration(configuration, layout.panelMonitor);
  ASSERT_TRUE(desktop.startClient({"tint2", "-c", configuration.string()}, "tint2"));
  auto& x = desktop.client();
  constexpr int kMonitorWidth = 640;
  const auto monitorX = [](std::size_t monitor) {
    return static_cast<int>(monitor) * kMonitorWidth;
  };
  // Every panel stands where it should and no other: tint2 follows the monitors.
  const auto panelsInPlace = [&] {
    std::array<bool, 2> seen{};
    for (const std::uint32_t window : x.cardinals(x.root(), "_NET_CLIENT_LIST")) {
      for (std::size_t m = 0; m < seen.size(); ++m) {
        if (x.outerFrame(window) == PixelRect{monitorX(m), kPanelTop, kMonitorWidth, kPanelHeight})
          seen[m] = true;
      }
    }
    return seen == layout.hasPanel;
  };
  ASSERT_TRUE(waitUntil(panelsInPlace, 30s)) << "tint2 did not place its panels as asked";
  // The pointer rests in a top corner, so that it blows no wind and hides nothing.
  testing::X11TestClient pointer(desktop.displayName());
  pointer.clickAt(0, 0);

  MistvaleRun app(desktop, monitorPanelSettings());
  ASSERT_TRUE(app.started());
  ASSERT_TRUE(waitUntil([&] { return overlayWindows(x, app.pid()).size() == 1; }, 60s));

  // Rows a pile of any depth covers just above a panel, left of the tree that stands on the
  // panel's right end (the panel spans its monitor, leaving no room beside it).
  const auto pileBand = [&](std::size_t m) {
    return PixelRect{monitorX(m) + 24, kPanelTop - 40, 440, 40};
  };
  testing::ScreenImage piled;
  const bool didPile = desktop.waitForStillPicture(
      piled,
      [&](const testing::ScreenImage& image) {
        for (std::size_t m = 0; m < 2; ++m) {
          if (layout.hasPanel[m] && testing::snowColumnShare(image, pileBand(m)) < 0.6)
            return false;
        }
        return true;
      },
      120s);
  desktop.saveArtifact(piled, "piled");
  EXPECT_TRUE(didPile) << "no pile along a panel's top edge";

  for (std::size_t m = 0; m < 2; ++m) {
    SCOPED_TRACE(m == 0 ? "first monitor" : "second monitor");
    const int left = monitorX(m);
    // Where the tree stands: at the right end of the monitor, on the panel or on the floor.
    const PixelRect treeCorner{left + 480, 720 - 200, 160, 200};
    // The rows below a panel's top edge: a tree standing on a panel, or on a ledge in mid-air
    // where a panel's top would be, reaches none of them; one on the screen's floor does.
    const PixelRect belowPanelTop{left + 480, kPanelTop, 160, kPanelHeight};
    if (layout.hasPanel[m]) {
      EXPECT_GE(testing::snowColumnShare(piled, pileBand(m)), 0.6);
      EXPECT_GT(treeGreenPixels(piled, treeCorner), 200) << "no tree on the panel";
      EXPECT_EQ(treeGreenPixels(piled, belowPanelTop), 0) << "the tree is not on the panel";
    } else {
      // Nothing rests in mid-air: no pile in any of the rows above the bottom edge.
      EXPECT_LT(testing::snowColumnShare(piled, PixelRect{left + 24, kPanelTop - 48, 440, 80}), 0.2)
          << "a pile above the bottom edge of a monitor without a panel";
      EXPECT_GT(treeGreenPixels(piled, belowPanelTop), 50)
          << "the tree does not stand on the bottom edge";
    }
    // The tree only ever stands at the right end.
    EXPECT_EQ(treeGreenPixels(piled, PixelRect{left, 0, 470, 720}), 0);
  }

  // The lights hang from each monitor's top edge: lit bulbs in the top rows, none lower.
  testing::ScreenImage lit;
  const auto topRows = [&](std::size_t m) { return PixelRect{monitorX(m), 0, kMonitorWidth, 64}; };
  const bool lightsShow = waitUntil(
      [&] {
        auto image = desktop.screenshot();
        if (!image) return false;
        lit = std::move(*image);
        return testing::countPixels(lit, topRows(0), &isAmberLight) > 100 &&
               testing::countPixels(lit, topRows(1), &isAmberLight) > 100;
      },
      30s);
  desktop.saveArtifact(lit, "lights");
  EXPECT_TRUE(lightsShow) << "no lights along a monitor's top edge";
  for (std::size_t m = 0; m < 2; ++m) {
    SCOPED_TRACE(m == 0 ? "first monitor" : "second monitor");
    EXPECT_EQ(
        testing::countPixels(lit, PixelRect{monitorX(m), 80, kMonitorWidth, 360}, &isAmberLight), 0)
        << "lights below the top edge";
  }
  EXPECT_EQ(app.stop(), 0) << app.log();
}

INSTANTIATE_TEST_SUITE_P(PanelLayouts, PanelsOnMonitorsE2E, ::testing::ValuesIn(kPanelLayouts),
                         [](const ::testing::TestParamInfo<PanelLayout>& info) {
                           return std::string(info.param.name);
                         });

// Settings with dense snow and nothing else; `pauseInFullscreen` as given.
std::string fullscreenSettings(bool pauseInFullscreen) {
  return std::string(R"({"theme": "firstSnow", "density": 1, "wind": 0,
            "accumulationEnabled": false, "pauseInFullscreen": )") +
         (pauseInFullscreen ? "true" : "false") +
         R"(, "lowPowerThrottle": false, "isPaused": false, "lightsEnabled": false,
            "iciclesEnabled": false, "santaAutoSurpriseEnabled": false,
            "cursorTrailEnabled": false, "frostVignetteEnabled": false,
            "soundEffectsEnabled": false, "holdOptionForPlayMode": false,
            "christmasTreeEnabled": false, "appLanguage": "en"})";
}

// Flake pixels over the lower two thirds of the screen, where the terminal shows nothing.
int snowOverTerminal(const testing::ScreenImage& image) {
  const int top = image.height / 3;
  return testing::flakePixels(image, PixelRect{0, top, image.width, image.height - top});
}

TEST(DesktopPanelsE2E, SnowStaysOverAFocusedFullscreenWindowUnlessItPausesForIt) {
  E2EDesktop desktop;
  ASSERT_EQ(desktop.failure(), "");
  auto& x = desktop.client();
  testing::X11TestClient pointer(desktop.displayName());
  {
    MistvaleRun app(desktop, fullscreenSettings(false));
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(waitUntil([&] { return overlayWindows(x, app.pid()).size() == 1; }, 60s));
    const auto terminal = desktop.showFullscreenTerminal();
    ASSERT_TRUE(terminal) << "no fullscreen terminal";
    testing::ScreenImage picture;
    EXPECT_TRUE(waitUntil(
        [&] {
          auto image = desktop.screenshot();
          if (!image) return false;
          picture = std::move(*image);
          return snowOverTerminal(picture) > 40;
        },
        60s))
        << "no snow over the fullscreen terminal";
    desktop.saveArtifact(picture, "snow-over-fullscreen");
    // A click focuses and raises the terminal again; the snow stays on top.
    pointer.clickAt(640, 120);
    x.activate(*terminal);
    EXPECT_TRUE(waitUntil(
        [&] {
          auto image = desktop.screenshot();
          return image && snowOverTerminal(*image) > 40;
        },
        30s));
    EXPECT_EQ(app.stop(), 0) << app.log();
    x.destroy(*terminal);
    ASSERT_TRUE(waitUntil([&] { return !x.isViewable(*terminal); }));
  }

  // Pausing for it: the screen pauses and its overlay goes, leaving the terminal bare.
  MistvaleRun app(desktop, fullscreenSettings(true));
  ASSERT_TRUE(app.started());
  ASSERT_TRUE(waitUntil([&] { return overlayWindows(x, app.pid()).size() == 1; }, 60s));
  ASSERT_TRUE(desktop.showFullscreenTerminal()) << "no fullscreen terminal";
  EXPECT_TRUE(waitUntil([&] { return overlayWindows(x, app.pid()).empty(); }, 30s));
  auto picture = desktop.screenshot();
  ASSERT_TRUE(picture);
  desktop.saveArtifact(*picture, "paused-for-fullscreen");
  EXPECT_EQ(snowOverTerminal(*picture), 0) << "snow over a fullscreen window it pauses for";
  EXPECT_EQ(app.stop(), 0) << app.log();
}

// The pile's mean depth in pixels over the columns of `columns` (its x and width): per column,
// how far above `edgeY` its topmost snow-white pixel within `band` rows stands, 0 for a column
// without one.
double meanPileDepth(const testing::ScreenImage& image, const PixelRect& columns, int edgeY,
                     int band) {
  double total = 0;
  int counted = 0;
  for (int x = std::max<int>(columns.x, 0); x < columns.x + columns.width && x < image.width; ++x) {
    int depth = 0;
    for (int y = std::max(edgeY - band, 0); y < edgeY && y < image.height; ++y) {
      if (testing::isSnowWhite(image.at(x, y))) {
        depth = edgeY - y;
        break;
      }
    }
    total += depth;
    ++counted;
  }
  return counted > 0 ? total / counted : 0;
}

TEST(DesktopPanelsE2E, APanelsPileHidesUnderAFullscreenWindowAndComesBackAsDeepAsItWas) {
  E2EDesktop desktop;
  ASSERT_EQ(desktop.failure(), "");
  ASSERT_TRUE(startPanel(desktop));
  auto& x = desktop.client();

  // The snow goes on over a fullscreen window; piles stop at 6 points, so that the pile is
  // soon as deep as it gets and its depth can be compared.
  MistvaleRun app(desktop, panelSettings(false, 0));
  ASSERT_TRUE(app.started());
  ASSERT_TRUE(waitUntil([&] { return overlayWindows(x, app.pid()).size() == 1; }, 60s));

  const PixelRect treeArea{1100, kPanelTop - 60, 180, 58};
  // Piled up to its 6 points (6 pixels here) along the panel: the depth no longer grows.
  testing::ScreenImage piled;
  double depth = 0;
  const bool didPile = desktop.waitForStillPicture(
      piled,
      [&](const testing::ScreenImage& image) {
        depth = meanPileDepth(image, kAlongPanel, kPanelTop, 40);
        return testing::snowColumnShare(image, kAlongPanel) >= 0.9 && depth >= 5;
      },
      240s);
  desktop.saveArtifact(piled, "piled");
  ASSERT_TRUE(didPile) << "no full pile along the panel; share "
                       << testing::snowColumnShare(piled, kAlongPanel) << ", depth " << depth;
  ASSERT_GT(treeGreenPixels(piled, treeArea), 200) << "no tree on the panel";

  // A fullscreen terminal over the panel: the snow falls over it, but neither the pile nor the
  // tree standing on the panel shows over it.
  const auto terminal = desktop.showFullscreenTerminal();
  ASSERT_TRUE(terminal) << "no fullscreen terminal";
  testing::ScreenImage covered;
  const bool didHide = desktop.waitForStillPicture(
      covered,
      [&](const testing::ScreenImage& image) {
        return testing::countPixels(image, kAlongPanel, testing::isSnowWhite) == 0 &&
               treeGreenPixels(image, treeArea) == 0;
      },
      30s);
  desktop.saveArtifact(covered, "covered");
  EXPECT_TRUE(didHide) << "the panel's pile or tree over the fullscreen window: "
                       << testing::countPixels(covered, kAlongPanel, testing::isSnowWhite)
                       << " snow-white and " << treeGreenPixels(covered, treeArea)
                       << " tree pixels";
  EXPECT_TRUE(waitUntil(
      [&] {
        auto image = desktop.screenshot();
        return image && snowOverTerminal(*image) > 40;
      },
      30s))
      << "no snow over the fullscreen terminal";

  // The terminal leaves fullscreen: a second later the pile stands as deep as it was.
  x.setFullscreen(*terminal, false);
  const PixelRect whole{0, 0, 1280, 720};
  ASSERT_TRUE(waitUntil([&] { return x.outerFrame(*terminal) != whole; }));
  std::this_thread::sleep_for(1s);
  auto back = desktop.stillPicture();
  ASSERT_TRUE(back);
  desktop.saveArtifact(*back, "back");
  const PixelRect besideTerminal{24, kPanelTop - 40, 1000, 40};
  EXPECT_GE(testing::snowColumnShare(*back, besideTerminal), 0.9);
  EXPECT_NEAR(meanPileDepth(*back, besideTerminal, kPanelTop, 40), depth, 1.0);
  EXPECT_GT(treeGreenPixels(*back, treeArea), 200) << "the tree did not come back";
  EXPECT_EQ(app.stop(), 0) << app.log();
}

// Red pixels of the snowcat's body inside `area`; neither the snow, the panel nor the tree has
// any.
bool isSnowcatRed(std::uint32_t pixel) {
  const int r = static_cast<int>((pixel >> 16) & 0xFF);
  const int g = static_cast<int>((pixel >> 8) & 0xFF);
  const int b = static_cast<int>(pixel & 0xFF);
  return r > 140 && g < 90 && b < 100;
}

// The topmost row of `columns` (its x and width) in which every column is snow-white, searched
// from `fromY` down to `toY`; none when no row is.
std::optional<int> topmostWhiteRow(const testing::ScreenImage& image, const PixelRect& columns,
                                   int fromY, int toY) {
  for (int y = fromY; y < toY; ++y) {
    bool white = true;
    for (int x = static_cast<int>(columns.x); x < columns.x + columns.width && white; ++x)
      white = testing::isSnowWhite(image.at(x, y));
    if (white) return y;
  }
  return std::nullopt;
}

// A ball rolled to its largest size (26 points) and set down above the panel rests on the
// panel's top edge, its centre 0.85 of its radius above it, nestled in the pile; when the
// snowcat has plowed the pile away, it still sits there rather than in mid-air.
TEST(DesktopPanelsE2E, ABallSetDownOnThePanelSitsOnItsTopEdgeAfterTheSnowcatPlowedThePile) {
  E2EDesktop desktop;
  ASSERT_EQ(desktop.failure(), "");
  ASSERT_TRUE(startPanel(desktop));
  auto& x = desktop.client();
  // No tree, whose baubles are as red as the snowcat.
  const std::string settings = panelSettings(true, 1, false);
  MistvaleRun app(desktop, settings);
  ASSERT_TRUE(app.started());
  ASSERT_TRUE(waitUntil([&] { return overlayWindows(x, app.pid()).size() == 1; }, 60s));

  // A pile some 8 pixels deep along the panel first, so that a ball resting on its surface
  // would stand clearly higher than one on the panel's edge.
  testing::ScreenImage piled;
  const bool didPile = desktop.waitForStillPicture(
      piled,
      [&](const testing::ScreenImage& image) {
        return meanPileDepth(image, kAlongPanel, kPanelTop, 40) >= 8;
      },
      180s);
  desktop.saveArtifact(piled, "piled");
  ASSERT_TRUE(didPile) << "no pile along the panel; depth "
                       << meanPileDepth(piled, kAlongPanel, kPanelTop, 40);

  ASSERT_TRUE(testing::xdotool(desktop, "mousemove 640 80"));
  const std::optional<PixelRect> popover =
      testing::openPopoverWithASecondLaunch(desktop, x, app, settings);
  ASSERT_TRUE(popover) << "a second launch opens the popover";
  ASSERT_TRUE(testing::clickPlayModePill(desktop, x, app, *popover));
  std::this_thread::sleep_for(1500ms);

  // Roll a ball high above the panel, back and forth over 2400 pixels (it stops growing at 26
  // after some 380), bring it to rest 128 pixels above the panel's top and let go: the last
  // moves of a pixel each, a tenth of a second apart, slow it far below a throw.
  constexpr int kBallX = 400;
  constexpr float kRadius = 26;
  std::string roll = "mousemove 300 250 mousedown 1";
  for (int stroke = 0; stroke < 6; ++stroke) {
    for (int step = 1; step <= 8; ++step) {
      const int along = stroke % 2 == 0 ? 300 + 50 * step : 700 - 50 * step;
      roll += " mousemove " + std::to_string(along) + " 250 sleep 0.02";
    }
  }
  roll += " mousemove " + std::to_string(kBallX) + " 560";
  for (int jiggle = 0; jiggle < 5; ++jiggle)
    roll += " sleep 0.12 mousemove " + std::to_string(kBallX + (jiggle % 2 == 0 ? 1 : 0)) + " 560";
  roll += " sleep 0.12 mouseup 1 mousemove 0 0";
  ASSERT_TRUE(testing::xdotool(desktop, roll));

  // P sends the snowcat along the panel; it has plowed the pile once it is gone again.
  ASSERT_TRUE(testing::xdotool(desktop, "key p"));
  const PixelRect panelBand{0, kPanelTop - 80, 1280, 80 + kPanelHeight};
  ASSERT_TRUE(waitUntil(
      [&] {
        auto image = desktop.screenshot();
        return image && testing::countPixels(*image, panelBand, &isSnowcatRed) > 150;
      },
      20s))
      << "P summons no snowcat";
  testing::ScreenImage lastSeen;
  const bool finished = waitUntil(
      [&] {
        auto image = desktop.screenshot();
        if (!image) return false;
        lastSeen = std::move(*image);
        return testing::countPixels(lastSeen, panelBand, &isSnowcatRed) == 0;
      },
      60s);
  if (!finished) desktop.saveArtifact(lastSeen, "snowcat-left");
  ASSERT_TRUE(finished) << "the snowcat did not finish its run";
  ASSERT_TRUE(testing::xdotool(desktop, "key Escape"));

  auto plowed = desktop.stillPicture();
  ASSERT_TRUE(plowed);
  desktop.saveArtifact(*plowed, "plowed");
  // The blade took the pile beside the ball (the snow falling since piles it up again slowly).
  const PixelRect besideBall{kBallX + 60, 0, 300, 0};
  EXPECT_LT(meanPileDepth(*plowed, besideBall, kPanelTop, 40),
            meanPileDepth(piled, besideBall, kPanelTop, 40) - 3);
  // The ball's top is 0.96 of its radius above its centre (it is drawn a little flattened).
  const std::optional<int> top =
      topmostWhiteRow(*plowed, PixelRect{kBallX - 2, 0, 5, 0}, kPanelTop - 120, kPanelTop);
  ASSERT_TRUE(top) << "no ball on the panel";
  const double centre = *top + 0.96 * kRadius;
  EXPECT_NEAR(centre, kPanelTop - 0.85 * kRadius, 2) << "the ball's top edge is at " << *top;
  EXPECT_EQ(app.stop(), 0) << app.log();
}

// Where a terminal is maximized: on a screen that reserves nothing at its top, or under a panel
// along its top edge.
struct MaximizeCase {
  const char* name;
  bool topPanel;
};

const MaximizeCase kMaximizeCases[] = {
    {"WithoutATopPanel", false},
    {"UnderATopPanel", true},
};

void PrintTo(const MaximizeCase& c, std::ostream* out) {
  *out << c.name;
}

class MaximizedTerminalE2E : public ::testing::TestWithParam<MaximizeCase> {};

// On a screen that reserves nothing at its top, a maximized terminal's top edge is the screen's
// top: no pile can show there, so none gathers, and when the terminal is restored no snow falls
// out of the empty sky above it. Snow-white pixels over the sky, in pictures taken one after
// another (some five a second): the snowfall's own flakes give a few dozen, a line of falling
// clumps thousands. Under a top panel the terminal's top edge lies just below the panel: its
// pile shows over the panel's lower rows, resting on that edge, and goes with the terminal when
// it is restored.
TEST_P(MaximizedTerminalE2E, CarriesAPileOnlyWhereItShowsAndTakesItAwayWhenRestored) {
  const MaximizeCase& c = GetParam();
  E2EDesktop desktop;
  ASSERT_EQ(desktop.failure(), "");
  auto& x = desktop.client();
  // The pointer rests in the top-left corner, where it blows no wind and hides nothing the test
  // looks at.
  testing::X11TestClient pointer(desktop.displayName());
  pointer.clickAt(0, 0);
  const int top = c.topPanel ? kPanelHeight : 0;
  if (c.topPanel) {
    const auto configuration = desktop.directory() / "tint2rc";
    writePanelConfiguration(configuration, "all", "top");
    const auto panel = desktop.startClient({"tint2", "-c", configuration.string()}, "tint2");
    ASSERT_TRUE(panel);
    ASSERT_TRUE(waitUntil([&] {
      return x.outerFrame(*panel) == PixelRect{0, 0, 1280, kPanelHeight};
    })) << "tint2 did not place its panel along the top edge";
  }
  MistvaleRun app(desktop, panelSettings(false, 1, false));
  ASSERT_TRUE(app.started());
  ASSERT_TRUE(waitUntil([&] { return overlayWindows(x, app.pid()).size() == 1; }, 60s));
  const auto terminal = desktop.startClient(
      {"xterm", "-geometry", "100x12+200+420", "-bg", "black", "-fg", "gray30"}, "xterm");
  ASSERT_TRUE(terminal);
  const PixelRect restored = x.outerFrame(*terminal);
  const PixelRect sky{0, 20, 1280, restored.y - 40};
  ASSERT_GT(sky.height, 200);
  const auto mostSnowInTheSky = [&](std::chrono::milliseconds span, const char* label) {
    int most = 0;
    testing::ScreenImage worst;
    for (auto end = std::chrono::steady_clock::now() + span; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(50ms)) {
      auto image = desktop.screenshot();
      if (!image) continue;
      const int count = testing::countPixels(*image, sky, testing::isSnowWhite);
      if (count >= most) {
        most = count;
        worst = std::move(*image);
      }
    }
    desktop.saveArtifact(worst, label);
    return most;
  };

  x.setMaximized(*terminal, true);
  ASSERT_TRUE(waitUntil([&] {
    return x.outerFrame(*terminal) == PixelRect{0, top, 1280, 720 - top};
  })) << "the terminal was not maximized";
  if (c.topPanel) {
    // The pile on the terminal's top edge, over the panel's lower rows, right of the panel's
    // task button: snow-white some points up, and down to the edge the pile's base, drawn less
    // opaque but far brighter than the dark panel. Nothing rests lower, on the terminal itself.
    const PixelRect overPanel{300, 0, 900, kPanelHeight};
    const PixelRect pileBase{300, top - 2, 900, 1};
    testing::ScreenImage piled;
    double depth = 0;
    const bool didPile = desktop.waitForStillPicture(
        piled,
        [&](const testing::ScreenImage& image) {
          depth = meanPileDepth(image, overPanel, top, kPanelHeight);
          return testing::snowColumnShare(image, overPanel) >= 0.6 && depth >= 10;
        },
        120s);
    desktop.saveArtifact(piled, "piled");
    ASSERT_TRUE(didPile) << "no pile on the maximized terminal's top edge below the panel; share "
                         << testing::snowColumnShare(piled, overPanel) << ", depth " << depth;
    EXPECT_GE(testing::countPixels(piled, pileBase, testing::isFlakeOverBlack),
              pileBase.width * 9 / 10)
        << "the pile does not reach down to the terminal's top edge";
    EXPECT_LT(testing::snowColumnShare(piled, PixelRect{300, top + 4, 900, 60}), 0.2)
        << "snow rests below the terminal's top edge";

    // Restored, the terminal takes its top edge away from under the pile, which falls (its
    // clumps stand out only in their first half second, among the flakes the full-width edge
    // held back, which fall on at the same moment): none is left over the panel.
    x.setMaximized(*terminal, false);
    testing::ScreenImage after;
    const bool didGo = desktop.waitForStillPicture(
        after,
        [&](const testing::ScreenImage& image) {
          return testing::snowColumnShare(image, overPanel) < 0.2;
        },
        20s);
    desktop.saveArtifact(after, "restored");
    EXPECT_TRUE(didGo) << "the pile stays over the panel after the terminal was restored; share "
                       << testing::snowColumnShare(after, overPanel);
  } else {
    // Long enough for a pile of several points on a ledge.
    std::this_thread::sleep_for(20s);
    const int snowfall = mostSnowInTheSky(1500ms, "maximized");
    x.setMaximized(*terminal, false);
    const int restore = mostSnowInTheSky(1500ms, "restored");
    EXPECT_LT(restore, snowfall + 300) << "snow fell out of the sky when the terminal was restored";
  }
  EXPECT_EQ(app.stop(), 0) << app.log();
}

INSTANTIATE_TEST_SUITE_P(TopEdges, MaximizedTerminalE2E, ::testing::ValuesIn(kMaximizeCases),
                         [](const ::testing::TestParamInfo<MaximizeCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace mistvale
