#pragma once

#include <optional>
#include <string>

#include "platform/desktop/x11_session.h"

namespace mistvale {

// Whether the X server has blanked the displays: its screen saver is active (MIT-SCREEN-SAVER)
// or DPMS has put the monitors into standby, suspend or off. Main thread only; keeps its own
// connection, opened on first use and again after it broke.
class X11DisplayBlankProbe {
public:
  explicit X11DisplayBlankProbe(std::string displayName = {});

  // None when the server cannot be reached or has neither extension.
  [[nodiscard]] std::optional<bool> isBlanked();

private:
  std::string displayName_;
  std::optional<X11Session> session_;
};

}  // namespace mistvale
