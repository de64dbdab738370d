#pragma once

#include "core/desktop/geometry.h"

namespace mistvale {

// Where the pointer is. Used on the main thread only.
class PointerLocationSource {
public:
  virtual ~PointerLocationSource() = default;

  // The pointer's current position in the desktop's global space (points, origin at the
  // bottom-left of the primary screen, y up).
  [[nodiscard]] virtual Point pointerLocation() const = 0;
};

}  // namespace mistvale
