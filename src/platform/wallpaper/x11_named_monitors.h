#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/desktop/x11_session.h"
#include "platform/desktop/x11_window_properties.h"

namespace mistvale {

// One RandR monitor with its name (for real outputs, the output's name, which the desktops
// use in their own settings) and the display number derived from it.
struct X11NamedMonitor {
  std::string name;
  std::uint32_t displayID = 0;
  PixelRect rect;
};

// The RandR monitors of the session's screen; the whole root, named "root", when RandR lists
// none.
[[nodiscard]] std::vector<X11NamedMonitor> readX11NamedMonitors(const X11Session& session);

// The X display a display name connects to, as "<host>:<number>" (":1" for "unix:1.0"), which
// tells one session's monitors from another's: their display numbers repeat. `displayName`
// empty means $DISPLAY; a name that does not parse is kept as it is.
[[nodiscard]] std::string x11DisplayScope(const std::string& displayName);

}  // namespace mistvale
