#pragma once

#include <optional>

#include "core/desktop/mouse_wind_tracker.h"

namespace mistvale {

// The input every screen's frame takes before its scene steps, shared by all screens: the
// overlay controller's. Main thread only.
class SharedFrameInput {
public:
  virtual ~SharedFrameInput() = default;
  // Looks at the held play-mode key, which may switch play mode for every screen.
  virtual void pollPlayMode() = 0;
  // The pointer in the desktop's global space with its velocity; none when it is not known.
  [[nodiscard]] virtual std::optional<MouseWindTracker::Sample> pointerSample() = 0;
};

}  // namespace mistvale
