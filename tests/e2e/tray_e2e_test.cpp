// The snowflake in a tray that comes after the program, as in a session whose panel starts a
// moment after the autostart programs: it docks in the panel's tray once the panel is there,
// opens the popover when clicked, and docks again after the panel was killed and restarted.
//
// Each wait is bounded by a guard that only keeps a fault from hanging the run; the pictures
// judged are kept in the build tree's artifacts folder.

#include <gtest/gtest.h>

#include <algorithm>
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
using testing::popoverFrame;
using testing::waitUntil;
using testing::xdotool;

using namespace std::chrono_literals;

// A still scene, so that nothing but the tray changes the panel's picture.
constexpr const char* kStillSettings = testing::kStillSceneSettings;

// The panel's background, 0xRRGGBB (see writeTrayPanelConfiguration).
constexpr std::uint32_t kPanelColour = 0x18222c;

// Where on the screen the program's tray item shows: a viewable window of process `pid` that
// lies inside the panel's window `panel` (the tray reparented it there).
std::optional<PixelRect> trayItemFrame(testing::X11TestClient& x, xcb_window_t panel, pid_t pid) {
  xcb_connection_t* c = x.connection();
  std::vector<xcb_window_t> pending = {panel};
  while (!pending.empty()) {
    const xcb_window_t window = pending.back();
    pending.pop_back();
    XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    if (!tree) continue;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
      const xcb_window_t child = children[i];
      pending.push_back(child);
      const auto owner = x.cardinals(child, "_NET_WM_PID");
      if (owner.size() != 1 || static_cast<pid_t>(owner.front()) != pid) continue;
      if (!x.isViewable(child)) continue;
      XcbReply<xcb_get_geometry_reply_t> geometry(
          xcb_get_geometry_reply(c, xcb_get_geometry(c, child), nullptr));
      XcbReply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
          c, xcb_translate_coordinates(c, child, x.root(), 0, 0), nullptr));
      if (!geometry || !origin || geometry->width < 8 || geometry->height < 8) continue;
      return PixelRect{origin->dst_x, origin->dst_y, geometry->width, geometry->height};
    }
  }
  return std::nullopt;
}

// Pixels of `area` that stand out from the panel's background: the drawn snowflake.
int snowflakePixels(const testing::ScreenImage& image, const PixelRect& area) {
  return testing::countPixels(image, area, [](std::uint32_t pixel) {
    const auto channel = [](std::uint32_t p, int shift) {
      return static_cast<int>((p >> shift) & 0xFF);
    };
    int difference = 0;
    for (const int shift : {16, 8, 0})
      difference =
          std::max(difference, std::abs(channel(pixel, shift) - channel(kPanelColour, shift)));
    return difference > 60;
  });
}

TEST(TrayE2E, TheSnowflakeDocksInAPanelThatStartsLaterAndAgainAfterItRestarts) {
  E2EDesktop desktop;
  ASSERT_EQ(desktop.failure(), "");
  auto& x = desktop.client();
  MistvaleRun app(desktop, kStillSettings);
  ASSERT_TRUE(app.started());
  ASSERT_TRUE(app.waitForLog("no tray host is running yet")) << app.log();
  ASSERT_TRUE(waitUntil([&] { return testing::overlayWindows(x, app.pid()).size() == 1; }, 60s))
      << app.log();
  // The panel starts a moment after the program, as in a session whose autostart entries and
  // panel start side by side.
  std::this_thread::sleep_for(2s);
  const auto configuration = desktop.directory() / "tint2rc";
  testing::writeTrayPanelConfiguration(configuration);

  for (const std::string round : {"first-panel", "restarted-panel"}) {
    SCOPED_TRACE(round);
    const auto panel = desktop.startClient({"tint2", "-c", configuration.string()}, "tint2");
    ASSERT_TRUE(panel) << "the panel did not come";
    // In the panel's window tree...
    std::optional<PixelRect> item;
    ASSERT_TRUE(
        waitUntil([&] { return (item = trayItemFrame(x, *panel, app.pid())).has_value(); }, 20s))
        << "no tray item of the program in the panel\n"
        << app.log();
    EXPECT_GE(item->y, 720 - testing::kTrayPanelHeight) << "the item is not on the panel";
    // ... and on the screen, with the pointer away from it and without the falling snow
    // (which a still picture leaves out).
    ASSERT_TRUE(xdotool(desktop, "mousemove 600 300"));
    testing::ScreenImage picture;
    EXPECT_TRUE(desktop.waitForStillPicture(
        picture,
        [&](const testing::ScreenImage& still) { return snowflakePixels(still, *item) >= 20; },
        20s))
        << "no snowflake drawn in the tray";
    desktop.saveArtifact(picture, "tray-" + round);

    // A click on it opens the popover; Escape closes it again.
    const std::string centre = std::to_string(item->x + item->width / 2) + " " +
                               std::to_string(item->y + item->height / 2);
    ASSERT_TRUE(xdotool(desktop, "mousemove " + centre + " click 1"));
    EXPECT_TRUE(waitUntil([&] { return popoverFrame(x, app.pid()).has_value(); }, 20s))
        << "a click on the snowflake opened no popover\n"
        << app.log();
    ASSERT_TRUE(xdotool(desktop, "key Escape"));
    EXPECT_TRUE(waitUntil([&] { return !popoverFrame(x, app.pid()).has_value(); }, 20s))
        << "the popover stayed open";

    // The panel goes away, as when it crashes or the user restarts it.
    desktop.stopClients();
    EXPECT_TRUE(waitUntil([&] { return !x.isViewable(*panel); }, 20s));
  }
  EXPECT_EQ(app.stop(), 0) << app.log();
}

}  // namespace
}  // namespace mistvale
