#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/desktop/geometry.h"

namespace mistvale {

// One screen as a candidate for play-mode focus and for the popover's commands.
struct PlayModeScreenCandidate {
  // The display number of the screen.
  std::uint32_t displayID = 0;
  // The screen's frame in the desktop's global space (points, y up).
  Rect frame;
  bool isPrimary = false;
  // The screen's overlay is not drawing: the render policy paused it.
  bool isPaused = false;

  friend constexpr bool operator==(const PlayModeScreenCandidate&,
                                   const PlayModeScreenCandidate&) = default;
};

// Whether play mode is on for the popover's switch and for the held Alt key.
struct PlayModeFlags {
  bool stickyPlayMode = false;
  // The answer of isOptionHoldActive.
  bool altHeld = false;
};

// Sticky play mode before and after a change of the switch.
struct StickyPlayModeChange {
  bool wasSticky = false;
  bool isSticky = false;
};

// The keys and the setting that decide whether the Alt key counts as held for play mode.
struct AltHoldInputs {
  bool altDown = false;
  bool shiftDown = false;
  bool controlDown = false;
  // The Super key.
  bool superDown = false;
  // Another key went down while Alt was held, since Alt went down: Alt is not alone.
  bool keyPressedWithAlt = false;
  bool holdOptionForPlayMode = false;
};

// Chooses which screen takes play-mode input, shows the play-mode badge and the gesture pill,
// and runs the popover's commands. Pure functions without state, called by the overlay
// controller on the main thread.
namespace PlayModeFocusPolicy {

// The unpaused screen under the mouse (global space, y up), else the unpaused primary, else
// the unpaused screen with the smallest display number; none when every screen is paused.
// Where frames overlap the smaller display number wins.
[[nodiscard]] std::optional<std::uint32_t> preferredDisplayID(
    std::span<const PlayModeScreenCandidate> candidates, Point mouse);

// The screen that takes play-mode input: the preferred one while sticky play mode is on or
// the Alt key is held for play mode, else none.
[[nodiscard]] std::optional<std::uint32_t> interactionDisplayID(
    const PlayModeFlags& flags, std::optional<std::uint32_t> preferredDisplay);

// Whether sticky play mode has just been switched on with a screen to focus; the caller then
// brings the application forward and gives that screen's overlay the keyboard.
[[nodiscard]] bool shouldActivateFocusScreen(const StickyPlayModeChange& change,
                                             std::optional<std::uint32_t> preferredDisplay);

// Whether the Alt key counts as held for play mode: down without Shift, Control or the
// Super key, with no other key pressed since it went down, and only while the setting allows
// it.
[[nodiscard]] bool isOptionHoldActive(const AltHoldInputs& inputs);

}  // namespace PlayModeFocusPolicy

}  // namespace mistvale
