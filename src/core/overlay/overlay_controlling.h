#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "core/desktop/render_pause_reason.h"
#include "core/desktop/system_power_state.h"
#include "core/desktop/tracked_window.h"
#include "core/settings/app_language.h"
#include "core/settings/snow_settings.h"
#include "core/vocabulary/gesture_event.h"
#include "core/vocabulary/winter_sound_effect.h"

namespace mistvale {

// The overlay controller's operations, grouped by what each caller uses of them. Every
// operation runs on the main thread. Each group is owned only through OverlayControlling.

// The settings and the interface language, carried to every screen.
class OverlaySettingsControl {
public:
  // Makes new settings current on every screen and applies the render state again.
  virtual void apply(const SnowSettings& settings) = 0;
  // Relabels the heads-up views.
  virtual void setResolvedLanguage(ResolvedLanguage language) = 0;

protected:
  ~OverlaySettingsControl() = default;
};

// What the desktop reports: the power state, the windows and desktop switches.
class OverlayDesktopControl {
public:
  // Makes a new power state current and applies the render state again.
  virtual void applyPowerState(const SystemPowerState& state) = 0;
  // Makes the window tracker's latest snapshot current and applies the render state again: the
  // render policy per screen, the ledges to each scene.
  virtual void applyWindows(const std::vector<TrackedWindow>& windows) = 0;
  // Forgets the window snapshot and every window ledge.
  virtual void handleActiveSpaceChange() = 0;

protected:
  ~OverlayDesktopControl() = default;
};

// Sticky play mode, and ending both kinds of play mode.
class OverlayPlayModeControl {
public:
  // Switches sticky play mode on or off; switching it on makes the focus screen's overlay
  // take the keyboard.
  virtual void setStickyPlayMode(bool on) = 0;
  // Ends either kind of play mode before the popover opens (the Alt key held and the sticky
  // mode both cleared, the overlays made click-through again).
  virtual void endPlayModeForPopover() = 0;

protected:
  ~OverlayPlayModeControl() = default;
};

// The popover's toy commands. The clearing commands act on every screen; the others on the
// target screen: the play-mode focus screen, else the primary screen, else any, and nowhere
// without overlays.
class OverlayToyCommands {
public:
  // Removes the placed snowballs and snowmen.
  virtual void clearSnowmen() = 0;
  // Lets all piled snow fall, and removes the placed snowballs and snowmen.
  virtual void clearAllSnow() = 0;
  virtual void buildSnowman() = 0;
  virtual void summonSnowcat() = 0;
  virtual void summonSanta() = 0;

protected:
  ~OverlayToyCommands() = default;
};

// Air gestures as the overlays show them: the gesture pill and every scene's reactions.
class OverlayGestureDisplay {
public:
  // Whether air gestures are on and the camera runs; off also ends every gesture interaction
  // in the scenes.
  virtual void setGestureHUDActive(bool on) = 0;
  // Relays a recognized gesture to every screen's scene and to the gesture pill.
  virtual void handleGestureEvent(const GestureEvent& event) = 0;
  // Records whether the camera sees a hand (only while the gesture display is active) and
  // refreshes the gesture pill.
  virtual void setGestureHandDetected(bool detected) = 0;

protected:
  ~OverlayGestureDisplay() = default;
};

// What the application state needs of the controller that keeps one overlay per screen.
// The application state creates one through the maker it is given, installs the callbacks once
// when it starts, and then feeds it settings, the power state and window snapshots. Every
// operation runs on the main thread, and the callbacks are called there.
class OverlayControlling : public OverlaySettingsControl,
                           public OverlayDesktopControl,
                           public OverlayPlayModeControl,
                           public OverlayToyCommands,
                           public OverlayGestureDisplay {
public:
  // The pause reason shown for the whole desktop (absent while the scene runs) and the
  // lowest frame rate among the running screens, after every render-state pass.
  using PolicySummaryCallback = std::function<void(std::optional<RenderPauseReason>, int)>;
  using PlayModeCallback = std::function<void(bool)>;
  using PrimaryScreenHeightCallback = std::function<void(double)>;

  virtual ~OverlayControlling() = default;

  // Builds the overlays and starts observing screen changes.
  virtual void start() = 0;
  // Ends play mode, clears the heads-up displays and removes every overlay. Final.
  virtual void shutdown() = 0;

  // The primary screen's height in points, as of the last rebuild of the overlays.
  [[nodiscard]] virtual double primaryScreenHeight() const = 0;

  PolicySummaryCallback onPolicySummaryChanged;
  PlayModeCallback onPlayModeChanged;
  // Called after every rebuild of the overlays, whether or not the height changed.
  PrimaryScreenHeightCallback onPrimaryScreenHeightChanged;
  // Every screen's sound cues.
  std::function<void(WinterSoundEffect)> onSoundEffect;
};

}  // namespace mistvale
