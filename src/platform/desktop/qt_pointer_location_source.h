#pragma once

#include "core/desktop/pointer_location_source.h"

namespace mistvale {

// The pointer as Qt reports it, in the desktop's global space. Needs a QGuiApplication; main
// thread only.
class QtPointerLocationSource final : public PointerLocationSource {
public:
  [[nodiscard]] Point pointerLocation() const override;
};

}  // namespace mistvale
