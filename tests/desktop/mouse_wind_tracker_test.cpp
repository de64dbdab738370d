/*
 * Checks the smoothing that turns pointer positions into a wind velocity. Each update compares the
 * position and time with the previous ones, caps the raw velocity, and blends 0.45 of it with 0.55
 * of the last result; sample feeds the same path from a pointer source and a clock. The tracker
 * therefore carries state between calls, and a first update, a reset or an unsuitable time step
 * starts again from rest.
 */
#include "core/desktop/mouse_wind_tracker.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mistvale {
namespace {

class FakePointer final : public PointerLocationSource {
public:
  [[nodiscard]] Point pointerLocation() const override { return location; }
  Point location;
};

class MouseWindTrackerTest : public ::testing::Test {
protected:
  FakePointer pointer;
  ManualClock clock{100};
  // Members are initialised in the order they are declared, so the tracker has to come after the
  // pointer and clock it is given.
  MouseWindTracker tracker{pointer, clock};
};

TEST_F(MouseWindTrackerTest, FirstUpdateIsAtRest) {
  const auto sample = tracker.update(Point{100, 100}, 10);
  EXPECT_EQ(sample.globalPoint, (Point{100, 100}));
  EXPECT_EQ(sample.velocity, (Vector{0, 0}));
  EXPECT_EQ(sample.speed, 0);
}

TEST_F(MouseWindTrackerTest, SmoothsTheVelocityWithYDown) {
  (void)tracker.update(Point{100, 100}, 10.0);
  const auto sample = tracker.update(Point{150, 130}, 10.1);
  // Raw (500, −300) points per second; 0.45 of it from rest.
  EXPECT_NEAR(sample.velocity.dx, 225, 1e-9);
  EXPECT_NEAR(sample.velocity.dy, -135, 1e-9);
  EXPECT_NEAR(sample.speed, 262.39, 0.005);
  // The next step blends 0.45 of the new raw velocity with 0.55 of the old.
  const auto next = tracker.update(Point{150, 130}, 10.2);
  EXPECT_NEAR(next.velocity.dx, 0.55 * 225, 1e-9);
  EXPECT_NEAR(next.velocity.dy, 0.55 * -135, 1e-9);
}

TEST_F(MouseWindTrackerTest, StepsOutsideTheWindowReset) {
  struct Case {
    const char* name;
    double step;
  };
  // The limits themselves are outside the window: 0.001 and 0.25 reset, while 0.0011 and 0.249 in
  // the next test measure. A step of 0 would otherwise divide by zero.
  const Case cases[] = {
      {"quarter second", 0.25}, {"a millisecond", 0.001}, {"same time", 0}, {"backwards", -0.05}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tracker.reset();
    // The moving step ends at 0 so that the next step is exactly the one under test.
    (void)tracker.update(Point{0, 0}, -0.125);
    const auto moving = tracker.update(Point{50, 0}, 0);
    ASSERT_GT(moving.speed, 0);
    const auto sample = tracker.update(Point{100, 0}, c.step);
    EXPECT_EQ(sample.velocity, (Vector{0, 0}));
    EXPECT_EQ(sample.speed, 0);
  }
}

TEST_F(MouseWindTrackerTest, StepsJustInsideTheWindowMeasure) {
  for (const double step : {0.0011, 0.249}) {
    SCOPED_TRACE(step);
    tracker.reset();
    (void)tracker.update(Point{0, 0}, 0);
    const auto sample = tracker.update(Point{0.1, 0}, step);
    EXPECT_NEAR(sample.velocity.dx, 0.45 * 0.1 / step, 1e-9);
  }
}

TEST_F(MouseWindTrackerTest, CapsTheMeasuredSpeed) {
  (void)tracker.update(Point{0, 0}, 1.0);
  const auto first = tracker.update(Point{1000, 0}, 1.1);
  // The raw 10000 points per second is capped at 2400, and 0.45 of that is 1080. The next step
  // gives 1080 + 0.55 × 1080 = 1674.
  EXPECT_NEAR(first.speed, 1080, 1e-9);
  const auto second = tracker.update(Point{2000, 0}, 1.2);
  EXPECT_NEAR(second.speed, 1674, 1e-9);
  // The direction is kept.
  EXPECT_NEAR(second.velocity.dy, 0, 1e-12);
}

TEST_F(MouseWindTrackerTest, PauseStartsAgainFromRest) {
  (void)tracker.update(Point{0, 0}, 1.0);
  (void)tracker.update(Point{100, 0}, 1.1);
  (void)tracker.update(Point{200, 0}, 1.5);  // a long pause
  // The late update at 1.5 zeroes the velocity but still records x 200, so this step measures 50
  // points in 0.1 seconds.
  const auto sample = tracker.update(Point{250, 0}, 1.6);
  EXPECT_NEAR(sample.velocity.dx, 0.45 * 500, 1e-9);
}

TEST_F(MouseWindTrackerTest, ResetForgetsThePreviousPosition) {
  (void)tracker.update(Point{0, 0}, 1.0);
  tracker.reset();
  const auto sample = tracker.update(Point{100, 0}, 1.1);
  EXPECT_EQ(sample.speed, 0);
}

TEST_F(MouseWindTrackerTest, SamplesThePointerAtTheClocksUptime) {
  pointer.location = Point{10, 10};
  EXPECT_EQ(tracker.sample().globalPoint, (Point{10, 10}));
  pointer.location = Point{20, 10};
  clock.advance(0.1);
  const auto sample = tracker.sample();
  EXPECT_EQ(sample.globalPoint, (Point{20, 10}));
  EXPECT_NEAR(sample.velocity.dx, 0.45 * 100, 1e-9);

  pointer.location = Point{30, 10};
  // A time passed in replaces the clock's reading, which stays where it was; the result is 45 +
  // 24.75 = 69.75.
  const auto explicitTime = tracker.sample(clock.now() + 0.1);
  EXPECT_NEAR(explicitTime.velocity.dx, 0.45 * 100 + 0.55 * 45, 1e-9);
}

TEST(MouseWindTrackerSample, SpeedIsTheVelocitysLengthWithoutOverflow) {
  EXPECT_EQ(MouseWindTracker::Sample(Point{}, Vector{3, -4}).speed, 5);
  const double big = 1e300;
  // Squaring 1e300 overflows to infinity although the length, about 1.4e300, fits in a double, so
  // the squares cannot be summed directly.
  EXPECT_TRUE(std::isfinite(MouseWindTracker::Sample(Point{}, Vector{big, big}).speed));
}

}  // namespace
}  // namespace mistvale
