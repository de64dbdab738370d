#pragma once

#include <string>
#include <vector>

#include "core/desktop/window_list_source.h"
#include "platform/desktop/x11_desktop_reader.h"

namespace mistvale {

// The window list of an X11 desktop, read over a connection of its own. The window tracker
// creates it and calls it on its worker thread only, so the connection (opened on the first
// call, and again after it broke) never crosses threads.
class X11WindowListSource final : public WindowListSource {
public:
  // `displayName` empty means $DISPLAY; `pixelsPerPoint` is the desktop's scale.
  explicit X11WindowListSource(std::string displayName = {}, double pixelsPerPoint = 1);

  [[nodiscard]] Result<std::vector<WindowListEntry>> copyWindowList() override;

private:
  X11DesktopReader reader_;
  double pixelsPerPoint_;
};

// The entries of a desktop read: its shown windows, frontmost first, in the window list's
// space (relative to the primary monitor, y down).
[[nodiscard]] std::vector<WindowListEntry> windowListEntries(const X11DesktopState& state,
                                                             const X11Atoms& atoms,
                                                             double pixelsPerPoint);

}  // namespace mistvale
