/*
 * Checks the hand-turned timer that stands in for the main loop's: start() sets the due time from
 * the clock, and runIfDue() runs the work once the time it is given reaches that. The clocks stay
 * where they start; the tests pass later times to runIfDue() directly.
 */
#include "manual_one_shot_timer.h"

#include <gtest/gtest.h>

#include <limits>

namespace mistvale {
namespace {

TEST(ManualOneShotTimer, RunsOnTheFirstFrameAtOrAfterItsTime) {
  ManualClock clock{10};
  testing::ManualOneShotTimer timer{clock};
  int runs = 0;
  timer.start(0.5, [&] { ++runs; });
  EXPECT_DOUBLE_EQ(timer.dueAt(), 10.5);
  timer.runIfDue(10.49);
  EXPECT_EQ(runs, 0);
  timer.runIfDue(10.5);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(timer.isPending());
  timer.runIfDue(11);
  EXPECT_EQ(runs, 1);
}

TEST(ManualOneShotTimer, RestartReplacesAndCancelDrops) {
  ManualClock clock{0};
  testing::ManualOneShotTimer timer{clock};
  int first = 0;
  int second = 0;
  timer.start(0.1, [&] { ++first; });
  timer.start(0.2, [&] { ++second; });
  timer.runIfDue(1);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  timer.start(0.1, [&] { ++first; });
  timer.cancel();
  timer.runIfDue(2);
  EXPECT_EQ(first, 0);
}

TEST(ManualOneShotTimer, WorkMayStartItAgainAndNonsenseDelaysAreDueAtOnce) {
  ManualClock clock{0};
  testing::ManualOneShotTimer timer{clock};
  int runs = 0;
  // NaN and −1 both count as no delay, so each work is due at 0. The work started from inside the
  // first one waits for the next runIfDue().
  timer.start(std::numeric_limits<double>::quiet_NaN(), [&] {
    ++runs;
    timer.start(-1, [&] { ++runs; });
  });
  timer.runIfDue(0);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(timer.isPending());
  timer.runIfDue(0);
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace mistvale
