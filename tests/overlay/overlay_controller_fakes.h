#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/base/clock.h"
#include "core/desktop/screen_source.h"
#include "core/overlay/overlay_window_controller.h"
#include "core/overlay/screen_overlay.h"
#include "core/scene/snow_simulation.h"
#include "heads_up_fakes.h"
#include "manual_one_shot_timer.h"
#include "overlay_fakes.h"
#include "support/runtime/manual_executor.h"

namespace mistvale::testing {

// A fake overlay's window and view, as the plans it was given left them.
struct FakeOverlayView {
  // As the overlay is made: 60 frames per second, running, off screen, click-through, no
  // tracking, never key.
  int framesPerSecond = 60;
  bool paused = false;
  bool visible = false;
  bool aboveFullscreen = false;
  // How often it was raised above a fullscreen window.
  int raises = 0;
  bool ignoresMouse = true;
  bool tracking = false;
  bool keyFocusAllowed = false;
  bool pointerHeld = false;
  int keyFocusTaken = 0;
};

// An overlay with a real scene and a fake window, view and, when asked for, heads-up panels:
// it follows the plans it is given as the Qt overlay does, hands its scene the ledges, the
// play-mode state and the commands, and records its geometry updates and whether it was
// retired. It starts off screen, as a new overlay does until its first plan.
class FakeScreenOverlay final : public ScreenOverlay {
public:
  FakeScreenOverlay(const ScreenDescriptor& screen, const SnowSettings& settings, bool withHeadsUp)
      : withHeadsUp_(withHeadsUp),
        simulation_(settings, screen.displayID, screen, screen.frame.width, screen.frame.height) {}

  SnowSimulation& simulation() override { return simulation_; }
  HeadsUpDisplay* headsUp() override { return withHeadsUp_ ? &headsUp_ : nullptr; }
  void installCallbacks(OverlayCallbacks installed) override { callbacks = std::move(installed); }
  void apply(const ScreenRenderPlan& plan) override {
    plans.push_back(plan);
    view.framesPerSecond = plan.framesPerSecond;
    view.paused = plan.isPaused;
    view.visible = !plan.isPaused;
    view.aboveFullscreen = plan.staysAboveFullscreen;
    if (!plan.isPaused && plan.staysAboveFullscreen) ++view.raises;
    applyRenderPlan(plan, simulation_);
  }
  void apply(const PlayModeScreenInteraction& interaction) override {
    simulation_.commands().setPlayModeState({.sticky = interaction.sticky,
                                             .optionHeld = interaction.held,
                                             .forceOff = interaction.forceOff});
    view.ignoresMouse = !interaction.takesMouse;
    view.tracking = interaction.takesMouse;
    view.keyFocusAllowed = interaction.allowsKeyFocus;
    view.pointerHeld = interaction.holdsPointer;
  }
  void apply(const SceneCommand& command) override { applySceneCommand(command, simulation_); }
  [[nodiscard]] bool isPaused() const override { return view.paused; }
  void takeKeyFocus() override { ++view.keyFocusTaken; }
  void relayout(const ScreenDescriptor& screen, const CoordinateConverter&) override {
    relayouts.push_back(screen);
  }
  void retire() override {
    view.paused = true;
    view.visible = false;
    retired = true;
  }

  FakeOverlayView view;
  FakeHeadsUpDisplay headsUp_;
  OverlayCallbacks callbacks;
  // Every render plan given, in order.
  std::vector<ScreenRenderPlan> plans;
  std::vector<ScreenDescriptor> relayouts;
  bool retired = false;

private:
  bool withHeadsUp_;
  SnowSimulation simulation_;
};

// Makes fake overlays and remembers the last one made for each display number.
class FakeOverlayFactory final : public ScreenOverlayFactory {
public:
  explicit FakeOverlayFactory(bool withHeadsUp = false) : withHeadsUp_(withHeadsUp) {}

  std::unique_ptr<ScreenOverlay> makeOverlay(const ScreenDescriptor& screen,
                                             const CoordinateConverter&,
                                             const SnowSettings& settings) override {
    ++made;
    auto overlay = std::make_unique<FakeScreenOverlay>(screen, settings, withHeadsUp_);
    last[screen.displayID] = overlay.get();
    return overlay;
  }

  int made = 0;
  std::map<std::uint32_t, FakeScreenOverlay*> last;

private:
  bool withHeadsUp_;
};

// A screen `width` × `height` at `x` on the desktop's top row, with a 24-point bar at its top.
inline PlatformScreen platformScreen(std::uint32_t number, double x, double width, double height) {
  PlatformScreen screen;
  screen.displayNumber = number;
  screen.frame = Rect{x, 0, width, height};
  screen.visibleFrame = Rect{x, 0, width, height - 24};
  return screen;
}

// The desktop an overlay controller runs on in a test: two screens side by side (1440×900 and
// 1280×1024), the pointer at (100, 100) on the first, and a fake for every platform source.
struct ControllerDesk {
  explicit ControllerDesk(bool withHeadsUp = false) : factory(withHeadsUp) {
    screens.current = {platformScreen(1, 0, 1440, 900), platformScreen(2, 1440, 1280, 1024)};
    pointer.location = Point{100, 100};
  }

  OverlayPlatform platform(std::optional<GraphicsDevice> device) {
    return OverlayPlatform{screens,  factory,     executor, clock,
                           pointer,  modifiers,   dock,     applications,
                           activity, compositing, timers,   std::move(device)};
  }
  FakeScreenOverlay& overlay(std::uint32_t id) { return *factory.last.at(id); }

  FakeScreenSource screens;
  FakeOverlayFactory factory;
  ManualExecutor executor;
  ManualClock clock{100};
  FakePointer pointer;
  FakeModifiers modifiers;
  FakeDockSource dock;
  FakeRunningApplications applications;
  FakeActivity activity;
  FakeCompositing compositing;
  ManualTimerFactory timers{clock};
};

}  // namespace mistvale::testing
