#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/clock.h"
#include "core/base/executor.h"
#include "core/base/lifetime_token.h"
#include "core/desktop/coordinate_converter.h"
#include "core/desktop/dock_source.h"
#include "core/desktop/mouse_wind_tracker.h"
#include "core/desktop/pointer_location_source.h"
#include "core/desktop/screen_source.h"
#include "core/desktop/shared_frame_input.h"
#include "core/overlay/application_activity_source.h"
#include "core/overlay/blessing_card_state.h"
#include "core/overlay/compositing_source.h"
#include "core/overlay/graphics_device.h"
#include "core/overlay/heads_up_gesture_relay.h"
#include "core/overlay/heads_up_timer.h"
#include "core/overlay/keyboard_modifier_source.h"
#include "core/overlay/overlay_controlling.h"
#include "core/overlay/overlay_screens.h"
#include "core/overlay/play_mode_interaction.h"
#include "core/overlay/play_mode_state.h"
#include "core/overlay/rebuild_coalescer.h"
#include "core/overlay/render_state_pass.h"
#include "core/overlay/running_application_source.h"
#include "core/overlay/screen_overlay.h"
#include "core/overlay/shared_mouse_sample.h"
#include "core/scene/christmas_blessing.h"
#include "core/scene/play_mode_focus_policy.h"

namespace mistvale {

// The platform pieces the overlay controller drives. Every reference must outlive the
// controller.
struct OverlayPlatform {
  ScreenSource& screens;
  ScreenOverlayFactory& overlayFactory;
  Executor& mainExecutor;
  const Clock& clock;
  const PointerLocationSource& pointer;
  const KeyboardModifierSource& modifiers;
  const DockSource& dock;
  const RunningApplicationSource& applications;
  ApplicationActivitySource& activity;
  // Whether the overlays can be seen at all.
  CompositingSource& compositing;
  // The main loop's timers, on which the heads-up displays' delayed work runs.
  OneShotTimerFactory& timers;
  // Absent when no usable OpenGL context can be made: then no overlay is ever built.
  std::optional<GraphicsDevice> device;
};

// Puts the winter scene on the desktop: exactly one overlay per connected screen, keyed by
// display number, each with its own renderer and scene, fed with the settings, the power
// state, the windows, the Dock and the pointer. It follows screens as they appear, change and
// vanish (a burst of changes makes one rebuild), ends sticky play mode when the application
// resigns active, and relays every scene's sound cues. The application state creates the one
// controller and feeds it; everything runs on the main thread.
class OverlayWindowController final : public OverlayControlling {
public:
  // Reads the screens for the converter; makes no overlay yet.
  OverlayWindowController(OverlayPlatform platform, const SnowSettings& settings,
                          const SystemPowerState& powerState, ResolvedLanguage language);
  ~OverlayWindowController() override;
  OverlayWindowController(const OverlayWindowController&) = delete;
  OverlayWindowController& operator=(const OverlayWindowController&) = delete;

  void start() override;
  void shutdown() override;
  void apply(const SnowSettings& settings) override;
  void setResolvedLanguage(ResolvedLanguage language) override;
  void applyPowerState(const SystemPowerState& state) override;
  void applyWindows(const std::vector<TrackedWindow>& windows) override;
  void handleActiveSpaceChange() override;
  void endPlayModeForPopover() override;
  void clearSnowmen() override;
  void clearAllSnow() override;
  void buildSnowman() override;
  void summonSnowcat() override;
  void summonSanta() override;
  void setStickyPlayMode(bool on) override;
  void setGestureHUDActive(bool on) override;
  void handleGestureEvent(const GestureEvent& event) override;
  void setGestureHandDetected(bool detected) override;
  [[nodiscard]] double primaryScreenHeight() const override {
    return converter_.primaryScreenHeight;
  }

  // Shows a popped gift's blessing on the screen where it popped (posted there by the scene).
  void showBlessing(const ChristmasBlessing& blessing, std::uint32_t displayID);

  // --- State for the tests and the heads-up displays. ---

  [[nodiscard]] bool isPlayModeActive() const;
  [[nodiscard]] bool isStickyPlayMode() const { return playMode_.isStickyPlayMode; }
  [[nodiscard]] bool isOptionKeyHeld() const { return playMode_.isOptionKeyHeld; }
  [[nodiscard]] const GestureHUDFeedbackState& gestureHUDState() const {
    return gestureHUD_.state();
  }
  [[nodiscard]] const BlessingCardState& blessingCard() const { return blessingCard_; }
  [[nodiscard]] const OverlayScreens& overlays() const { return overlays_; }
  [[nodiscard]] const SnowSettings& settings() const { return settings_; }
  [[nodiscard]] ResolvedLanguage resolvedLanguage() const { return language_; }
  [[nodiscard]] const std::vector<TrackedWindow>& latestWindows() const { return latestWindows_; }
  // The display number of the play-mode focus screen, if any screen runs.
  [[nodiscard]] std::optional<std::uint32_t> focusDisplayID() const;

  // The log line of a computer without a usable OpenGL context.
  static constexpr const char* kNoDeviceMessage = "Mistvale: No OpenGL-capable GPU available.";

private:
  // What every screen's frame loop takes before its scene steps: the Alt key's poll and the
  // pointer sample that all screens share.
  class FrameInput final : public SharedFrameInput {
  public:
    explicit FrameInput(OverlayWindowController& controller);
    void pollPlayMode() override { controller_.pollOptionKey(); }
    [[nodiscard]] std::optional<MouseWindTracker::Sample> pointerSample() override {
      return mouseSample_.sample();
    }

  private:
    OverlayWindowController& controller_;
    MouseWindTracker mouseTracker_;
    SharedMouseSample mouseSample_;
  };

  [[nodiscard]] std::vector<ScreenDescriptor> currentScreens() const;
  void rebuildOverlays();
  // Plans the render state of every screen, hands each overlay its plan and follows the
  // outcome: play mode, the gesture pill and the summary for the popover.
  void applyRenderState();
  void wireOverlay(ScreenOverlay& overlay, std::uint32_t displayID);
  void handleResignActive();
  [[nodiscard]] ScreenOverlay* overlayFor(std::uint32_t displayID) const;
  // The screen the toy commands act on: the play-mode focus screen's overlay, else the
  // primary screen's, else any; none without overlays.
  [[nodiscard]] ScreenOverlay* targetOverlay() const;
  // Hands `command` to every screen's scene, or to the target screen's.
  void applyToEveryScreen(const SceneCommand& command);
  void applyToTarget(const SceneCommand& command);
  [[nodiscard]] std::vector<PlayModeScreenCandidate> playModeScreenCandidates() const;

  // Brings every screen in line with the play-mode state: the scenes' play-mode flags, which
  // windows take the mouse and the keyboard. `activate` gives the focus screen the keyboard
  // in sticky play mode; `forceOff` ends play mode in the scenes at once.
  void refreshInteraction(InteractionRequest request = {});
  // At the start of every drawn frame: reads the Alt key at most every 50 ms.
  void pollOptionKey();
  // Esc on a focused overlay: ends both kinds of play mode.
  void handleEscape();
  // Brings the gesture pill in line with the gesture state.
  void refreshGestureHUD();

  // Mouse forwarding of one screen's overlay to its scene; events outside play mode are
  // dropped.
  void forwardPlayModePointer(std::uint32_t displayID, const SceneCommand& command);

  // Shows the blessing card on the screen the card state names and hides every other one.
  void syncBlessingCards();
  // Stops the heads-up work and forgets the pill's state and the card (the shutdown).
  void resetHeadsUp();

  OverlayPlatform platform_;
  std::optional<GraphicsDevice> device_;
  RenderStatePass renderState_;
  FrameInput frameInput_{*this};
  OverlayScreens overlays_;
  RebuildCoalescer rebuildCoalescer_;

  SnowSettings settings_;
  SystemPowerState powerState_;
  ResolvedLanguage language_;
  std::vector<TrackedWindow> latestWindows_;
  CoordinateConverter converter_;

  bool isStarted_ = false;
  bool isShutDown_ = false;
  PlayModeState playMode_;
  // The heads-up displays' delayed work runs on the main loop's timers, drawn frames or not.
  std::unique_ptr<OneShotTimer> gestureHUDExpiryTimer_ = platform_.timers.makeTimer();
  std::unique_ptr<OneShotTimer> blessingTimer_ = platform_.timers.makeTimer();
  GestureHUDRelay gestureHUD_{platform_.clock, *gestureHUDExpiryTimer_};
  BlessingCardState blessingCard_{platform_.clock, *blessingTimer_};

  // Work posted to the main thread watches it and does nothing once the controller is gone.
  LifetimeToken lifetime_;
};

}  // namespace mistvale
