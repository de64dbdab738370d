/*
 * Builds play mode states and screen lists by hand, passes them to planPlayModeInteraction and
 * checks the plan that comes back, with no controller, window or clock involved. A table runs
 * combinations of sticky, held, hold setting and pointer position over two running screens, and
 * compares the flags of each screen with the row. Separate tests then cover what the table leaves
 * fixed: paused screens and the activate and forceOff requests.
 */
#include "core/overlay/play_mode_interaction.h"

#include <gtest/gtest.h>

#include <vector>

namespace mistvale {
namespace {

// Two screens side by side: the primary (1) on the left, a second (2) to its right.
std::vector<PlayModeScreenCandidate> twoScreens(bool secondPaused = false) {
  // The frames meet at x = 1440, so {100, 100} lies on screen 1, {2000, 500} on screen 2 (x from
  // 1440 to 3360), and {-500, -500} on neither. The pointer positions in the tests depend on these
  // numbers.
  return {{.displayID = 1, .frame = {0, 0, 1440, 900}, .isPrimary = true, .isPaused = false},
          {.displayID = 2,
           .frame = {1440, 0, 1920, 1080},
           .isPrimary = false,
           .isPaused = secondPaused}};
}

// Here held is only the key's state. Whether holding may start play mode is a separate argument of
// the planner, so a test can have the key down with the setting off.
PlayModeState stateWith(bool sticky, bool held) {
  PlayModeState state;
  state.isStickyPlayMode = sticky;
  state.isOptionKeyHeld = held;
  return state;
}

struct PlanCase {
  const char* name;
  bool sticky;
  bool held;
  // Gates held only: the sticky row is active with this false.
  bool holdSetting;
  Point mouse;
  bool active;
  // The focus screen, which shows the badge, 0 for none.
  std::uint32_t inputScreen;
  bool keyFocus;
  // Compared in inactive rows too, where the plan still carries the hold badge's key although no
  // screen shows it.
  MistvaleStringKey badge;
};

// When sticky and held are both set, sticky decides the badge and the key focus. With the pointer
// off both screens, the focus falls to the primary, screen 1.
const PlanCase kPlanCases[] = {
    {"off", false, false, true, {100, 100}, false, 0, false, MistvaleStringKey::hudPlayModeOption},
    {"held on the primary",
     false,
     true,
     true,
     {100, 100},
     true,
     1,
     false,
     MistvaleStringKey::hudPlayModeOption},
    {"held on the second",
     false,
     true,
     true,
     {2000, 500},
     true,
     2,
     false,
     MistvaleStringKey::hudPlayModeOption},
    {"held but not allowed",
     false,
     true,
     false,
     {100, 100},
     false,
     0,
     false,
     MistvaleStringKey::hudPlayModeOption},
    {"sticky",
     true,
     false,
     false,
     {2000, 500},
     true,
     2,
     true,
     MistvaleStringKey::hudPlayModeSticky},
    {"sticky and held",
     true,
     true,
     true,
     {100, 100},
     true,
     1,
     true,
     MistvaleStringKey::hudPlayModeSticky},
    {"mouse off every screen",
     true,
     false,
     false,
     {-500, -500},
     true,
     1,
     true,
     MistvaleStringKey::hudPlayModeSticky},
};

TEST(PlayModeInteraction, EveryRunningScreenTakesTheMouseAndTheFocusScreenTheRest) {
  const auto screens = twoScreens();
  for (const PlanCase& c : kPlanCases) {
    SCOPED_TRACE(c.name);
    const PlayModeInteractionPlan plan =
        planPlayModeInteraction(stateWith(c.sticky, c.held), c.holdSetting, screens, c.mouse, {});
    EXPECT_EQ(plan.active, c.active);
    EXPECT_EQ(plan.badgeKey, c.badge);
    // Stops here on a wrong count, since the loop below would pass without checking anything on an
    // empty list.
    ASSERT_EQ(plan.screens.size(), 2u);
    for (const PlayModeScreenInteraction& screen : plan.screens) {
      SCOPED_TRACE(screen.displayID);
      // An inputScreen of 0 matches neither display ID, so inactive rows expect no badge, key
      // focus or held pointer on either screen.
      const bool isInput = screen.displayID == c.inputScreen;
      // A press on any monitor reaches the scene of the screen it happens on.
      EXPECT_EQ(screen.takesMouse, c.active);
      EXPECT_EQ(screen.showsBadge, isInput);
      EXPECT_EQ(screen.allowsKeyFocus, isInput && c.keyFocus);
      // Only play mode held with Alt alone needs the pointer held, by the focus screen.
      EXPECT_EQ(screen.holdsPointer, isInput && c.held && c.holdSetting && !c.sticky);
      EXPECT_EQ(screen.sticky, c.sticky);
      // The plan reports the hold after the setting is applied: key down with the setting off
      // gives false.
      EXPECT_EQ(screen.held, c.held && c.holdSetting);
      EXPECT_FALSE(screen.forceOff);
    }
  }
}

TEST(PlayModeInteraction, PausedScreenIsNeverTheFocus) {
  // The pointer is over paused screen 2, so the focus has to move to screen 1.
  const PlayModeInteractionPlan plan = planPlayModeInteraction(
      stateWith(true, false), false, twoScreens(true), {2000, 500}, {.activate = true});
  EXPECT_EQ(plan.focusScreen, std::optional<std::uint32_t>(1));
  EXPECT_TRUE(plan.screens[0].takesMouse);
  EXPECT_FALSE(plan.screens[1].takesMouse);
  EXPECT_FALSE(plan.screens[1].showsBadge);
}

TEST(PlayModeInteraction, EveryScreenPausedLeavesNoFocusAndNoInput) {
  std::vector<PlayModeScreenCandidate> screens = twoScreens(true);
  screens[0].isPaused = true;
  const PlayModeInteractionPlan plan = planPlayModeInteraction(
      stateWith(true, false), false, screens, {100, 100}, {.activate = true});
  // Play mode itself stays on; only the focus, the activation and the input are withheld.
  EXPECT_TRUE(plan.active);
  EXPECT_FALSE(plan.focusScreen.has_value());
  EXPECT_FALSE(plan.activateScreen.has_value());
  for (const auto& screen : plan.screens) {
    EXPECT_FALSE(screen.takesMouse);
    EXPECT_FALSE(screen.showsBadge);
  }
}

TEST(PlayModeInteraction, ActivatesOnlyForStickyWithAFocusScreen) {
  const auto screens = twoScreens();
  EXPECT_EQ(planPlayModeInteraction(stateWith(true, false), false, screens, {2000, 500},
                                    {.activate = true})
                .activateScreen,
            std::optional<std::uint32_t>(2));
  // Same sticky state, but without the activate request.
  EXPECT_FALSE(planPlayModeInteraction(stateWith(true, false), false, screens, {100, 100}, {})
                   .activateScreen);
  // Activation is requested, but a hold alone does not bring it about.
  EXPECT_FALSE(
      planPlayModeInteraction(stateWith(false, true), true, screens, {100, 100}, {.activate = true})
          .activateScreen);
}

TEST(PlayModeInteraction, ForceOffReachesEveryScene) {
  const PlayModeInteractionPlan plan = planPlayModeInteraction(
      stateWith(false, false), true, twoScreens(), {100, 100}, {.forceOff = true});
  EXPECT_FALSE(plan.active);
  for (const auto& screen : plan.screens) {
    EXPECT_TRUE(screen.forceOff);
    EXPECT_FALSE(screen.takesMouse);
  }
}

}  // namespace
}  // namespace mistvale
