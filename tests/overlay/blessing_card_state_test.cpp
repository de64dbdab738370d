/*
 * Takes the blessing card through fade-in, stay and fade-out with a hand-set clock and a timer the
 * tests fire themselves. After show(), the first firing starts the fade-out and the second forgets
 * the blessing. The fake's fire() moves the clock to the due time before it runs the work, while
 * clock.set() and clock.advance() run nothing, so a test can look at the card in the middle of a
 * fade.
 */
#include "core/overlay/blessing_card_state.h"

#include <gtest/gtest.h>

#include "heads_up_fakes.h"

namespace mistvale {
namespace {

using testing::FakeOneShotTimer;

class BlessingCardStateTest : public ::testing::Test {
protected:
  const ChristmasBlessing& first() const { return ChristmasBlessing::catalog()[0]; }
  const ChristmasBlessing& second() const { return ChristmasBlessing::catalog()[1]; }

  // The order of these members matters: the timer keeps a reference to the clock, and the card is
  // built from both. Time starts at 100, so a card shown at once is due to fade at 104.5.
  ManualClock clock{100};
  FakeOneShotTimer timer{clock};
  BlessingCardState card{clock, timer};
};

TEST_F(BlessingCardStateTest, PopFadesInAndStaysForFourAndAHalfSeconds) {
  int changes = 0;
  card.onChange = [&] { ++changes; };
  card.show(first(), 7);
  EXPECT_EQ(card.activeBlessing(), first());
  EXPECT_EQ(card.shownDisplay(), std::optional<std::uint32_t>(7));
  EXPECT_EQ(changes, 1);
  EXPECT_DOUBLE_EQ(card.alpha(100), 0);
  // The fade-in takes 0.28 s, so 100.14 is half its time.
  const double halfway = card.alpha(100.14);
  EXPECT_GT(halfway, 0.5);  // easing out: more than half the way at half the time
  EXPECT_LT(halfway, 1);
  EXPECT_DOUBLE_EQ(card.alpha(100.28), 1);
  EXPECT_DOUBLE_EQ(timer.delay, BlessingCardState::kShowDuration);
}

TEST_F(BlessingCardStateTest, FadesOutAndForgetsTheBlessing) {
  card.show(first(), 7);
  ASSERT_TRUE(timer.fire());
  EXPECT_DOUBLE_EQ(clock.now(), 104.5);
  EXPECT_TRUE(card.isFadingOut());
  EXPECT_DOUBLE_EQ(card.alpha(104.5), 1);
  // The fade-out takes 0.45 s, from 104.5 to 104.95, so 104.725 is half its time.
  const double halfway = card.alpha(104.725);
  EXPECT_GT(halfway, 0.5);  // easing in: less than half the way down at half the time
  EXPECT_LT(halfway, 1);
  EXPECT_DOUBLE_EQ(timer.delay, BlessingCardState::kFadeOutDuration);
  EXPECT_TRUE(card.activeBlessing().has_value());
  ASSERT_TRUE(timer.fire());
  EXPECT_FALSE(card.activeBlessing().has_value());
  EXPECT_FALSE(card.shownDisplay().has_value());
  EXPECT_DOUBLE_EQ(card.alpha(clock.now()), 0);
  EXPECT_FALSE(timer.isPending());
}

TEST_F(BlessingCardStateTest, NewerPopElsewhereMovesTheCardAndRestartsItsTime) {
  card.show(first(), 1);
  clock.advance(2);
  card.show(second(), 2);
  EXPECT_EQ(card.shownDisplay(), std::optional<std::uint32_t>(2));
  EXPECT_EQ(card.activeBlessing(), second());
  // The new card fades in from nothing, and stays 4.5 s from the second pop.
  EXPECT_DOUBLE_EQ(card.alpha(102), 0);
  // 102 + 4.5; the first pop's due time, 104.5, no longer counts.
  EXPECT_DOUBLE_EQ(*timer.dueAt, 106.5);
}

TEST_F(BlessingCardStateTest, OlderFadeOutNeverClearsANewerCard) {
  card.show(first(), 1);
  ASSERT_TRUE(timer.fire());  // the first card starts fading out at 104.5
  clock.set(104.6);
  card.show(second(), 2);  // a gift pops on another screen meanwhile
  clock.set(104.95);       // when the first card's fade-out would have ended
  EXPECT_EQ(card.activeBlessing(), second());
  EXPECT_EQ(card.shownDisplay(), std::optional<std::uint32_t>(2));
  EXPECT_FALSE(card.isFadingOut());
  // The second show() replaced the pending end of the first fade-out, so this firing comes at
  // 104.6 + 4.5 = 109.1 and only starts the second card's own fade-out. The firing after it clears
  // the card.
  ASSERT_TRUE(timer.fire());
  EXPECT_DOUBLE_EQ(clock.now(), 109.1);
  EXPECT_EQ(card.activeBlessing(), second());
  ASSERT_TRUE(timer.fire());
  EXPECT_FALSE(card.activeBlessing().has_value());
}

TEST_F(BlessingCardStateTest, PopOnTheSameScreenWhileFadingOutFadesInFromWhereItIs) {
  card.show(first(), 1);
  ASSERT_TRUE(timer.fire());
  clock.set(104.7);
  // On the same screen the opacity must not jump: the new fade-in starts from this value instead
  // of 0, and still takes its full 0.28 s, ending at 104.98.
  const double fading = card.alpha(104.7);
  card.show(second(), 1);
  EXPECT_DOUBLE_EQ(card.alpha(104.7), fading);
  EXPECT_DOUBLE_EQ(card.alpha(104.98), 1);
  EXPECT_EQ(card.activeBlessing(), second());
}

TEST_F(BlessingCardStateTest, ResetHidesAtOnceWithNothingPending) {
  card.show(first(), 1);
  card.reset();
  EXPECT_FALSE(card.activeBlessing().has_value());
  EXPECT_FALSE(card.shownDisplay().has_value());
  EXPECT_FALSE(timer.isPending());
}

}  // namespace
}  // namespace mistvale
