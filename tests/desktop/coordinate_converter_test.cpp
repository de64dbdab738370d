/*
 * Checks the converter that mirrors rectangles and points vertically about the height of the
 * primary screen. The height is either given directly or chosen from a list of screens, and a flip
 * applied twice gives back the original.
 */
#include "core/desktop/coordinate_converter.h"

#include <gtest/gtest.h>

#include <vector>

namespace mistvale {
namespace {

ScreenDescriptor screenOfHeight(double height, bool primary) {
  return ScreenDescriptor(1, Rect{0, 0, 1000, height}, Rect{0, 0, 1000, height}, 1, primary,
                          std::nullopt, std::nullopt);
}

TEST(CoordinateConverter, HeightComesFromThePrimaryScreen) {
  // With no screens the height is 0. Otherwise the first screen marked primary decides, wherever
  // it stands in the list, and without a mark the first screen does.
  EXPECT_EQ(CoordinateConverter(std::vector<ScreenDescriptor>{}).primaryScreenHeight, 0);
  const std::vector<ScreenDescriptor> secondPrimary{screenOfHeight(1080, false),
                                                    screenOfHeight(982, true)};
  EXPECT_EQ(CoordinateConverter(secondPrimary).primaryScreenHeight, 982);
  const std::vector<ScreenDescriptor> nonePrimary{screenOfHeight(1080, false),
                                                  screenOfHeight(982, false)};
  EXPECT_EQ(CoordinateConverter(nonePrimary).primaryScreenHeight, 1080);
  const std::vector<ScreenDescriptor> bothPrimary{screenOfHeight(700, true),
                                                  screenOfHeight(982, true)};
  EXPECT_EQ(CoordinateConverter(bothPrimary).primaryScreenHeight, 700);
}

TEST(CoordinateConverter, FlipsRectanglesAndPoints) {
  const CoordinateConverter converter(982);
  const Rect listRect{0, 0, 300, 200};
  // A rectangle's new y is height − y − its own height: 982 − 0 − 200 = 782. A point has no height
  // to subtract, so 982 − 82 = 900.
  EXPECT_EQ(converter.flipRect(listRect), (Rect{0, 782, 300, 200}));
  EXPECT_EQ(converter.flipRect(converter.flipRect(listRect)), listRect);
  EXPECT_EQ(converter.flipRect(Rect{100, 33, 800, 600}), (Rect{100, 349, 800, 600}));
  EXPECT_EQ(converter.flipPoint(Point{5, 82}), (Point{5, 900}));
}

}  // namespace
}  // namespace mistvale
