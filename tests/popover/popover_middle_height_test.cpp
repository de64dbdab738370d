/*
 * Checks how the height of the popover's middle part follows from a cap on the whole popover and
 * from the reported content height. The largest middle is the cap less a fixed share, with a lower
 * bound, and a stored measurement shrinks the area below that limit. Tables cover the limit and
 * the reports that are accepted or ignored; the other tests change the cap after measuring and
 * leave it out altogether.
 */
#include "core/popover/popover_middle_height.h"

#include <gtest/gtest.h>

#include <limits>

namespace mistvale {
namespace {

struct CapCase {
  const char* name;
  double maxPopoverHeight;
  double maxMiddle;
};
// The expected middle is the cap minus 104, but at least 240: 660 gives 556, while 300 would give
// 196 and is raised to 240.
constexpr CapCase kCapCases[] = {
    {"largest cap", 660, 556},
    {"ordinary cap", 500, 396},
    {"just above the floor", 344, 240},
    {"below header, footer and floor", 300, 240},
};

TEST(PopoverMiddleHeight, LargestMiddleLeavesTheChromeButNeverFallsBelowItsFloor) {
  for (const auto& c : kCapCases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(PopoverMiddleHeight::maxMiddleHeight(c.maxPopoverHeight), c.maxMiddle);
    // Before any measurement the middle part takes all of it.
    EXPECT_DOUBLE_EQ(PopoverMiddleHeight(c.maxPopoverHeight).areaHeight().value(), c.maxMiddle);
  }
}

TEST(PopoverMiddleHeight, FollowsTheMeasuredContentUpToTheLargestMiddle) {
  PopoverMiddleHeight middle(660);
  EXPECT_DOUBLE_EQ(middle.areaHeight().value(), 556);
  EXPECT_TRUE(middle.report(300));
  EXPECT_DOUBLE_EQ(middle.areaHeight().value(), 300);
  EXPECT_TRUE(middle.report(900));
  // The measurement is stored uncapped at 900; the limit applies only when the area height is
  // read.
  EXPECT_DOUBLE_EQ(middle.measuredMiddleHeight(), 900);
  EXPECT_DOUBLE_EQ(middle.areaHeight().value(), 556);
  // A new cap keeps the measurement.
  middle.setMaxPopoverHeight(1000);
  // The limit is now 1000 - 104 = 896, just under the stored 900, so the area grows without
  // another report.
  EXPECT_DOUBLE_EQ(middle.areaHeight().value(), 896);
}

struct ReportCase {
  const char* name;
  double report;
  bool stored;
  double measured;
};
constexpr ReportCase kReportCases[] = {
    {"within half a point", 300.4, false, 300},
    {"exactly half a point", 300.5, false, 300},
    {"beyond half a point", 300.6, true, 300.6},
    {"smaller beyond half a point", 299.4, true, 299.4},
    {"zero", 0, false, 300},
    {"negative", -20, false, 300},
    {"not a number", std::numeric_limits<double>::quiet_NaN(), false, 300},
};

TEST(PopoverMiddleHeight, StoresOnlyPositiveMeasurementsThatMoveMoreThanHalfAPoint) {
  for (const auto& c : kReportCases) {
    SCOPED_TRACE(c.name);
    // A fresh object for each row keeps the baseline at 300, even after a row that stores its
    // value.
    PopoverMiddleHeight middle(660);
    ASSERT_TRUE(middle.report(300));
    EXPECT_EQ(middle.report(c.report), c.stored);
    EXPECT_DOUBLE_EQ(middle.measuredMiddleHeight(), c.measured);
  }
}

TEST(PopoverMiddleHeight, WithoutACapNothingIsMeasuredOrCapped) {
  PopoverMiddleHeight middle;
  EXPECT_FALSE(middle.report(300));
  EXPECT_DOUBLE_EQ(middle.measuredMiddleHeight(), 0);
  // Without a cap the area height is an empty optional, not zero.
  EXPECT_FALSE(middle.areaHeight().has_value());
}

}  // namespace
}  // namespace mistvale
