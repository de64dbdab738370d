#pragma once

#include <memory>

#include "core/desktop/coordinate_converter.h"
#include "core/desktop/geometry.h"
#include "core/desktop/mouse_wind_tracker.h"
#include "core/desktop/screen_descriptor.h"
#include "core/overlay/heads_up_display.h"
#include "core/overlay/overlay_input_handlers.h"
#include "core/overlay/play_mode_interaction.h"
#include "core/overlay/render_state_pass.h"
#include "core/overlay/scene_command.h"
#include "core/settings/snow_settings.h"

namespace mistvale {

class SharedFrameInput;
class SnowSimulation;

// What one overlay reports to the controller that owns it. Every handler may be empty.
struct OverlayCallbacks {
  // What the screen's frame loop takes at the start of every frame that steps the scene: the
  // controller's, which outlives the overlay. None: no play-mode poll and no pointer.
  SharedFrameInput* frameInput = nullptr;
  OverlayInputHandlers input;
};

// One screen's overlay as the platform builds it: the screen's part of the window that covers
// it (a window its X screen's other monitors may share), the view drawn there, the frame loop
// with the screen's scene, the renderer and the heads-up views. The controller hands it each
// render-state pass's plan, each play-mode refresh's decision and each command for its scene
// whole; the overlay compares the plans and decisions with what its window and view are and
// changes only what differs, since a change can make the window system do work. Releasing it
// releases all of them and gives its part of a shared window back. Main thread only.
class ScreenOverlay {
public:
  virtual ~ScreenOverlay() = default;

  // The screen's simulation, which its frame loop owns, for what reads the scene back: the
  // scene's cue sinks, a frost wipe (which reports whether it wiped) and the tests. Everything
  // that changes the scene goes through apply().
  [[nodiscard]] virtual SnowSimulation& simulation() = 0;
  // The badge, the gesture pill and the blessing card painted over the scene; none for an
  // overlay that shows no heads-up displays.
  [[nodiscard]] virtual HeadsUpDisplay* headsUp() { return nullptr; }

  // Installs the controller's hooks; called once, right after the overlay is made.
  virtual void installCallbacks(OverlayCallbacks callbacks) = 0;

  // Follows one render-state pass: the view's frame rate and pause, whether the window part is
  // on the screen (a running screen's is, a paused one's is not) and whether it stays above a
  // fullscreen window; while it runs above one it is raised again, since the stacking of the
  // desktop's windows may have changed. The scene gets the plan's Dock ledge and window ledges.
  // A new overlay comes on the screen with its first plan.
  virtual void apply(const ScreenRenderPlan& plan) = 0;
  // Follows one play-mode refresh: the scene's play-mode state, and whether the window part
  // takes the mouse (and then hears it move with no button down), may take the keyboard and
  // holds the pointer. The badge is the controller's to show.
  virtual void apply(const PlayModeScreenInteraction& interaction) = 0;
  // Passes one command to the screen's scene (applySceneCommand).
  virtual void apply(const SceneCommand& command) = 0;
  // Whether the last plan paused the screen; a new overlay runs.
  [[nodiscard]] virtual bool isPaused() const = 0;
  // Brings the application forward and gives the window the keyboard, where the last play-mode
  // refresh allowed it.
  virtual void takeKeyFocus() = 0;

  // Follows a kept screen's new geometry: its part of the window (and the window) to the frame,
  // the view's drawable to the frame's size, the renderer's screen and converter, the scene's size
  // and string lights, and the heads-up views' layout.
  virtual void relayout(const ScreenDescriptor& screen, const CoordinateConverter& converter) = 0;

  // Pauses the view and takes its part of the window (the window, when it is the last to
  // show there) off the screen before the overlay is released.
  virtual void retire() = 0;
};

// Builds the overlay of one screen. Main thread only.
class ScreenOverlayFactory {
public:
  virtual ~ScreenOverlayFactory() = default;

  // The overlay of `screen` with a scene running `settings`, not yet shown; none when its
  // renderer cannot be built, which the factory has logged.
  [[nodiscard]] virtual std::unique_ptr<ScreenOverlay> makeOverlay(
      const ScreenDescriptor& screen, const CoordinateConverter& converter,
      const SnowSettings& settings) = 0;
};

}  // namespace mistvale
