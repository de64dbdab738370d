// Sticky play mode switched on from the popover, on a desktop of the test's own under openbox:
// a second launch opens the running program's popover, a click on its Play Mode pill closes it
// and gives the overlay the clicks and the keyboard, P sends the snowcat out and Esc ends play
// mode, after which clicks reach the window beneath again.
//
// Each wait is bounded by a generous guard; the pictures judged are kept in the build tree's
// artifacts folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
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
using testing::overlayWindows;
using testing::waitUntil;
using testing::xdotool;

using namespace std::chrono_literals;

// A still scene (no falling snow, lights, tree or frost) in which play mode comes only from
// the popover, so that what changes on the picture is the snowcat.
constexpr const char* kStillSettings = testing::kStillSceneSettings;

testing::ScreenImage grab(const E2EDesktop& desktop) {
  auto image = desktop.screenshot();
  return image ? std::move(*image) : testing::ScreenImage{};
}

// Pixels of the snowcat's red body inside `area`; neither the snow nor the wallpaper has any.
int redPixels(const testing::ScreenImage& image, const PixelRect& area) {
  int count = 0;
  for (int y = static_cast<int>(std::max<std::int64_t>(0, area.y));
       y < area.y + area.height && y < image.height; ++y) {
    for (int x = static_cast<int>(std::max<std::int64_t>(0, area.x));
         x < area.x + area.width && x < image.width; ++x) {
      const std::uint32_t p = image.at(x, y);
      const int r = static_cast<int>((p >> 16) & 0xff);
      const int g = static_cast<int>((p >> 8) & 0xff);
      const int b = static_cast<int>(p & 0xff);
      if (r > 140 && g < 90 && b < 100) ++count;
    }
  }
  return count;
}

// Pixels of the popover's light ground inside `area`.
int lightPixels(const testing::ScreenImage& image, const PixelRect& area) {
  int count = 0;
  for (int y = static_cast<int>(std::max<std::int64_t>(0, area.y));
       y < area.y + area.height && y < image.height; ++y) {
    for (int x = static_cast<int>(std::max<std::int64_t>(0, area.x));
         x < area.x + area.width && x < image.width; ++x) {
      const std::uint32_t p = image.at(x, y);
      if (((p >> 16) & 0xff) > 220 && ((p >> 8) & 0xff) > 220 && (p & 0xff) > 220) ++count;
    }
  }
  return count;
}

bool waitForInput(testing::X11TestClient& x, xcb_window_t overlay, bool takes) {
  return waitUntil(
      [&] {
        const auto rectangles = x.inputShapeRectangles(x.topLevelOf(overlay));
        return rectangles && (*rectangles > 0) == takes;
      },
      20s);
}

// Without a ledge the snowcat drives along the bottom of the 1280 × 720 screen.
constexpr PixelRect kBottomBand{0, 640, 1280, 80};

TEST(PopoverE2E, PlayModeFromThePopoverTakesKeysUntilEscape) {
  E2EDesktop desktop;
  ASSERT_EQ(desktop.failure(), "");
  auto& x = desktop.client();
  const xcb_window_t beneath =
      x.showWindow({.x = 100, .y = 420, .width = 400, .height = 200, .undecorated = true});
  x.listenForPresses(beneath);

  MistvaleRun app(desktop, kStillSettings);
  ASSERT_TRUE(app.started());
  std::vector<xcb_window_t> overlays;
  ASSERT_TRUE(waitUntil(
      [&] {
        overlays = overlayWindows(x, app.pid());
        return overlays.size() == 1;
      },
      60s));
  const xcb_window_t overlay = overlays.front();
  ASSERT_TRUE(waitForInput(x, overlay, false));

  // A second launch asks the running program to open its popover; without a tray it opens
  // under the pointer.
  ASSERT_TRUE(xdotool(desktop, "mousemove 640 80"));
  const std::optional<PixelRect> popover =
      testing::openPopoverWithASecondLaunch(desktop, x, app, kStillSettings);
  ASSERT_TRUE(popover) << "a second launch opens the popover";
  testing::ScreenImage opened;
  EXPECT_TRUE(waitUntil([&] {
    opened = grab(desktop);
    return lightPixels(opened, *popover) > popover->width * popover->height / 2;
  })) << "the popover is drawn";
  EXPECT_FALSE(desktop.saveArtifact(opened, "popover-open").empty());

  // The Play Mode pill closes the popover and switches sticky play mode on.
  ASSERT_TRUE(testing::clickPlayModePill(desktop, x, app, *popover))
      << "the pill closes the popover";
  ASSERT_TRUE(waitForInput(x, overlay, true)) << "play mode makes the overlay take clicks";
  ASSERT_TRUE(xdotool(desktop, "mousemove 800 300"));
  // The window manager's answer to the hand-over of the keyboard must not end play mode.
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(waitForInput(x, overlay, true)) << "play mode lasts after the popover closed";
  const testing::ScreenImage playing = grab(desktop);
  EXPECT_FALSE(desktop.saveArtifact(playing, "play-mode").empty());
  EXPECT_EQ(redPixels(playing, kBottomBand), 0);

  // P sends the snowcat out.
  ASSERT_TRUE(xdotool(desktop, "key p"));
  testing::ScreenImage snowcat;
  EXPECT_TRUE(waitUntil(
      [&] {
        snowcat = grab(desktop);
        return redPixels(snowcat, kBottomBand) > 150;
      },
      20s))
      << "P summons the snowcat";
  EXPECT_FALSE(desktop.saveArtifact(snowcat, "snowcat").empty());

  // Esc ends play mode; clicks reach the window beneath again.
  ASSERT_TRUE(xdotool(desktop, "key Escape"));
  ASSERT_TRUE(waitForInput(x, overlay, false)) << "Esc ends play mode";
  x.clickAt(300, 500);
  EXPECT_EQ(x.nextPress(), beneath);
}

}  // namespace
}  // namespace mistvale
