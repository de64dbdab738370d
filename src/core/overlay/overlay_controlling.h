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

class SnowSimulation;

// What the application state needs of the controller that keeps one overlay per screen.
// The application state creates one through the maker it is given, installs the callbacks once
// when it starts, and then feeds it settings, the power state and window snapshots. Every
// operation runs on the main thread, and the callbacks are called there.
class OverlayControlling {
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

  // Makes new settings current on every screen and applies the render state again.
  virtual void apply(const SnowSettings& settings) = 0;
  // Relabels the heads-up views.
  virtual void setResolvedLanguage(ResolvedLanguage language) = 0;
  // Makes a new power state current and applies the render state again.
  virtual void applyPowerState(const SystemPowerState& state) = 0;
  // Makes the window tracker's latest snapshot current and applies the render state again: the
  // render policy per screen, the ledges to each scene.
  virtual void applyWindows(const std::vector<TrackedWindow>& windows) = 0;
  // Forgets the window snapshot and every window ledge.
  virtual void handleActiveSpaceChange() = 0;
  // Ends either kind of play mode before the popover opens (the Alt key held and the sticky
  // mode both cleared, the overlays made click-through again).
  virtual void endPlayModeForPopover() = 0;

  // The popover's two clearing commands, on every screen: the placed snowballs and snowmen,
  // and all piled snow.
  virtual void clearSnowmen() = 0;
  virtual void clearAllSnow() = 0;
  // Switches sticky play mode on or off; switching it on makes the focus screen's overlay
  // take the keyboard.
  virtual void setStickyPlayMode(bool on) = 0;
  // The scene that the screen commands (snowman, snowcat, Santa) act on: the play-mode focus
  // screen's, else the primary screen's, else any; none without overlays.
  [[nodiscard]] virtual SnowSimulation* targetSimulation() = 0;

  // Whether air gestures are on and the camera runs; off also ends every gesture interaction
  // in the scenes.
  virtual void setGestureHUDActive(bool on) = 0;
  // Relays a recognized gesture to every screen's scene and to the gesture pill.
  virtual void handleGestureEvent(const GestureEvent& event) = 0;
  // Records whether the camera sees a hand (only while the gesture display is active) and
  // refreshes the gesture pill.
  virtual void setGestureHandDetected(bool detected) = 0;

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
