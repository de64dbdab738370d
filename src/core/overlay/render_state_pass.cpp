#include "core/overlay/render_state_pass.h"

#include <algorithm>

#include "core/desktop/fullscreen_power_evaluator.h"
#include "core/scene/snow_simulation.h"

namespace mistvale {

RenderStatePlan planRenderState(const RenderStateInputs& inputs,
                                std::span<const ScreenDescriptor> screens,
                                const RenderStateProcesses& processes,
                                const std::set<std::uint32_t>& lastPausedDisplays) {
  const RenderFrameRates rates = FullscreenPowerEvaluator::frameRates(inputs.isSoftwareRasterizer);
  const SnowSettings& settings = inputs.settings;

  RenderStatePlan plan;
  plan.screens.reserve(screens.size());
  bool anyRunning = false;
  std::optional<RenderPauseReason> firstReason;
  int minFPS = rates.normal;

  for (const ScreenDescriptor& screen : screens) {
    ScreenRenderPlan& screenPlan = plan.screens.emplace_back();
    screenPlan.displayID = screen.displayID;

    const bool fullscreen = FullscreenPowerEvaluator::isFullscreenAppActive(
        inputs.windows, screen, processes.selfAndSiblingPIDs, processes.dockPID);
    const RenderPolicy policy = FullscreenPowerEvaluator::policy(
        settings.isPaused, settings.pauseInFullscreen, settings.lowPowerThrottle, fullscreen,
        inputs.power, rates.normal, rates.reduced);
    screenPlan.framesPerSecond = policy.targetFPS;
    screenPlan.isPaused = policy.shouldPause;

    // Unless the scene pauses for a fullscreen window it goes on over one, and so must the
    // window; every pass after a change of the windows raises it again.
    screenPlan.staysAboveFullscreen =
        fullscreen && !policy.shouldPause && !settings.pauseInFullscreen;

    if (policy.shouldPause) {
      plan.pausedDisplays.insert(screen.displayID);
      if (!firstReason) firstReason = policy.pauseReason;
    } else {
      minFPS = std::min(minFPS, policy.targetFPS);
      anyRunning = true;
    }

    // A paused screen still learns where the Dock is, so its tree stands right when it wakes.
    // The desktop's own panel or dock at the bottom or a side edge is the Dock; only where
    // there is none does the Dock's own window along the visible frame's short edge count, and
    // then a panel strip the window manager draws itself. A screen with none has no ledge.
    screenPlan.dockLedge = DockLedge::detectEdgeWindow(screen, inputs.windows);
    if (!screenPlan.dockLedge) {
      screenPlan.dockLedge = DockLedge::detect(screen, inputs.windows, processes.dockPID);
    }
    if (!screenPlan.dockLedge) {
      screenPlan.dockLedge = DockLedge::detectCompositorPanel(screen, inputs.windows);
    }

    if (!settings.accumulationEnabled) {
      screenPlan.ledgeUpdate = LedgeUpdate::clear;
    } else if (!policy.shouldPause) {
      screenPlan.ledgeUpdate = LedgeUpdate::replace;
      screenPlan.ledges = ScreenLedges::build(inputs.windows, screen, processes.ownPID,
                                              screenPlan.dockLedge, settings.iciclesEnabled);
    }
  }

  RenderStateOutcome& outcome = plan.outcome;
  const bool playModeActive =
      inputs.isStickyPlayMode || (settings.holdOptionForPlayMode && inputs.isOptionKeyHeld);
  if (!anyRunning && playModeActive) {
    outcome.interaction = InteractionRefresh::endPlayMode;
  } else if (plan.pausedDisplays != lastPausedDisplays || playModeActive) {
    outcome.interaction = InteractionRefresh::refresh;
    outcome.refreshGestureHUD = inputs.isGestureHUDEnabled;
  }

  // With no screen running every paused screen carries the same reason: a global one applies
  // to all, and otherwise each was paused for a fullscreen window.
  outcome.pauseReason = anyRunning ? std::nullopt : firstReason;
  outcome.framesPerSecond = minFPS;
  return plan;
}

void applyRenderPlan(const ScreenRenderPlan& plan, SnowSimulation& simulation) {
  simulation.commands().updateDockLedge(plan.dockLedge);
  switch (plan.ledgeUpdate) {
    case LedgeUpdate::keep: break;
    case LedgeUpdate::clear: simulation.commands().updateLedges({}, {}, {}); break;
    case LedgeUpdate::replace:
      simulation.commands().updateLedges(plan.ledges.tops, plan.ledges.bottoms,
                                         plan.ledges.windowRects);
      break;
  }
}

RenderStatePass::RenderStatePass(const DockSource& dock,
                                 const RunningApplicationSource& applications, const Clock& clock)
    : applications_(applications), clock_(clock), dockMetadata_(dock, applications) {}

RenderStatePlan RenderStatePass::plan(const RenderStateInputs& inputs,
                                      std::span<const ScreenDescriptor> screens) {
  dockMetadata_.refresh(clock_.now());
  const RenderStateProcesses processes{applications_.ownProcessID(),
                                       dockMetadata_.selfAndSiblingPIDs(), dockMetadata_.dockPID()};
  RenderStatePlan plan = planRenderState(inputs, screens, processes, lastPausedDisplaySet_);
  lastPausedDisplaySet_ = plan.pausedDisplays;
  return plan;
}

}  // namespace mistvale
