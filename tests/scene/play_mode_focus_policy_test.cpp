/*
 * Checks how one screen is chosen from a list of candidates for play mode, and the yes-or-no rules
 * that decide whether that choice is used. The expected order is: drop paused screens, take the
 * smallest number among frames holding the mouse, else a primary, else the smallest number left.
 * That optional number is what the interaction and activation checks take next, together with the
 * sticky and Alt flags. The calls are static and pass all their inputs in, so the tests share only
 * constant frames and can run in any order.
 */
#include "core/scene/play_mode_focus_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace mistvale {
namespace {

using Candidates = std::vector<PlayModeScreenCandidate>;

// The braces fill the candidate by position. The last two fields are both bool, so swapping them
// would still compile and would turn a paused screen into a primary one.
PlayModeScreenCandidate screen(std::uint32_t id, Rect frame, bool primary = false,
                               bool paused = false) {
  return {id, frame, primary, paused};
}

// The two frames meet at x = 1440 but differ in height, so a point with y from 900 up to 1080 can
// only lie in the right one.
const Rect kLeft{0, 0, 1440, 900};
const Rect kRight{1440, 0, 1920, 1080};

TEST(PlayModeFocusPolicy, NoUnpausedScreenMeansNoFocus) {
  EXPECT_EQ(PlayModeFocusPolicy::preferredDisplayID({}, {10, 10}), std::nullopt);
  // The mouse at (10, 10) is inside screen 1, which is also primary, yet neither fact brings a
  // paused screen back.
  const Candidates allPaused{screen(1, kLeft, true, true), screen(2, kRight, false, true)};
  EXPECT_EQ(PlayModeFocusPolicy::preferredDisplayID(allPaused, {10, 10}), std::nullopt);
}

TEST(PlayModeFocusPolicy, ScreensContainTheirMinimumEdgesOnly) {
  // The right screen is primary, so a point outside both frames goes to it.
  const Candidates screens{screen(1, kLeft), screen(2, kRight, true)};
  struct Case {
    const char* name;
    Point mouse;
    std::uint32_t expected;
  };
  // Every point here tests a frame as minimum <= value < maximum. For (100, 900), y equals 0 +
  // 900, so the left frame misses it and the primary, 2, answers.
  const Case cases[] = {
      {"shared edge belongs to the right screen", {1440, 500}, 2},
      {"just left of the shared edge", {1439.9, 500}, 1},
      {"origin corner", {0, 0}, 1},
      {"just below the top edge", {100, 899.9}, 1},
      {"on the top edge, outside", {100, 900}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlayModeFocusPolicy::preferredDisplayID(screens, c.mouse), c.expected);
  }
}

TEST(PlayModeFocusPolicy, PausedScreenIsSkippedEvenUnderTheMouse) {
  const Candidates withPrimary{screen(5, kLeft, false, true), screen(9, kRight, true)};
  EXPECT_EQ(PlayModeFocusPolicy::preferredDisplayID(withPrimary, {100, 100}), 9u);

  // With 5 paused, neither 9 nor 7 contains the mouse or is primary, so the smaller number wins
  // although it is listed last.
  const Candidates pausedPrimary{screen(5, kLeft, true, true), screen(9, kRight),
                                 screen(7, {4000, 0, 800, 600})};
  EXPECT_EQ(PlayModeFocusPolicy::preferredDisplayID(pausedPrimary, {100, 100}), 7u);
}

TEST(PlayModeFocusPolicy, OutsideEveryFrameTheSmallestNumberWinsWithoutPrimary) {
  // The same two screens in both orders show that the answer depends on the numbers and not on the
  // position in the list.
  const Candidates a{screen(7, kLeft), screen(3, {1440, 0, 1920, 1200})};
  const Candidates b{screen(3, {1440, 0, 1920, 1200}), screen(7, kLeft)};
  EXPECT_EQ(PlayModeFocusPolicy::preferredDisplayID(a, {100, 1000}), 3u);
  EXPECT_EQ(PlayModeFocusPolicy::preferredDisplayID(b, {100, 1000}), 3u);
}

TEST(PlayModeFocusPolicy, OverlappingFramesGoToTheSmallerNumber) {
  // Both frames hold the point, so the number decides before the primary flag is looked at: 4
  // beats the primary 12.
  const Candidates mirrored{screen(12, kLeft, true), screen(4, kLeft)};
  EXPECT_EQ(PlayModeFocusPolicy::preferredDisplayID(mirrored, {10, 10}), 4u);
}

TEST(PlayModeFocusPolicy, DisplayNumbersCompareAsUnsigned) {
  // Numbers with the top bit set sort after small ones; read as signed they would come first.
  struct Case {
    const char* name;
    Candidates screens;
    Point mouse;
    std::uint32_t expected;
  };
  // Zero is an ordinary display number here. A missing display is expressed by the empty optional
  // alone.
  const std::vector<Case> cases{
      {"largest number outside every frame",
       {screen(0xFFFFFFFFu, kLeft), screen(1, kRight)},
       {-10, -10},
       1},
      {"top bit set, overlapping frames",
       {screen(0x80000000u, kLeft), screen(2, kLeft)},
       {10, 10},
       2},
      {"zero is the smallest", {screen(5, kLeft), screen(0, kLeft)}, {10, 10}, 0},
      {"only large numbers",
       {screen(0xFFFFFFFFu, kLeft), screen(0xFFFFFFFEu, kRight)},
       {-10, -10},
       0xFFFFFFFEu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlayModeFocusPolicy::preferredDisplayID(c.screens, c.mouse), c.expected);
  }
}

TEST(PlayModeFocusPolicy, ScreenUnderTheMouseBeatsThePrimary) {
  const Candidates screens{screen(1, kLeft, true), screen(2, kRight)};
  EXPECT_EQ(PlayModeFocusPolicy::preferredDisplayID(screens, {2000, 500}), 2u);
  // The right screen's top edge at y = 1080 is outside it, so the primary answers.
  EXPECT_EQ(PlayModeFocusPolicy::preferredDisplayID(screens, {2000, 1080}), 1u);
  EXPECT_EQ(PlayModeFocusPolicy::preferredDisplayID(screens, {2000, 1079.9}), 2u);
}

TEST(PlayModeFocusPolicy, EqualNumbersKeepTheirGivenOrder) {
  const Candidates twins{screen(4, {5000, 0, 10, 10}), screen(4, kLeft, true)};
  // Neither contains the point; the first primary in sorted order answers, and both have
  // number 4, so the answer is 4 whichever is taken.
  EXPECT_EQ(PlayModeFocusPolicy::preferredDisplayID(twins, {-50, -50}), 4u);
}

TEST(PlayModeFocusPolicy, NegativeSizesAreStandardisedAndEmptyFramesContainNothing) {
  // Screen 2 standardises to the frame from (0, 0) to (1440, 900), so it holds the origin. Screen
  // 8 has no width and holds nothing, but as the primary it can still answer when x = 1440 falls
  // outside screen 2.
  const Candidates screens{screen(2, {1440, 900, -1440, -900}), screen(8, {0, 0, 0, 900}, true)};
  EXPECT_EQ(PlayModeFocusPolicy::preferredDisplayID(screens, {0, 0}), 2u);
  EXPECT_EQ(PlayModeFocusPolicy::preferredDisplayID(screens, {1440, 10}), 8u);
}

TEST(PlayModeFocusPolicy, InteractionDisplayNeedsStickyOrHeldAlt) {
  // Either flag is enough to let the preferred display through unchanged, but a flag cannot supply
  // a display when there is none.
  EXPECT_EQ(PlayModeFocusPolicy::interactionDisplayID({}, 5u), std::nullopt);
  EXPECT_EQ(PlayModeFocusPolicy::interactionDisplayID({.altHeld = true}, 5u), 5u);
  EXPECT_EQ(PlayModeFocusPolicy::interactionDisplayID({.stickyPlayMode = true}, 5u), 5u);
  EXPECT_EQ(PlayModeFocusPolicy::interactionDisplayID({.stickyPlayMode = true}, std::nullopt),
            std::nullopt);
}

TEST(PlayModeFocusPolicy, ActivationOnlyWhenStickyJustTurnedOn) {
  struct Case {
    bool was, is;
    std::optional<std::uint32_t> preferred;
    bool expected;
  };
  // Only the change from off to on counts, and only with a screen to activate. Staying on must not
  // activate again, or focus would be taken repeatedly.
  const Case cases[] = {{false, true, 3u, true},
                        {true, true, 3u, false},
                        {false, true, std::nullopt, false},
                        {true, false, 3u, false},
                        {false, false, 3u, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(PlayModeFocusPolicy::shouldActivateFocusScreen({.wasSticky = c.was, .isSticky = c.is},
                                                             c.preferred),
              c.expected);
  }
}

TEST(PlayModeFocusPolicy, AltCountsOnlyAloneAndWithTheSetting) {
  struct Case {
    const char* name;
    bool alt, shift, control, super, otherKey, setting, expected;
  };
  // The first row is the one combination that counts. Each later row changes exactly one flag of
  // it, so a failure points at the condition that was lost.
  const Case cases[] = {
      {"alone", true, false, false, false, false, true, true},
      {"with shift", true, true, false, false, false, true, false},
      {"with control", true, false, true, false, false, true, false},
      {"with super", true, false, false, true, false, true, false},
      {"after another key went down with it", true, false, false, false, true, true, false},
      {"setting off", true, false, false, false, false, false, false},
      {"not down", false, false, false, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlayModeFocusPolicy::isOptionHoldActive({.altDown = c.alt,
                                                       .shiftDown = c.shift,
                                                       .controlDown = c.control,
                                                       .superDown = c.super,
                                                       .keyPressedWithAlt = c.otherKey,
                                                       .holdOptionForPlayMode = c.setting}),
              c.expected);
  }
}

}  // namespace
}  // namespace mistvale
