/*
 * Turns one read of the X11 desktop into window list entries, placed relative to the primary
 * monitor and scaled to points. A failed read is passed on as its error.
 */
#include "platform/desktop/x11_window_list_source.h"

#include <utility>

#include "platform/desktop/x11_desktop_space.h"

namespace mistvale {

X11WindowListSource::X11WindowListSource(std::string displayName, double pixelsPerPoint)
    : reader_(std::move(displayName)), pixelsPerPoint_(pixelsPerPoint) {}

Result<std::vector<WindowListEntry>> X11WindowListSource::copyWindowList() {
  auto state = reader_.read();
  if (!state) return Unexpected{state.error()};
  // The session is there to dereference only because the read just succeeded; after a failure it
  // is none.
  return windowListEntries(*state, reader_.session()->atoms, pixelsPerPoint_);
}

std::vector<WindowListEntry> windowListEntries(const X11DesktopState& state, const X11Atoms& atoms,
                                               double pixelsPerPoint) {
  const auto primary = state.primaryMonitor();
  // Without monitors the whole root stands in for the primary one, so positions count from the
  // root's top-left.
  const X11DesktopSpace space(primary ? primary->rect : state.root, pixelsPerPoint);
  std::vector<WindowListEntry> entries;
  // Hidden windows are counted too, so this is an upper bound that spares regrowth.
  entries.reserve(state.windows.size());
  for (const X11Window& window : state.shownWindows(atoms)) {
    entries.push_back({
        .windowNumber = window.windowNumber,
        .ownerPID = window.ownerPID,
        .layer = window.layer,
        .bounds = space.windowListRect(window.frame),
        .isOnscreen = true,
        .alpha = window.alpha,
    });
  }
  return entries;
}

}  // namespace mistvale
