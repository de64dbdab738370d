#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "core/desktop/render_pause_reason.h"

namespace mistvale {

// The render decision for one screen.
struct RenderPolicy {
  friend bool operator==(const RenderPolicy&, const RenderPolicy&) = default;

  // Stop rendering and hide the overlay.
  bool shouldPause = false;
  // Frames per second to render at; also set while paused.
  int targetFPS = 60;
  // Why it is paused; absent while running.
  std::optional<RenderPauseReason> pauseReason;
};

}  // namespace mistvale

template <>
struct std::hash<mistvale::RenderPolicy> {
  std::size_t operator()(const mistvale::RenderPolicy& policy) const;
};
