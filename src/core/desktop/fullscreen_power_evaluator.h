#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/desktop/render_policy.h"
#include "core/desktop/screen_descriptor.h"
#include "core/desktop/system_power_state.h"
#include "core/desktop/tracked_window.h"

namespace mistvale {

// The normal and reduced frame rates of one screen.
struct RenderFrameRates {
  friend constexpr bool operator==(const RenderFrameRates&, const RenderFrameRates&) = default;

  int normal = 60;
  int reduced = 30;
};

// The render decision and the fullscreen test. Pure functions, callable from any thread.
struct FullscreenPowerEvaluator {
  FullscreenPowerEvaluator() = delete;

  // 60 and 30 frames per second, or 20 and 15 when the GL renderer is a software rasterizer,
  // which cannot keep up with more.
  [[nodiscard]] static RenderFrameRates frameRates(bool isSoftwareRasterizer);

  // Pauses for the user, for system or display sleep, or for a fullscreen application when
  // asked to; otherwise runs, at the reduced rate on battery or in power-saving mode when
  // throttling is on.
  [[nodiscard]] static RenderPolicy policy(bool isPaused, bool pauseInFullscreen,
                                           bool lowPowerThrottle, bool fullscreenActive,
                                           const SystemPowerState& power, int normalFPS,
                                           int reducedFPS);

  // True when a visible window of another application (not in `excludedOwners`, not
  // `extraExcludedOwner`) below the panels' layer covers `screen` from its bottom to within the
  // top panel's allowance of its top.
  [[nodiscard]] static bool isFullscreenAppActive(std::span<const TrackedWindow> windows,
                                                  const ScreenDescriptor& screen,
                                                  std::span<const std::int32_t> excludedOwners,
                                                  std::optional<std::int32_t> extraExcludedOwner);
  // The same with a single excluded process.
  [[nodiscard]] static bool isFullscreenAppActive(std::span<const TrackedWindow> windows,
                                                  const ScreenDescriptor& screen,
                                                  std::int32_t excludedOwner,
                                                  std::optional<std::int32_t> extraExcludedOwner);
};

}  // namespace mistvale
