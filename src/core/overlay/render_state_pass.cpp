#include "core/overlay/render_state_pass.h"

#include <algorithm>

#include "core/desktop/dock_ledge.h"
#include "core/desktop/fullscreen_power_evaluator.h"
#include "core/overlay/screen_ledges.h"

namespace mistvale {

RenderStatePass::RenderStatePass(const DockSource& dock,
                                 const RunningApplicationSource& applications, const Clock& clock)
    : applications_(applications), clock_(clock), dockMetadata_(dock, applications) {}

RenderStateOutcome RenderStatePass::applyRenderState(const RenderStateInputs& inputs,
                                                     std::span<const RenderStateScreen> screens) {
  dockMetadata_.refresh(clock_.now());
  const std::int32_t ownPID = applications_.ownProcessID();
  const RenderFrameRates rates = FullscreenPowerEvaluator::frameRates(inputs.isSoftwareRasterizer);
  const SnowSettings& settings = inputs.settings;
  const std::uint32_t behavior = window_collection::overlayBehavior(settings.pauseInFullscreen);
  const std::optional<DockPreferencesSnapshot> dockPreferences = dockMetadata_.dockPreferences();

  std::set<std::uint32_t> pausedSet;
  bool anyRunning = false;
  std::optional<RenderPauseReason> firstReason;
  int minFPS = rates.normal;

  for (const RenderStateScreen& overlay : screens) {
    OverlaySurface& surface = overlay.surface;
    if (surface.collectionBehavior() != behavior) surface.setCollectionBehavior(behavior);

    const bool fullscreen = FullscreenPowerEvaluator::isFullscreenAppActive(
        inputs.windows, overlay.screen, dockMetadata_.selfAndSiblingPIDs(),
        dockMetadata_.dockPID());
    const RenderPolicy policy = FullscreenPowerEvaluator::policy(
        settings.isPaused, settings.pauseInFullscreen, settings.lowPowerThrottle, fullscreen,
        inputs.power, rates.normal, rates.reduced);

    if (surface.preferredFramesPerSecond() != policy.targetFPS) {
      surface.setPreferredFramesPerSecond(policy.targetFPS);
    }
    if (surface.isPaused() != policy.shouldPause) surface.setPaused(policy.shouldPause);

    // With the full-screen auxiliary behaviour the scene goes on over a fullscreen window, and
    // so must the window; every pass after a change of the windows raises it again.
    const bool aboveFullscreen = fullscreen && !policy.shouldPause &&
                                 (behavior & window_collection::kFullScreenAuxiliary) != 0;
    if (surface.staysAboveFullscreen() != aboveFullscreen) {
      surface.setStaysAboveFullscreen(aboveFullscreen);
    }

    if (policy.shouldPause) {
      pausedSet.insert(overlay.screen.displayID);
      if (surface.isVisible()) surface.hide();
      if (!firstReason) firstReason = policy.pauseReason;
    } else {
      if (!surface.isVisible()) surface.showWithoutActivating();
      if (aboveFullscreen) surface.raiseAboveFullscreen();
      minFPS = std::min(minFPS, policy.targetFPS);
      anyRunning = true;
    }

    // A paused screen still learns where the Dock is, so its tree stands right when it wakes.
    // The desktop's own panel or dock at the bottom or a side edge is the Dock; only where
    // there is none does the Dock's own window or its estimate from the preferences count.
    std::optional<DockLedge> dock = DockLedge::detectEdgeWindow(overlay.screen, inputs.windows);
    if (!dock) {
      dock = DockLedge::detect(overlay.screen, inputs.windows, dockMetadata_.dockPID(),
                               dockPreferences);
    }
    overlay.scene.updateDockLedge(dock);

    if (!settings.accumulationEnabled) {
      overlay.scene.updateLedges({}, {}, {});
    } else if (!policy.shouldPause) {
      const ScreenLedges ledges = ScreenLedges::build(inputs.windows, overlay.screen, ownPID, dock,
                                                      settings.iciclesEnabled);
      overlay.scene.updateLedges(ledges.tops, ledges.bottoms, ledges.windowRects);
    }
    // A paused screen with accumulation on keeps its piled snow and ledges as they were.
  }

  RenderStateOutcome outcome;
  const bool playModeActive =
      inputs.isStickyPlayMode || (settings.holdOptionForPlayMode && inputs.isOptionKeyHeld);
  if (!anyRunning && playModeActive) {
    outcome.interaction = InteractionRefresh::endPlayMode;
  } else if (pausedSet != lastPausedDisplaySet_ || playModeActive) {
    outcome.interaction = InteractionRefresh::refresh;
    outcome.refreshGestureHUD = inputs.isGestureHUDEnabled;
  }
  lastPausedDisplaySet_ = std::move(pausedSet);

  // With no screen running every paused screen carries the same reason: a global one applies
  // to all, and otherwise each was paused for a fullscreen window.
  outcome.pauseReason = anyRunning ? std::nullopt : firstReason;
  outcome.framesPerSecond = minFPS;
  if (onPolicySummaryChanged) onPolicySummaryChanged(outcome.pauseReason, outcome.framesPerSecond);
  return outcome;
}

}  // namespace mistvale
