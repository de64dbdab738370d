/*
 * Checks how a ScreenDescriptor is built from a platform screen, how it converts global points
 * with y upwards into local ones with y downwards, and how it compares and hashes. Two helpers
 * supply a 1512 by 982 screen at scale 2, and each test varies the part it examines.
 */
#include "core/desktop/screen_descriptor.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace mistvale {
namespace {

PlatformScreen platformScreenAt(double x, double y) {
  PlatformScreen screen;
  screen.displayNumber = 7;
  screen.frame = Rect{x, y, 1512, 982};
  screen.visibleFrame = Rect{x, y, 1512, 949};
  screen.backingScaleFactor = 2;
  return screen;
}

ScreenDescriptor builtIn() {
  return ScreenDescriptor(1, Rect{0, 0, 1512, 982}, Rect{0, 0, 1512, 949}, 2, true, std::nullopt,
                          std::nullopt);
}

TEST(ScreenDescriptor, FromPlatformScreenKeepsGeometryAndNumber) {
  PlatformScreen platform = platformScreenAt(0, 0);
  platform.auxiliaryTopLeftArea = Rect{0, 949, 600, 33};
  const ScreenDescriptor screen = ScreenDescriptor::fromPlatformScreen(platform);
  EXPECT_EQ(screen.displayID, 7u);
  EXPECT_EQ(screen.frame, platform.frame);
  EXPECT_EQ(screen.visibleFrame, platform.visibleFrame);
  EXPECT_EQ(screen.backingScaleFactor, 2);
  EXPECT_EQ(screen.auxiliaryTopLeftArea, platform.auxiliaryTopLeftArea);
  EXPECT_FALSE(screen.auxiliaryTopRightArea.has_value());
}

TEST(ScreenDescriptor, MissingDisplayNumberGivesZero) {
  PlatformScreen platform = platformScreenAt(0, 0);
  platform.displayNumber.reset();
  EXPECT_EQ(ScreenDescriptor::fromPlatformScreen(platform).displayID, 0u);
}

TEST(ScreenDescriptor, PrimaryWhenOriginWithinHalfAPoint) {
  struct Case {
    const char* name;
    double x;
    double y;
    bool primary;
  };
  const Case cases[] = {
      {"origin", 0, 0, true},
      {"slightly off", 0.4, -0.3, true},
      {"half point x", 0.5, 0, false},
      {"half point below", 0, -0.5, false},
      {"second screen", 1512, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ScreenDescriptor::fromPlatformScreen(platformScreenAt(c.x, c.y)).isPrimary,
              c.primary);
  }
}

TEST(ScreenDescriptor, TopInsetIsNeverNegative) {
  // The frame's top at 982 less the visible top at 949 leaves 33.
  EXPECT_EQ(builtIn().topInset(), 33);
  ScreenDescriptor tall = builtIn();
  // The visible top now lies 18 above the frame's top; the inset is held at 0 instead of becoming
  // -18.
  tall.visibleFrame = Rect{0, 0, 1512, 1000};
  EXPECT_EQ(tall.topInset(), 0);
}

TEST(ScreenDescriptor, ConvertsGlobalToLocal) {
  const ScreenDescriptor screen = builtIn();
  EXPECT_EQ(screen.localPoint(Point{100, 900}), (Point{100, 82}));
  // A rectangle is placed by its top edge: 900 + 50 = 950 globally, and 982 - 950 = 32 from the
  // screen's top.
  EXPECT_EQ(screen.localRect(Rect{10, 900, 200, 50}), (Rect{10, 32, 200, 50}));
  EXPECT_EQ(screen.localY(0), 982);

  ScreenDescriptor second = screen;
  second.frame = Rect{1512, -200, 1920, 1080};
  // The origin counts on both axes: x is 1600 - 1512 = 88, and the screen's top is -200 + 1080 =
  // 880, so global 0 lies 880 below it.
  EXPECT_EQ(second.localPoint(Point{1600, 0}), (Point{88, 880}));
  EXPECT_EQ(second.localY(-200), 1080);
}

TEST(ScreenDescriptor, PixelSizeRoundsHalvesAway) {
  EXPECT_EQ(builtIn().pixelSize(), (Size{3024, 1964}));
  ScreenDescriptor narrow = builtIn();
  narrow.frame = Rect{0, 0, 100.25, 50.2};
  // At scale 2 the sides are 200.5 and 100.4 pixels, which round to 201 and 100.
  EXPECT_EQ(narrow.pixelSize(), (Size{201, 100}));
}

TEST(ScreenDescriptor, EqualityAndHashingGoByEveryField) {
  const ScreenDescriptor a = builtIn();
  ScreenDescriptor b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<ScreenDescriptor>{}(a), std::hash<ScreenDescriptor>{}(b));

  // A rectangle and its standardised form, and negative and positive zero, are the same.
  b.frame = Rect{1512, 982, -1512, -982};
  // Negative zero equals zero but has different bits, so a hash of the raw bits would separate
  // equal descriptors.
  b.visibleFrame = Rect{-0.0, 0, 1512, 949};
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<ScreenDescriptor>{}(a), std::hash<ScreenDescriptor>{}(b));

  b = a;
  // An empty rectangle is a present value and differs from no rectangle.
  b.auxiliaryTopRightArea = Rect{};
  EXPECT_NE(a, b);
  b = a;
  b.displayID = 2;
  EXPECT_NE(a, b);
  b = a;
  b.isPrimary = false;
  EXPECT_NE(a, b);

  // The two differ just in isPrimary at this point, and the set must keep both.
  const std::unordered_set<ScreenDescriptor> set{a, b};
  EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace mistvale
