#include "core/base/retry_schedule.h"

#include <gtest/gtest.h>

namespace mistvale {
namespace {

using namespace std::chrono_literals;
using Clock = RetrySchedule::Clock;

// Failures space the attempts out, twice as far each time up to the longest delay; a failure
// between allowed attempts never comes (callers ask first), and a success starts afresh.
TEST(RetrySchedule, SpacesAttemptsOutUntilASuccess) {
  RetrySchedule schedule(500ms, 4s);
  const Clock::time_point start{};
  EXPECT_TRUE(schedule.mayTry(start));
  EXPECT_FALSE(schedule.nextTry());

  Clock::time_point now = start;
  const Clock::duration expected[] = {500ms, 1s, 2s, 4s, 4s};
  for (const auto delay : expected) {
    schedule.failed(now);
    EXPECT_TRUE(schedule.isFailing());
    ASSERT_TRUE(schedule.nextTry());
    EXPECT_EQ(*schedule.nextTry() - now, delay);
    EXPECT_FALSE(schedule.mayTry(now + delay - 1ms));
    now += delay;
    EXPECT_TRUE(schedule.mayTry(now));
  }

  schedule.succeeded();
  EXPECT_FALSE(schedule.isFailing());
  EXPECT_TRUE(schedule.mayTry(now));
  schedule.failed(now);
  EXPECT_EQ(*schedule.nextTry() - now, 500ms);
}

}  // namespace
}  // namespace mistvale
