/*
 * Decides how a screen should render and whether an application fills it. The frame rates and the
 * fullscreen answer are plain inputs to the policy, so a caller works them out first and passes
 * them in. The policy tests its conditions from strongest to weakest and the first match wins:
 * sleep or a user pause, then a fullscreen application, then power throttling. The fullscreen test
 * returns at the first window that passes every filter.
 */
#include "core/desktop/fullscreen_power_evaluator.h"

#include <algorithm>

namespace mistvale {

RenderFrameRates FullscreenPowerEvaluator::frameRates(bool isSoftwareRasterizer) {
  return isSoftwareRasterizer ? RenderFrameRates{20, 15} : RenderFrameRates{60, 30};
}

RenderPolicy FullscreenPowerEvaluator::policy(bool isPaused, bool pauseInFullscreen,
                                              bool lowPowerThrottle, bool fullscreenActive,
                                              const SystemPowerState& power, int normalFPS,
                                              int reducedFPS) {
  // Sleep outranks the user's pause in the reported reason, and system sleep outranks display
  // sleep. A user pause on an awake system keeps the normal rate in the policy, while every other
  // pause carries the reduced one.
  if (isPaused || power.isSystemAsleep || power.isDisplayAsleep) {
    const bool asleep = power.isSystemAsleep || power.isDisplayAsleep;
    RenderPauseReason reason = RenderPauseReason::userPaused;
    if (power.isSystemAsleep) {
      reason = RenderPauseReason::systemSleep;
    } else if (power.isDisplayAsleep) {
      reason = RenderPauseReason::displaySleep;
    }
    return RenderPolicy{true, asleep ? reducedFPS : normalFPS, reason};
  }
  if (pauseInFullscreen && fullscreenActive) {
    return RenderPolicy{true, reducedFPS, RenderPauseReason::fullscreenApp};
  }
  if (lowPowerThrottle && (power.isLowPowerMode || power.isOnBattery)) {
    return RenderPolicy{false, reducedFPS, std::nullopt};
  }
  return RenderPolicy{false, normalFPS, std::nullopt};
}

bool FullscreenPowerEvaluator::isFullscreenAppActive(
    std::span<const TrackedWindow> windows, const ScreenDescriptor& screen,
    std::span<const std::int32_t> excludedOwners, std::optional<std::int32_t> extraExcludedOwner) {
  const Rect& frame = screen.frame;
  const Rect& visible = screen.visibleFrame;
  const double width = frame.width;
  const double height = frame.height;
  // Written as negated comparisons so that a NaN size is rejected along with zero and negative
  // ones.
  if (!(width > 0) || !(height > 0) || windows.empty()) return false;

  // A top panel may stay visible over a fullscreen window; allow at least 44 points for it.
  const double topAllowance = std::max(44.0, std::max(0.0, frame.maxY() - visible.maxY())) + 4;
  // On a 1920 × 1080 screen with a 30-point top panel the allowance is 48, so a window needs
  // max(1046, 1032) = 1046 points.
  const double minHeight = std::max(visible.height - 4, height - topAllowance);
  const double minTop = std::min(visible.maxY(), frame.maxY()) - 4;

  for (const TrackedWindow& window : windows) {
    if (!window.isOnscreen || !(window.alpha > 0.01)) continue;
    if (std::find(excludedOwners.begin(), excludedOwners.end(), window.ownerPID) !=
        excludedOwners.end()) {
      continue;
    }
    if (extraExcludedOwner && window.ownerPID == *extraExcludedOwner) continue;
    // Windows on the Dock's layer and above (panels, pop-ups, notifications) never cover a
    // screen as an application does.
    if (window.layer < 0 || window.layer >= TrackedWindow::kDockLayer) continue;
    const Rect& r = window.frame;
    if (r.width < 0.94 * width || r.height < minHeight) continue;
    if (r.minX() > frame.minX() + 8 || r.maxX() < frame.maxX() - 8) continue;
    if (r.maxY() < minTop || frame.maxY() - r.maxY() > topAllowance) continue;
    // With y growing upwards, minY is the window's bottom edge, so a gap of more than 4 points
    // there disqualifies it.
    if (r.minY() > frame.minY() + 4) continue;
    return true;
  }
  return false;
}

bool FullscreenPowerEvaluator::isFullscreenAppActive(
    std::span<const TrackedWindow> windows, const ScreenDescriptor& screen,
    std::int32_t excludedOwner, std::optional<std::int32_t> extraExcludedOwner) {
  const std::int32_t excluded[] = {excludedOwner};
  return isFullscreenAppActive(windows, screen, excluded, extraExcludedOwner);
}

}  // namespace mistvale
