#pragma once

#include <string>

#include "core/desktop/dock_source.h"
#include "platform/desktop/x11_desktop_reader.h"

namespace mistvale {

// The Dock of an X11 desktop: its dock or panel window (_NET_WM_WINDOW_TYPE_DOCK), whose
// process is the Dock's. Main thread only; keeps its own X connection.
class X11DockSource final : public DockSource {
public:
  explicit X11DockSource(std::string displayName = {});

  // The owner of the bottom (else side, else frontmost) dock window; see dockProcessOf.
  [[nodiscard]] std::optional<std::int32_t> dockProcessID() const override;

private:
  mutable X11DesktopReader reader_;
};

// The owner of the Dock among the shown dock windows of a desktop read that name their
// process: the frontmost at the bottom edge of a monitor, else at a side edge, else the
// frontmost of all.
[[nodiscard]] std::optional<std::int32_t> dockProcessOf(const X11DesktopState& state,
                                                        const X11Atoms& atoms);

}  // namespace mistvale
