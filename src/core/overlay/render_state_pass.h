#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>

#include "core/base/clock.h"
#include "core/desktop/render_pause_reason.h"
#include "core/desktop/screen_descriptor.h"
#include "core/desktop/system_power_state.h"
#include "core/desktop/tracked_window.h"
#include "core/overlay/dock_metadata_cache.h"
#include "core/overlay/overlay_controlling.h"
#include "core/overlay/overlay_scene.h"
#include "core/overlay/overlay_surface.h"
#include "core/settings/snow_settings.h"

namespace mistvale {

// One screen's overlay as the pass sees it: its display, its window and view, its scene.
struct RenderStateScreen {
  const ScreenDescriptor& screen;
  OverlaySurface& surface;
  OverlayScene& scene;
};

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

// The result of one pass.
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

// Turns the settings, the power state, the window snapshot and the Dock into each screen's
// frame rate, pause and visibility, and hands each screen's scene its Dock ledge and, while the
// screen runs with snow accumulation on, its window ledges. It remembers which screens were
// paused so that a change of that set refreshes play mode. Owned by the overlay controller;
// main thread only.
class RenderStatePass {
public:
  // The sources and the clock must outlive the pass.
  RenderStatePass(const DockSource& dock, const RunningApplicationSource& applications,
                  const Clock& clock);

  // One pass over `screens`. Window and view properties are set only where they differ.
  // Calls onPolicySummaryChanged with the summary at the end of every pass.
  RenderStateOutcome applyRenderState(const RenderStateInputs& inputs,
                                      std::span<const RenderStateScreen> screens);

  // Makes the next pass read the Dock and the sibling processes again.
  void invalidateDockMetadata() { dockMetadata_.invalidate(); }

  [[nodiscard]] const DockMetadataCache& dockMetadata() const { return dockMetadata_; }
  // The display numbers of the screens paused after the last pass.
  [[nodiscard]] const std::set<std::uint32_t>& lastPausedDisplaySet() const {
    return lastPausedDisplaySet_;
  }

  // The pause reason (absent while a screen runs) and the lowest active frame rate.
  OverlayControlling::PolicySummaryCallback onPolicySummaryChanged;

private:
  const RunningApplicationSource& applications_;
  const Clock& clock_;
  DockMetadataCache dockMetadata_;
  std::set<std::uint32_t> lastPausedDisplaySet_;
};

}  // namespace mistvale
