// The real program on desktops laid out as Linux desktops are: a full-width panel of the dock
// type along the bottom (tint2, as XFCE, KDE, MATE, Cinnamon and LXDE lay out theirs), and a
// focused fullscreen window (xterm), over which the snow goes on unless it pauses for it.
//
// Each wait is bounded by a generous guard; the pictures judged are kept in the build tree's
// artifacts folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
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

// Falling and piling snow and the tree; no lights, frost, trail, wind or surprises. Piles grow
// to 6 + 28 × accumulationDepth points.
std::string panelSettings(bool pauseInFullscreen = true, int accumulationDepth = 1) {
  return std::string(R"({"theme": "firstSnow", "density": 0.6, "wind": 0, "accumulationDepth": )") +
         std::to_string(accumulationDepth) +
         R"(, "accumulationEnabled": true, "pauseInFullscreen": )" +
         (pauseInFullscreen ? "true" : "false") +
         R"(, "lowPowerThrottle": false, "isPaused": false, "lightsEnabled": false,
            "iciclesEnabled": false, "santaAutoSurpriseEnabled": false,
            "cursorTrailEnabled": false, "frostVignetteEnabled": false,
            "soundEffectsEnabled": false, "holdOptionForPlayMode": false,
            "christmasTreeEnabled": true, "appLanguage": "en"})";
}

constexpr int kPanelHeight = 32;

// A dark panel across the whole bottom edge that reserves its height, with a task bar.
void writePanelConfiguration(const std::filesystem::path& path) {
  std::ofstream(path) << "rounded = 0\nborder_width = 0\nbackground_color = #18222c 100\n"
                         "border_color = #18222c 100\n"
                         "panel_items = T\npanel_monitor = all\n"
                         "panel_position = bottom center horizontal\n"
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
  int count = 0;
  for (int y = std::max<int>(area.y, 0); y < area.y + area.height && y < image.height; ++y) {
    for (int x = std::max<int>(area.x, 0); x < area.x + area.width && x < image.width; ++x) {
      if (isTreeGreen(image.at(x, y))) ++count;
    }
  }
  return count;
}

TEST(DesktopPanelsE2E, SnowPilesAlongAFullWidthBottomPanelAndTheTreeStandsOnIt) {
  E2EDesktop desktop;
  ASSERT_EQ(desktop.failure(), "");
  ASSERT_TRUE(startPanel(desktop));
  auto& x = desktop.client();

  MistvaleRun app(desktop, panelSettings());
  ASSERT_TRUE(app.started());
  ASSERT_TRUE(waitUntil([&] { return overlayWindows(x, app.pid()).size() == 1; }, 60s));

  // The rows a pile of any depth (34 points at most) covers just above the panel, from its
  // left end to the tree's neighbourhood at its right end. A pile's base is drawn less opaque
  // than its top, so a deep pile is snow-white only in its upper rows: a band of the few rows
  // above the edge saw a pile only while it was thin, which a busy machine missed.
  const int panelTop = 720 - kPanelHeight;
  const PixelRect onPanel{24, panelTop - 40, 1000, 40};
  testing::ScreenImage piled;
  const bool didPile = waitUntil(
      [&] {
        auto image = desktop.stillPicture();
        if (!image) return false;
        piled = std::move(*image);
        return testing::snowColumnShare(piled, onPanel) >= 0.6;
      },
      120s);
  desktop.saveArtifact(piled, "panel");
  EXPECT_TRUE(didPile) << "no pile along the panel's top edge; share "
                       << testing::snowColumnShare(piled, onPanel);
  // Nothing lies on an invented ledge in the middle of the screen.
  EXPECT_LT(testing::snowColumnShare(piled, PixelRect{24, panelTop - 80, 1000, 5}), 0.2);

  // The tree stands on the panel near its right end: green just above the panel's top edge
  // there, and none at the left end.
  EXPECT_GT(treeGreenPixels(piled, PixelRect{1100, panelTop - 60, 180, 58}), 200);
  EXPECT_EQ(treeGreenPixels(piled, PixelRect{0, panelTop - 200, 400, 198}), 0);
  EXPECT_EQ(app.stop(), 0) << app.log();
}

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

  const int panelTop = 720 - kPanelHeight;
  const PixelRect onPanel{24, panelTop - 40, 1000, 40};
  const PixelRect treeArea{1100, panelTop - 60, 180, 58};
  // Piled up to its 6 points (6 pixels here) along the panel: the depth no longer grows.
  testing::ScreenImage piled;
  double depth = 0;
  const bool didPile = waitUntil(
      [&] {
        auto image = desktop.stillPicture();
        if (!image) return false;
        piled = std::move(*image);
        depth = meanPileDepth(piled, onPanel, panelTop, 40);
        return testing::snowColumnShare(piled, onPanel) >= 0.9 && depth >= 5;
      },
      240s);
  desktop.saveArtifact(piled, "piled");
  ASSERT_TRUE(didPile) << "no full pile along the panel; share "
                       << testing::snowColumnShare(piled, onPanel) << ", depth " << depth;
  ASSERT_GT(treeGreenPixels(piled, treeArea), 200) << "no tree on the panel";

  // A fullscreen terminal over the panel: the snow falls over it, but neither the pile nor the
  // tree standing on the panel shows over it.
  const auto terminal = desktop.showFullscreenTerminal();
  ASSERT_TRUE(terminal) << "no fullscreen terminal";
  testing::ScreenImage covered;
  const bool didHide = waitUntil(
      [&] {
        auto image = desktop.stillPicture();
        if (!image) return false;
        covered = std::move(*image);
        return testing::countPixels(covered, onPanel, testing::isSnowWhite) == 0 &&
               treeGreenPixels(covered, treeArea) == 0;
      },
      30s);
  desktop.saveArtifact(covered, "covered");
  EXPECT_TRUE(didHide) << "the panel's pile or tree over the fullscreen window: "
                       << testing::countPixels(covered, onPanel, testing::isSnowWhite)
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
  const PixelRect besideTerminal{24, panelTop - 40, 1000, 40};
  EXPECT_GE(testing::snowColumnShare(*back, besideTerminal), 0.9);
  EXPECT_NEAR(meanPileDepth(*back, besideTerminal, panelTop, 40), depth, 1.0);
  EXPECT_GT(treeGreenPixels(*back, treeArea), 200) << "the tree did not come back";
  EXPECT_EQ(app.stop(), 0) << app.log();
}

}  // namespace
}  // namespace mistvale
