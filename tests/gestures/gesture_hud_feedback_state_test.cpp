/*
 * Checks which single indication a GestureHUDFeedbackState shows at a given time after gesture
 * events, hand reports and switching on or off. An event stores an indication with an end time,
 * and visibleKind() falls back from it to the frozen flag, then to the detected hand, then to
 * nothing. An aim is held by a flag of its own until a cancel, a freeze or a blizzard ends it.
 * Times are passed in as seconds, so no clock is needed.
 */
#include "core/gestures/gesture_hud_feedback_state.h"

#include <gtest/gtest.h>

namespace mistvale {
namespace {

using Kind = GestureHUDFeedbackKind;

// A default state is disabled and would ignore what the tests feed it.
GestureHUDFeedbackState enabledState() {
  GestureHUDFeedbackState state;
  state.setEnabled(true);
  return state;
}

TEST(GestureHUDFeedbackState, DisabledIgnoresEventsAndHandAndStaysHidden) {
  GestureHUDFeedbackState state;
  state.apply(WindGustGesture{1, 1}, 10, 1.6);
  state.apply(FreezeChangedGesture{true}, 10, 1.6);
  state.setHandDetected(true);
  // Comparing with a default state shows that nothing was stored, not merely that nothing is
  // shown.
  EXPECT_EQ(state, GestureHUDFeedbackState{});
  EXPECT_EQ(state.visibleKind(10), Kind::hidden);
}

TEST(GestureHUDFeedbackState, HandWithoutEventsIsReady) {
  GestureHUDFeedbackState state = enabledState();
  EXPECT_EQ(state.visibleKind(0), Kind::hidden);
  state.setHandDetected(true);
  EXPECT_EQ(state.visibleKind(0), Kind::handReady);
}

struct ApplyCase {
  const char* name;
  GestureEvent event;
  Kind shown;
  // Two events end earlier although the same duration of 1.6 is passed: a thaw after 1.2 s, at
  // 11.2, and a frost wipe after 0.9 s, at 10.9.
  double endsAt;
};

// Every event at now = 10 with the controller's duration of 1.6 s.
const ApplyCase kApplyCases[] = {
    {"gust", WindGustGesture{1, 1.2f}, Kind::windGust, 11.6},
    {"freeze", FreezeChangedGesture{true}, Kind::snowFrozen, 11.6},
    {"thaw", FreezeChangedGesture{false}, Kind::snowResumed, 11.2},
    {"blizzard", BlizzardBurstGesture{0.5f}, Kind::blizzardBurst, 11.6},
    {"toss", SnowballTossGesture{{0.5f, 0.5f}, {1, 1}}, Kind::snowballToss, 11.6},
    {"frost wipe", FrostWipeGesture{{0.2f, 0.8f}}, Kind::frostWipe, 10.9},
    {"fireworks", PeaceFireworksAuroraGesture{}, Kind::peaceFireworksAurora, 11.6},
    {"heart", HeartSnowRainGesture{}, Kind::heartSnowRain, 11.6},
    {"easter egg", EasterEggBurstGesture{}, Kind::holidayBurst, 11.6},
};

TEST(GestureHUDFeedbackState, EventShowsItsIndicationUntilItsEnd) {
  for (const ApplyCase& c : kApplyCases) {
    SCOPED_TRACE(c.name);
    GestureHUDFeedbackState state = enabledState();
    state.apply(c.event, 10, 1.6);
    // Guards the dereference on the next line.
    ASSERT_TRUE(state.transientEvent.has_value());
    EXPECT_EQ(*state.transientEvent, c.shown);
    EXPECT_DOUBLE_EQ(state.transientExpiresAt, c.endsAt);
    EXPECT_EQ(state.visibleKind(10), c.shown);
    EXPECT_EQ(state.visibleKind(c.endsAt - 0.01), c.shown);
  }
}

TEST(GestureHUDFeedbackState, FreezeStaysShownFromItsFlagAfterTheIndication) {
  GestureHUDFeedbackState state = enabledState();
  state.apply(FreezeChangedGesture{true}, 10, 1.6);
  EXPECT_TRUE(state.isFrozen);
  // Clears the indication but not the frozen flag, which then decides what is shown at 12.
  state.expire(11.6);
  EXPECT_FALSE(state.transientEvent.has_value());
  EXPECT_EQ(state.visibleKind(12), Kind::snowFrozen);
}

TEST(GestureHUDFeedbackState, ThawShowsResumedThenHandOrNothing) {
  GestureHUDFeedbackState state = enabledState();
  state.apply(FreezeChangedGesture{true}, 9, 1.6);
  state.apply(FreezeChangedGesture{false}, 10, 1.6);
  EXPECT_EQ(state.visibleKind(11.1), Kind::snowResumed);
  // The end is exclusive, and visibleKind() compares the time itself: the thaw is gone at 11.2
  // although expire() was never called.
  EXPECT_EQ(state.visibleKind(11.2), Kind::hidden);
  state.setHandDetected(true);
  EXPECT_EQ(state.visibleKind(11.2), Kind::handReady);
}

TEST(GestureHUDFeedbackState, AimDropsARunningIndicationAndCancelFallsBack) {
  GestureHUDFeedbackState state = enabledState();
  state.setHandDetected(true);
  state.apply(WindGustGesture{1, 1}, 9.4, 1.6);
  // The gust would have run until 11.0, but the aim removes it together with its end time.
  state.apply(SnowballAimGesture{{0.5f, 0.5f}, 0.3f}, 10, 1.6);
  EXPECT_FALSE(state.transientEvent.has_value());
  EXPECT_EQ(state.transientExpiresAt, 0);
  EXPECT_EQ(state.visibleKind(10), Kind::snowballAim);
  state.apply(SnowballCancelledGesture{}, 10.5, 1.6);
  // The gust does not come back, although 10.5 is before its former end.
  EXPECT_EQ(state.visibleKind(10.5), Kind::handReady);

  state.apply(FreezeChangedGesture{true}, 11, 1.6);
  state.apply(SnowballAimGesture{{0.5f, 0.5f}, 0.3f}, 11.1, 1.6);
  state.apply(SnowballCancelledGesture{}, 11.2, 1.6);
  // The freeze indication was dropped by the aim as well, so this comes from the flag alone.
  EXPECT_EQ(state.visibleKind(11.2), Kind::snowFrozen);
}

TEST(GestureHUDFeedbackState, FreezeAndBlizzardEndTheAim) {
  GestureHUDFeedbackState state = enabledState();
  state.apply(SnowballAimGesture{}, 1, 1.6);
  state.apply(FreezeChangedGesture{true}, 2, 1.6);
  EXPECT_FALSE(state.isPinching);
  state.apply(SnowballAimGesture{}, 3, 1.6);
  // A blizzard ends the freeze set at 2 along with the aim.
  state.apply(BlizzardBurstGesture{0.4f}, 4, 1.6);
  EXPECT_FALSE(state.isPinching);
  EXPECT_FALSE(state.isFrozen);
}

TEST(GestureHUDFeedbackState, FrostWipeNeverCutsAnotherIndicationShort) {
  GestureHUDFeedbackState state = enabledState();
  state.apply(HeartSnowRainGesture{}, 9.4, 1.6);
  // The heart runs until 9.4 + 1.6 = 11.0, so this wipe, which would end at 10.9, is ignored.
  state.apply(FrostWipeGesture{{0.1f, 0.1f}}, 10, 1.6);
  EXPECT_EQ(state.transientEvent, Kind::heartSnowRain);
  EXPECT_DOUBLE_EQ(state.transientExpiresAt, 11.0);
  // At exactly 11 the heart is over, so the wipe takes its place and ends at 11.9.
  state.apply(FrostWipeGesture{{0.1f, 0.1f}}, 11, 1.6);
  EXPECT_EQ(state.transientEvent, Kind::frostWipe);
  EXPECT_DOUBLE_EQ(state.transientExpiresAt, 11.9);
  // A wipe renews its own indication.
  state.apply(FrostWipeGesture{{0.1f, 0.1f}}, 11.5, 1.6);
  EXPECT_DOUBLE_EQ(state.transientExpiresAt, 12.4);
}

TEST(GestureHUDFeedbackState, ExpireAtExactlyTheEndClearsOnlyTheIndication) {
  GestureHUDFeedbackState state = enabledState();
  state.apply(WindGustGesture{1, 1}, 10, 1.6);
  const double end = state.transientExpiresAt;
  state.expire(end - 0.001);
  EXPECT_TRUE(state.transientEvent.has_value());
  state.expire(end);
  EXPECT_FALSE(state.transientEvent.has_value());
  // The end time stays behind after expiry, so whether an indication exists is told by
  // `transientEvent` and not by this value.
  EXPECT_DOUBLE_EQ(state.transientExpiresAt, end);
}

TEST(GestureHUDFeedbackState, DisablingAndEnablingLeavesNothing) {
  GestureHUDFeedbackState state = enabledState();
  state.setHandDetected(true);
  state.apply(FreezeChangedGesture{true}, 1, 1.6);
  state.apply(SnowballAimGesture{}, 1.2, 1.6);
  state.apply(WindGustGesture{1, 1}, 1.3, 1.6);
  state.setEnabled(false);
  state.setEnabled(true);
  GestureHUDFeedbackState expected;
  expected.isEnabled = true;
  // Compares the whole state, so a hand, freeze, aim or indication that survived the switch would
  // be noticed. The gust alone would have run until 2.9.
  EXPECT_EQ(state, expected);
  EXPECT_EQ(state.visibleKind(1.4), Kind::hidden);
}

}  // namespace
}  // namespace mistvale
