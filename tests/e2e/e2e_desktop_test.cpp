// The end-to-end desktop itself: its framebuffer file shows what the compositing manager put
// on the screen, and its RandR monitors are the ones asked for.

#include "e2e_desktop.h"

#include <gtest/gtest.h>

namespace mistvale::testing {
namespace {

TEST(E2EDesktop, TheFramebufferShowsAClientWindowAsItDrewItself) {
  E2EDesktop desktop({.screens = {{640, 480}}});
  ASSERT_EQ(desktop.failure(), "");
  const auto logo = desktop.startClient(
      {"xlogo", "-geometry", "200x150+100+100", "-bg", "#1e2b38", "-fg", "#1e2b38"}, "xlogo");
  ASSERT_TRUE(logo);
  auto& x = desktop.client();
  const PixelRect frame = x.outerFrame(*logo);

  // The window's middle shows its background once the compositor drew it, and the desktop
  // around it is dark (a picture read while the server writes it may still be grey in part).
  ScreenImage image;
  const bool drawn = waitUntil([&] {
    auto shot = desktop.screenshot();
    if (!shot) return false;
    image = std::move(*shot);
    return image.at(static_cast<int>(frame.x + frame.width / 2),
                    static_cast<int>(frame.y + frame.height - 20)) == 0x1e2b38 &&
           image.at(5, 470) == kWallpaperColour;
  });
  desktop.saveArtifact(image, "xlogo");
  EXPECT_TRUE(drawn);
  EXPECT_EQ(image.width, 640);
  EXPECT_EQ(image.height, 480);
}

TEST(E2EDesktop, SplitsTheFirstScreenIntoMonitors) {
  E2EDesktop desktop({.screens = {{1280, 720}}, .monitorsOnFirstScreen = 2, .compositor = false});
  ASSERT_EQ(desktop.failure(), "");
  EXPECT_EQ(monitors(desktop.client()),
            (std::vector<PixelRect>{{0, 0, 640, 720}, {640, 0, 640, 720}}));
}

}  // namespace
}  // namespace mistvale::testing
