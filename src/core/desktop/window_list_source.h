#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/base/result.h"
#include "core/desktop/geometry.h"

namespace mistvale {

// One window as the window system lists it, before the tracker's rules are applied.
struct WindowListEntry {
  // The window system's number of the window.
  std::int64_t windowNumber = 0;
  // The owning process; absent when the window names none (such a window is not tracked).
  std::optional<std::int32_t> ownerPID;
  // The stacking layer: 0 for normal, dialog and fullscreen windows; 3 for kept-above,
  // utility, toolbar and menu windows; 20 for docks and panels; 24 and above for pop-ups,
  // tooltips, notifications and override-redirect windows.
  std::int64_t layer = 0;
  // The bounds in the window list's global space: points, origin at the top-left of the
  // primary screen, y down.
  Rect bounds;
  // Whether the window is mapped and viewable; absent when the platform cannot tell, which
  // counts as on screen.
  std::optional<bool> isOnscreen;
  // The opacity 0…1; absent when the window sets none, which counts as opaque.
  std::optional<double> alpha;

  friend bool operator==(const WindowListEntry&, const WindowListEntry&) = default;
};

// The window system's list of on-screen windows. Called only on the window tracker's worker
// thread, so implementations need not be thread-safe against themselves, but must not touch
// state owned by the main thread.
class WindowListSource {
public:
  virtual ~WindowListSource() = default;

  // Every on-screen window, frontmost first, desktop windows left out. A failure (no
  // connection to the window system, a broken reply) comes back as an error; the next call
  // tries again, reconnecting when it must.
  [[nodiscard]] virtual Result<std::vector<WindowListEntry>> copyWindowList() = 0;
};

}  // namespace mistvale
