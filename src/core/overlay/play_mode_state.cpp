/*
 * Changes the play-mode flags and tells the caller through each return value whether anything has
 * to follow.
 */
#include "core/overlay/play_mode_state.h"

#include "core/scene/play_mode_focus_policy.h"

namespace mistvale {

bool PlayModeState::setStickyPlayMode(bool on, std::optional<std::uint32_t> focusScreen) {
  const bool was = isStickyPlayMode;
  isStickyPlayMode = on;
  // An Alt hold left set would keep isActive true after sticky mode ends, wherever the setting
  // allows the hold.
  if (!on) isOptionKeyHeld = false;
  return PlayModeFocusPolicy::shouldActivateFocusScreen({.wasSticky = was, .isSticky = on},
                                                        focusScreen);
}

bool PlayModeState::adoptHoldSetting(bool wasHoldAllowed, bool holdOptionForPlayMode) {
  if (holdOptionForPlayMode || !isOptionKeyHeld) return false;
  // Dropped even when the result is false, so that allowing the hold later does not revive a stale
  // one.
  isOptionKeyHeld = false;
  return wasHoldAllowed;
}

std::optional<bool> PlayModeState::takePlayModeChange(bool active) {
  if (active == lastReportedPlayMode) return std::nullopt;
  lastReportedPlayMode = active;
  return active;
}

}  // namespace mistvale
