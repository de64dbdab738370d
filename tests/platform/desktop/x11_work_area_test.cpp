#include "platform/desktop/x11_work_area.h"

#include <gtest/gtest.h>

namespace mistvale {
namespace {

// Two 1920 × 1080 monitors side by side.
constexpr PixelRect kLeft{0, 0, 1920, 1080};
constexpr PixelRect kRight{1920, 0, 1920, 1080};

TEST(X11WorkArea, EachMonitorTakesItsOwnAreaElseTheDesktopsElseItself) {
  struct Case {
    const char* name;
    PixelRect monitor;
    X11WorkAreas areas;
    PixelRect expected;
  };
  const Case cases[] = {
      {"nothing published", kLeft, {}, kLeft},
      {"a top bar in the desktop's area",
       kLeft,
       {PixelRect{0, 32, 3840, 1048}, {}},
       PixelRect{0, 32, 1920, 1048}},
      {"the desktop's area clipped to the right monitor",
       kRight,
       {PixelRect{0, 32, 3840, 1048}, {}},
       PixelRect{1920, 32, 1920, 1048}},
      {"the monitor's own area wins",
       kRight,
       {PixelRect{0, 32, 3840, 1048},
        {PixelRect{0, 32, 1920, 1048}, PixelRect{1920, 0, 1920, 1040}}},
       PixelRect{1920, 0, 1920, 1040}},
      {"no own area inside this monitor",
       kLeft,
       {std::nullopt, {PixelRect{1920, 0, 1920, 1040}}},
       kLeft},
      {"an empty own area is none", kLeft, {std::nullopt, {PixelRect{0, 0, 0, 0}}}, kLeft},
      {"a desktop area missing this monitor", kRight, {PixelRect{0, 0, 1920, 1080}, {}}, kRight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(workAreaOfMonitor(c.monitor, c.areas), c.expected);
  }
}

TEST(X11WorkArea, OverlapOfRectangles) {
  EXPECT_EQ(overlapOf(kLeft, PixelRect{100, 50, 4000, 40}), (PixelRect{100, 50, 1820, 40}));
  EXPECT_FALSE(overlapOf(kLeft, kRight));
}

}  // namespace
}  // namespace mistvale
