#pragma once

#include <array>

#include "core/render/gl_objects.h"

namespace mistvale {

// Tracks which of the renderer's three buffer slots the GPU may still be reading. The
// renderer writes a slot only when it is no longer in flight and skips the frame otherwise,
// so the main thread never waits for the GPU.
class FrameSlotFences {
public:
  static constexpr int kSlotCount = 3;

  virtual ~FrameSlotFences() = default;
  // True while the GPU has not finished the last frame submitted from `slot`. Never waits.
  [[nodiscard]] virtual bool isInFlight(int slot) = 0;
  // The frame written into `slot` has been submitted.
  virtual void frameSubmitted(int slot) = 0;
};

// One GL fence per slot, placed after the frame's commands and polled without waiting.
class GlFrameSlotFences final : public FrameSlotFences {
public:
  [[nodiscard]] bool isInFlight(int slot) override;
  void frameSubmitted(int slot) override;

private:
  std::array<GlFence, kSlotCount> fences_;
};

}  // namespace mistvale
