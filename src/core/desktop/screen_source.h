#pragma once

#include <functional>
#include <vector>

#include "core/desktop/screen_descriptor.h"

namespace mistvale {

// The connected screens, as the platform's display service reports them. Implementations are
// used on the main thread only.
class ScreenSource {
public:
  virtual ~ScreenSource() = default;

  // Every connected screen in the platform's order, in the desktop's global space (relative
  // to the primary monitor's origin, y up). Empty when there are none.
  [[nodiscard]] virtual std::vector<PlatformScreen> screens() const = 0;

  // Installs the handler called on the main thread whenever screens are added, removed or
  // change their geometry or scale; an empty function removes it.
  virtual void setScreensChangedHandler(std::function<void()> handler) = 0;
};

}  // namespace mistvale
