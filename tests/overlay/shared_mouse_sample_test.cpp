/*
 * Checks that callers asking in quick succession get one shared pointer sample, and that the
 * pointer is measured again once 8 ms have passed on the clock. The fixture puts a fake pointer
 * and a hand-set clock under a MouseWindTracker and the shared sample on top. A test moves pointer
 * and clock, samples, and reads from pointer.reads whether a measurement took place.
 */
#include "core/overlay/shared_mouse_sample.h"

#include <gtest/gtest.h>

#include "overlay_fakes.h"

namespace mistvale {
namespace {

struct Fixture {
  testing::FakePointer pointer;
  // Members are built in this order, and the later ones take the earlier ones. Starting at 10, far
  // past 8 ms after time 0, makes the first sample measure unless a test sets the clock back.
  ManualClock clock{10};
  MouseWindTracker tracker{pointer, clock};
  SharedMouseSample shared{tracker, clock};
};

TEST(SharedMouseSample, StartsAtRestAtTheOrigin) {
  Fixture f;
  f.clock.set(0.004);
  f.pointer.location = Point{500, 300};
  // Less than 8 ms after time 0: the initial sample stands.
  EXPECT_EQ(f.shared.sample(), MouseWindTracker::Sample(Point{0, 0}, Vector{0, 0}));
  EXPECT_EQ(f.pointer.reads, 0);
}

struct IntervalCase {
  const char* name;
  double secondAfter;
  bool measuresAgain;
};
// A row at exactly 8 ms would hang on rounding, since 10.008 has no exact double.
constexpr IntervalCase kIntervalCases[] = {
    {"same instant", 0, false},
    {"7 ms later", 0.007, false},
    {"9 ms later", 0.009, true},
    {"a second later", 1, true},
};

TEST(SharedMouseSample, MeasuresAtMostOnceEvery8Milliseconds) {
  for (const IntervalCase& c : kIntervalCases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.pointer.location = Point{100, 100};
    const MouseWindTracker::Sample first = f.shared.sample();
    EXPECT_EQ(first.globalPoint, (Point{100, 100}));
    EXPECT_EQ(f.shared.lastSampleTime(), 10);

    f.pointer.location = Point{101, 100};
    f.clock.advance(c.secondAfter);
    const MouseWindTracker::Sample second = f.shared.sample();
    EXPECT_EQ(f.pointer.reads, c.measuresAgain ? 2 : 1);
    EXPECT_EQ(second.globalPoint, (c.measuresAgain ? Point{101, 100} : Point{100, 100}));
  }
}

TEST(SharedMouseSample, ScreensDrawnWithinTheIntervalShareOneSampleWithItsVelocity) {
  Fixture f;
  f.pointer.location = Point{100, 100};
  f.shared.sample();
  f.clock.advance(0.01);
  f.pointer.location = Point{110, 100};
  const MouseWindTracker::Sample moved = f.shared.sample();
  // The pointer went from x 100 to 110 in 10 ms. Just the sign is checked, so the tracker's
  // smoothing may change freely.
  EXPECT_GT(moved.velocity.dx, 0);
  // Two more screens draw in the same frame.
  EXPECT_EQ(f.shared.sample(), moved);
  EXPECT_EQ(f.shared.sample(), moved);
  EXPECT_EQ(f.pointer.reads, 2);
}

}  // namespace
}  // namespace mistvale
