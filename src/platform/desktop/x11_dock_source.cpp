#include "platform/desktop/x11_dock_source.h"

#include <utility>

namespace mistvale {

X11DockSource::X11DockSource(std::string displayName) : reader_(std::move(displayName)) {}

std::optional<PreferenceValue> X11DockSource::readPreferencesDomain() const {
  return std::nullopt;
}

std::optional<std::int32_t> X11DockSource::dockProcessID() const {
  auto state = reader_.read();
  if (!state) return std::nullopt;
  return dockProcessOf(*state, reader_.session()->atoms);
}

std::optional<std::int32_t> dockProcessOf(const X11DesktopState& state, const X11Atoms& atoms) {
  for (const X11Window& window : state.shownWindows(atoms)) {
    if (window.layer == kDockWindowLayer && window.ownerPID) return window.ownerPID;
  }
  return std::nullopt;
}

}  // namespace mistvale
