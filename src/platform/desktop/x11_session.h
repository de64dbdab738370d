#pragma once

#include <string>

#include "core/base/result.h"
#include "platform/desktop/x11_atoms.h"
#include "platform/desktop/xcb_handles.h"

namespace mistvale {

// One thread's connection to the X server with what it learnt once when it connected: the
// atoms and the extensions it may use. Move-only; used by one thread at a time.
struct X11Session {
  XcbConnection connection;
  X11Atoms atoms;
  // The X-Resource extension names the process behind a window.
  bool hasResourceExtension = false;
  // RandR 1.5 lists monitors, including those made with xrandr --setmonitor.
  bool hasMonitors = false;
  // MIT-SCREEN-SAVER and DPMS tell whether the displays are blanked.
  bool hasScreenSaverExtension = false;
  bool hasDpmsExtension = false;

  [[nodiscard]] static Result<X11Session> open(const std::string& displayName = {});
};

}  // namespace mistvale
