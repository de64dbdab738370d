#include "platform/desktop/x11_desktop_space.h"

#include <gtest/gtest.h>

#include "platform/desktop/qt_screen_source.h"

namespace mistvale {
namespace {

// A primary monitor of 1920 × 1080 that sits right of a 1280-pixel monitor and 100 pixels
// down in the root window.
constexpr PixelRect kPrimary{1280, 100, 1920, 1080};

TEST(X11DesktopSpace, PutsThePrimaryMonitorAtTheOrigin) {
  const X11DesktopSpace space(kPrimary, 1);
  EXPECT_EQ(space.globalRect(kPrimary), (Rect{0, 0, 1920, 1080}));
  EXPECT_EQ(space.windowListRect(kPrimary), (Rect{0, 0, 1920, 1080}));
}

TEST(X11DesktopSpace, ConvertsRectanglesIntoBothSpaces) {
  const X11DesktopSpace space(kPrimary, 1);
  const PixelRect window{1380, 200, 400, 300};
  EXPECT_EQ(space.windowListRect(window), (Rect{100, 100, 400, 300}));
  // y up: the window's bottom is 1180 − 500 = 680 pixels above the primary's bottom.
  EXPECT_EQ(space.globalRect(window), (Rect{100, 680, 400, 300}));
  const PixelRect left{0, 0, 1280, 1024};
  EXPECT_EQ(space.globalRect(left), (Rect{-1280, 156, 1280, 1024}));
}

TEST(X11DesktopSpace, TakesPixelCentresSoThatTheTopRowIsOnScreen) {
  const X11DesktopSpace space(kPrimary, 1);
  const Point topLeft = space.globalPointAtPixel(1280, 100);
  EXPECT_EQ(topLeft, (Point{0.5, 1079.5}));
  EXPECT_LT(topLeft.y, space.globalRect(kPrimary).maxY());
  const Point bottomRight = space.globalPointAtPixel(1280 + 1919, 100 + 1079);
  EXPECT_EQ(bottomRight, (Point{1919.5, 0.5}));
}

TEST(X11DesktopSpace, DividesByTheScale) {
  const X11DesktopSpace space({0, 0, 3840, 2160}, 2);
  EXPECT_EQ(space.globalRect({200, 100, 800, 600}), (Rect{100, 730, 400, 300}));
  EXPECT_EQ(space.globalPointAtPixel(0, 0), (Point{0.25, 1079.75}));
  // A scale that is not a positive number counts as 1.
  const X11DesktopSpace broken({0, 0, 100, 100}, 0);
  EXPECT_EQ(broken.globalRect({0, 0, 10, 10}), (Rect{0, 90, 10, 10}));
}

TEST(X11ScreenNumber, ComesFromTheDisplayName) {
  EXPECT_EQ(x11ScreenNumber(":0"), 0);
  EXPECT_EQ(x11ScreenNumber(":3.1"), 1);
  EXPECT_EQ(x11ScreenNumber("localhost:10.2"), 2);
  EXPECT_EQ(x11ScreenNumber("not a display"), 0);
}

}  // namespace
}  // namespace mistvale
