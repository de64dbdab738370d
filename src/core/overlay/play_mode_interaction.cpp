/*
 * Turns the play-mode state, the screens and the pointer position into a plan of who takes the
 * mouse and keyboard, touching no overlay itself; `refreshInteraction` carries the plan out.
 */
#include "core/overlay/play_mode_interaction.h"

namespace mistvale {

PlayModeInteractionPlan planPlayModeInteraction(const PlayModeState& state,
                                                bool holdOptionForPlayMode,
                                                std::span<const PlayModeScreenCandidate> screens,
                                                Point mouse, InteractionRequest request) {
  const bool sticky = state.isStickyPlayMode;
  const bool held = state.isHeld(holdOptionForPlayMode);
  PlayModeInteractionPlan plan;
  plan.active = sticky || held;
  plan.focusScreen = PlayModeFocusPolicy::preferredDisplayID(screens, mouse);
  plan.badgeKey =
      sticky ? MistvaleStringKey::hudPlayModeSticky : MistvaleStringKey::hudPlayModeOption;
  const std::optional<std::uint32_t> inputScreen = PlayModeFocusPolicy::interactionDisplayID(
      {.stickyPlayMode = sticky, .altHeld = held}, plan.focusScreen);
  plan.screens.reserve(screens.size());
  for (const PlayModeScreenCandidate& screen : screens) {
    // An empty `inputScreen` matches no screen, and a paused one never counts as the focus.
    const bool isFocusScreen = !screen.isPaused && inputScreen == screen.displayID;
    // With sticky play mode on and screens 1 and 2 running, input screen 2: both take the mouse,
    // but only 2 may have the keyboard and shows the badge. `holdsPointer` stays false, as sticky
    // outranks held.
    plan.screens.push_back({
        .displayID = screen.displayID,
        .sticky = sticky,
        .held = held,
        .forceOff = request.forceOff,
        .takesMouse = plan.active && !screen.isPaused,
        .allowsKeyFocus = sticky && isFocusScreen,
        .showsBadge = isFocusScreen,
        .holdsPointer = held && !sticky && isFocusScreen,
    });
  }
  if (request.activate && sticky && plan.focusScreen) plan.activateScreen = plan.focusScreen;
  return plan;
}

}  // namespace mistvale
