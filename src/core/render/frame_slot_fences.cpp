#include "core/render/frame_slot_fences.h"

#include "core/base/assert.h"

namespace mistvale {

bool GlFrameSlotFences::isInFlight(int slot) {
  MV_ASSERT(slot >= 0 && slot < kSlotCount, "GlFrameSlotFences::isInFlight(): slot out of range");
  return !fences_[static_cast<std::size_t>(slot)].isSignalled();
}

void GlFrameSlotFences::frameSubmitted(int slot) {
  MV_ASSERT(slot >= 0 && slot < kSlotCount,
            "GlFrameSlotFences::frameSubmitted(): slot out of range");
  fences_[static_cast<std::size_t>(slot)].place();
  // A fence that never reaches the GPU is never signalled.
  glFlush();
}

}  // namespace mistvale
