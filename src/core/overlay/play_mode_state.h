#pragma once

#include <cstdint>
#include <optional>

namespace mistvale {

// The play-mode flags the overlay controller keeps. Play mode has two sources: sticky play
// mode, switched from the popover, and held play mode, which lasts while Alt alone is held and
// the setting allows it. Each operation says whether the overlays must be brought in line
// (the controller's interaction refresh). Main thread only.
struct PlayModeState {
  // The modifier keys are read at most this often, however many screens draw.
  static constexpr double kOptionPollInterval = 0.05;

  bool isStickyPlayMode = false;
  bool isOptionKeyHeld = false;
  // Uptime of the last read of the modifier keys.
  double lastOptionPollTime = 0;
  // The play-mode state last reported to the application state.
  bool lastReportedPlayMode = false;

  // Whether Alt holds play mode: held and allowed by the setting.
  [[nodiscard]] bool isHeld(bool holdOptionForPlayMode) const {
    return holdOptionForPlayMode && isOptionKeyHeld;
  }
  [[nodiscard]] bool isActive(bool holdOptionForPlayMode) const {
    return isStickyPlayMode || isHeld(holdOptionForPlayMode);
  }

  // Called at the start of every drawn frame. When the setting allows the hold and the last
  // read is at least kOptionPollInterval old, calls `isAltHeldAlone` (which reads the keyboard)
  // and returns true when the hold changed. With the setting off a remembered hold is dropped
  // (and reported as a change) without reading the keyboard.
  template <typename ReadKeys>
  bool pollOptionKey(double now, bool holdOptionForPlayMode, ReadKeys&& isAltHeldAlone) {
    if (!holdOptionForPlayMode) return dropHold();
    if (!(now - lastOptionPollTime >= kOptionPollInterval)) return false;
    lastOptionPollTime = now;
    return adoptHold(static_cast<bool>(isAltHeldAlone()));
  }

  // Switches sticky play mode; switching it off also forgets the Alt hold. Returns whether the
  // focus screen should be activated and given the keyboard: sticky play mode has just been
  // switched on and there is a screen to focus.
  bool setStickyPlayMode(bool on, std::optional<std::uint32_t> focusScreen);

  // Ends both kinds of play mode: Escape, the popover opening, the application losing focus
  // in sticky play mode, the shutdown. The caller refreshes with force-off.
  void endPlayMode() {
    isOptionKeyHeld = false;
    isStickyPlayMode = false;
  }

  // Adopts the hold setting of new settings. Returns true when held play mode was on and the
  // setting now forbids it, so the overlays must leave play mode at once rather than at the
  // next poll.
  bool adoptHoldSetting(bool wasHoldAllowed, bool holdOptionForPlayMode);

  // The change to report when `active` differs from what was reported last; remembers it.
  std::optional<bool> takePlayModeChange(bool active);

private:
  bool dropHold() {
    if (!isOptionKeyHeld) return false;
    isOptionKeyHeld = false;
    return true;
  }
  bool adoptHold(bool pressed) {
    if (pressed == isOptionKeyHeld) return false;
    isOptionKeyHeld = pressed;
    return true;
  }
};

}  // namespace mistvale
