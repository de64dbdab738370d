#pragma once

#include <string>

#include "core/desktop/dock_source.h"
#include "platform/desktop/x11_desktop_reader.h"

namespace mistvale {

// The Dock of an X11 desktop: its dock or panel window (_NET_WM_WINDOW_TYPE_DOCK), whose
// process is the Dock's. Such desktops keep no Dock preference domain, so it reads as one
// that cannot be opened. Main thread only; keeps its own X connection.
class X11DockSource final : public DockSource {
 public:
  explicit X11DockSource(std::string displayName = {});

  [[nodiscard]] std::optional<PreferenceValue> readPreferencesDomain() const override;
  // The owner of the frontmost shown dock window that names its process.
  [[nodiscard]] std::optional<std::int32_t> dockProcessID() const override;

 private:
  mutable X11DesktopReader reader_;
};

// The owner of the frontmost shown dock window of a desktop read, if any names one.
[[nodiscard]] std::optional<std::int32_t> dockProcessOf(const X11DesktopState& state,
                                                        const X11Atoms& atoms);

}  // namespace mistvale
