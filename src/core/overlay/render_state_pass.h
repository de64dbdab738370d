#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "core/base/clock.h"
#include "core/desktop/dock_ledge.h"
#include "core/desktop/render_pause_reason.h"
#include "core/desktop/screen_descriptor.h"
#include "core/desktop/system_power_state.h"
#include "core/desktop/tracked_window.h"
#include "core/overlay/dock_metadata_cache.h"
#include "core/overlay/screen_ledges.h"
#include "core/settings/snow_settings.h"

namespace mistvale {

class SnowSimulation;

// The desktop state one pass turns into what every screen does.
struct RenderStateInputs {
  const SnowSettings& settings;
  const SystemPowerState& power;
  // The window tracker's latest snapshot, front to back.
  std::span<const TrackedWindow> windows;
  // Whether the GL renderer draws on the CPU; false without a renderer at all.
  bool isSoftwareRasterizer = false;
  bool isStickyPlayMode = false;
  bool isOptionKeyHeld = false;
  bool isGestureHUDEnabled = false;
};

// The processes a pass tells apart, as the Dock metadata cache last read them.
struct RenderStateProcesses {
  std::int32_t ownPID = 0;
  // This process and every running process of a sibling build.
  std::span<const std::int32_t> selfAndSiblingPIDs;
  std::optional<std::int32_t> dockPID;
};

// What a pass does to a screen's window and other ledges.
enum class LedgeUpdate {
  // A paused screen with accumulation on keeps its piled snow and ledges as they were.
  keep,
  // Accumulation is off: every window and Dock ledge goes.
  clear,
  // The screen runs with accumulation on: the ledges are the plan's.
  replace,
};

// What one screen's window, view and scene become after a pass.
struct ScreenRenderPlan {
  std::uint32_t displayID = 0;
  int framesPerSecond = 60;
  // A paused screen asks for no frames and is off the screen; a running one is on it.
  bool isPaused = false;
  // Whether the window stays above a fullscreen window on its screen, and is raised again.
  bool staysAboveFullscreen = false;
  // Given on every pass, paused or not.
  std::optional<DockLedge> dockLedge;
  LedgeUpdate ledgeUpdate = LedgeUpdate::keep;
  // Filled for LedgeUpdate::replace.
  ScreenLedges ledges;
};

// What the overlay controller has to do about play mode after a pass.
enum class InteractionRefresh {
  // Nothing changed that play mode depends on.
  none,
  // Choose the focus screen again among the running screens.
  refresh,
  // No screen runs any more: both kinds of play mode end and the overlays become
  // click-through again.
  endPlayMode,
};

// The result of one pass for the desktop as a whole.
struct RenderStateOutcome {
  friend bool operator==(const RenderStateOutcome&, const RenderStateOutcome&) = default;

  // Why the scene shows nowhere; absent while any screen runs.
  std::optional<RenderPauseReason> pauseReason;
  // The lowest frame rate among the running screens; the normal rate when none runs.
  int framesPerSecond = 60;
  InteractionRefresh interaction = InteractionRefresh::none;
  // Whether the gesture pill should follow the play-mode refresh to its screen.
  bool refreshGestureHUD = false;
};

// Everything one pass decides: each screen's plan in the order the screens were given, the
// screens it pauses, and the outcome for the desktop.
struct RenderStatePlan {
  std::vector<ScreenRenderPlan> screens;
  std::set<std::uint32_t> pausedDisplays;
  RenderStateOutcome outcome;
};

// Turns the settings, the power state, the window snapshot and the Dock into each screen's
// frame rate, pause and visibility, its Dock ledge and, while the screen runs with snow
// accumulation on, its window ledges. A change of the paused screens from
// `lastPausedDisplays` refreshes play mode. Reads nothing but its arguments.
[[nodiscard]] RenderStatePlan planRenderState(const RenderStateInputs& inputs,
                                              std::span<const ScreenDescriptor> screens,
                                              const RenderStateProcesses& processes,
                                              const std::set<std::uint32_t>& lastPausedDisplays);

// Hands a screen's scene its Dock ledge and window ledges from its plan: the scene's part of
// what a screen overlay does with the plan it is given.
void applyRenderPlan(const ScreenRenderPlan& plan, SnowSimulation& simulation);

// The render-state pass's memory between passes: the Dock metadata it reads at most every few
// seconds and the screens it paused last. Owned by the overlay controller; main thread only.
class RenderStatePass {
public:
  // The sources and the clock must outlive the pass.
  RenderStatePass(const DockSource& dock, const RunningApplicationSource& applications,
                  const Clock& clock);

  // Refreshes the Dock metadata when due and plans one pass over `screens`, remembering the
  // screens it pauses for the next pass.
  [[nodiscard]] RenderStatePlan plan(const RenderStateInputs& inputs,
                                     std::span<const ScreenDescriptor> screens);

  // Makes the next pass read the Dock and the sibling processes again.
  void invalidateDockMetadata() { dockMetadata_.invalidate(); }

  [[nodiscard]] const DockMetadataCache& dockMetadata() const { return dockMetadata_; }
  // The display numbers of the screens paused after the last pass.
  [[nodiscard]] const std::set<std::uint32_t>& lastPausedDisplaySet() const {
    return lastPausedDisplaySet_;
  }

private:
  const RunningApplicationSource& applications_;
  const Clock& clock_;
  DockMetadataCache dockMetadata_;
  std::set<std::uint32_t> lastPausedDisplaySet_;
};

}  // namespace mistvale
