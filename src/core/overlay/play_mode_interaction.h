#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/desktop/geometry.h"
#include "core/localization/mistvale_string_key.h"
#include "core/overlay/play_mode_state.h"
#include "core/scene/play_mode_focus_policy.h"

namespace mistvale {

// What a refresh of the interaction is asked to do beyond following the play-mode state.
struct InteractionRequest {
  // Gives the focus screen's window the keyboard in sticky play mode.
  bool activate = false;
  // Ends play mode in the scenes at once.
  bool forceOff = false;
};

// What one screen's overlay does while the interaction is as planned.
struct PlayModeScreenInteraction {
  std::uint32_t displayID = 0;
  // The scene's play-mode state: both sources and whether play mode is being forced off.
  bool sticky = false;
  bool held = false;
  bool forceOff = false;
  // The window takes clicks, drags and hovering (its input shape restored) instead of letting
  // them through to the windows beneath.
  bool takesMouse = false;
  // The window may take the keyboard, for Escape and P.
  bool allowsKeyFocus = false;
  bool showsBadge = false;
  // The window holds the pointer for all overlays (play mode held with Alt, focus screen).
  bool holdsPointer = false;

  friend constexpr bool operator==(const PlayModeScreenInteraction&,
                                   const PlayModeScreenInteraction&) = default;
};

// The whole desktop's interaction for one refresh, decided without touching a window.
struct PlayModeInteractionPlan {
  bool active = false;
  std::optional<std::uint32_t> focusScreen;
  // The badge's text: the sticky one whenever sticky play mode is on.
  MistvaleStringKey badgeKey = MistvaleStringKey::hudPlayModeOption;
  // One entry per candidate, in the candidates' order.
  std::vector<PlayModeScreenInteraction> screens;
  // The screen whose window the application brings forward and gives the keyboard.
  std::optional<std::uint32_t> activateScreen;
};

// Plans the interaction for the play-mode flags, the screens and the mouse (global, y up).
// While play mode is on every screen that is not paused takes the mouse, so that a press on
// any monitor reaches the scene of the screen it happens on; the focus screen (the unpaused
// screen under the mouse, else the primary, else the first) shows the badge, and only in
// sticky play mode may its window take the keyboard: held play mode never does, since the Alt
// key itself would be taken from the application the user works in. In held play mode the
// focus screen's window holds the pointer, against a window manager's Alt-drag binding, and
// the pointer's events still reach whichever overlay is under it.
[[nodiscard]] PlayModeInteractionPlan planPlayModeInteraction(
    const PlayModeState& state, bool holdOptionForPlayMode,
    std::span<const PlayModeScreenCandidate> screens, Point mouse, InteractionRequest request);

}  // namespace mistvale
