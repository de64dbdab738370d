/*
 * Checks monitorsWithOwnArea, which returns one flag per monitor, in the order given. A monitor
 * loses its flag when its rectangle lies within another's on the same X screen, and of equal
 * rectangles the first listed keeps its flag.
 */
#include "platform/desktop/monitor_areas.h"

#include <gtest/gtest.h>

#include <vector>

namespace mistvale {
namespace {

TEST(MonitorAreas, MonitorsWithinAnotherOfTheirXScreenShowNoPixelsOfTheirOwn) {
  struct Case {
    const char* name;
    std::vector<MonitorArea> monitors;
    std::vector<bool> own;
  };
  const PixelRect full{0, 0, 1920, 1080};
  // Order matters only between equal rectangles: the 1280 × 720 one at (100, 100) is listed first
  // yet loses, as it ends at 1380 and 820, inside 1920 × 1080.
  const std::vector<Case> cases{
      {"one", {{0, full}}, {true}},
      {"side by side", {{0, full}, {0, {1920, 0, 1920, 1080}}}, {true, true}},
      {"mirrored: the first keeps its own", {{0, full}, {0, full}}, {true, false}},
      {"three mirrored", {{0, full}, {0, full}, {0, full}}, {true, false, false}},
      {"smaller inside larger, listed first",
       {{0, {100, 100, 1280, 720}}, {0, full}},
       {false, true}},
      {"inside, sharing two edges", {{0, full}, {0, {0, 0, 960, 1080}}}, {true, false}},
      {"partly overlapping keep both", {{0, full}, {0, {1000, 0, 1920, 1080}}}, {true, true}},
      {"same rectangle on two X screens", {{0, full}, {1, full}}, {true, true}},
      {"empty rectangle is left alone", {{0, full}, {0, {10, 10, 0, 0}}}, {true, true}},
      {"nothing within an empty one", {{0, {0, 0, 0, 0}}, {0, {0, 0, 0, 0}}}, {true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(monitorsWithOwnArea(c.monitors), c.own);
  }
}

}  // namespace
}  // namespace mistvale
