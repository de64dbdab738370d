/*
 * Fixes the order and number of the alternatives of GestureEvent and what equality means for
 * events and for VisionGestureStatus. Both are compared by case first and then by what the case
 * carries.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/vocabulary/gesture_event.h"
#include "core/vocabulary/vision_gesture_status.h"

namespace mistvale {
namespace {

// Adding or removing an alternative changes the size, and moving one of those listed here changes
// its index; either fails the test.
TEST(GestureEvent, CasesInOrder) {
  EXPECT_EQ(GestureEvent(WindGustGesture{}).index(), 0u);
  EXPECT_EQ(GestureEvent(FreezeChangedGesture{}).index(), 1u);
  EXPECT_EQ(GestureEvent(SnowballTossGesture{}).index(), 4u);
  EXPECT_EQ(GestureEvent(EasterEggBurstGesture{}).index(), 9u);
  EXPECT_EQ(std::variant_size_v<GestureEvent>, 10u);
}

TEST(GestureEvent, EqualityByCaseAndPayload) {
  const GestureEvent gust = WindGustGesture{1, 1.5f};
  EXPECT_EQ(gust, GestureEvent(WindGustGesture{1, 1.5f}));
  EXPECT_NE(gust, GestureEvent(WindGustGesture{-1, 1.5f}));
  EXPECT_NE(GestureEvent(FreezeChangedGesture{true}), GestureEvent(FreezeChangedGesture{false}));
  // Events without data are equal whenever their case is the same, while two different ones are
  // not.
  EXPECT_EQ(GestureEvent(SnowballCancelledGesture{}), GestureEvent(SnowballCancelledGesture{}));
  EXPECT_NE(GestureEvent(PeaceFireworksAuroraGesture{}), GestureEvent(HeartSnowRainGesture{}));
  EXPECT_NE(GestureEvent(SnowballAimGesture{{0.1f, 0.2f}, 0.5f}),
            GestureEvent(SnowballAimGesture{{0.1f, 0.3f}, 0.5f}));
  EXPECT_EQ(GestureEvent(SnowballTossGesture{{0.1f, 0.2f}, {1, 2}}),
            GestureEvent(SnowballTossGesture{{0.1f, 0.2f}, {1, 2}}));
}

// Follows from the floating-point rule that NaN is unequal to itself, so comparing an event with
// its predecessor would report a change each time.
TEST(GestureEvent, NaNPayloadNeverEqualsItself) {
  const GestureEvent gust = WindGustGesture{1, std::numeric_limits<float>::quiet_NaN()};
  EXPECT_FALSE(gust == gust);
}

// Two `unavailable` statuses with different messages count as different, so a change of reason can
// be told from a repeated status.
TEST(VisionGestureStatus, EqualityComparesMessageOnlyForUnavailable) {
  EXPECT_EQ(VisionGestureStatus::off(), VisionGestureStatus::off());
  EXPECT_NE(VisionGestureStatus::off(), VisionGestureStatus::running());
  EXPECT_NE(VisionGestureStatus::unavailable("No camera detected on this computer."),
            VisionGestureStatus::unavailable("Unable to attach camera input."));
  EXPECT_EQ(VisionGestureStatus::unavailable("x"), VisionGestureStatus::unavailable("x"));
  EXPECT_NE(VisionGestureStatus::unavailable(""), VisionGestureStatus::off());
  EXPECT_EQ(VisionGestureStatus::unavailable("x").message(), "x");
}

}  // namespace
}  // namespace mistvale
