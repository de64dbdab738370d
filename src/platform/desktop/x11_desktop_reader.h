#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "platform/desktop/x11_session.h"
#include "platform/desktop/x11_window_properties.h"

namespace mistvale {

// One RandR monitor (or the whole root window when the server lists none).
struct X11Monitor {
  PixelRect rect;
  bool primary = false;

  friend bool operator==(const X11Monitor&, const X11Monitor&) = default;
};

// Where the list of top-level windows came from.
enum class X11WindowListKind {
  // _NET_CLIENT_LIST_STACKING of an EWMH window manager: true stacking order.
  clientListStacking,
  // _NET_CLIENT_LIST: mapping order, the best guess when the manager keeps no stacking list.
  clientList,
  // The root window's children, when no EWMH window manager runs.
  rootChildren,
};

// The desktop as one read found it.
struct X11DesktopState {
  X11WindowListKind listKind = X11WindowListKind::rootChildren;
  // Every top-level window, frontmost first, shown or not.
  std::vector<X11WindowProperties> windows;
  std::optional<std::uint32_t> currentDesktop;
  std::vector<X11Monitor> monitors;
  // The root window: the whole X screen, to whose edges struts are measured.
  PixelRect root;

  // The shown windows as the window list reports them, frontmost first.
  [[nodiscard]] std::vector<X11Window> shownWindows(const X11Atoms& atoms) const;
  // The primary monitor: the one RandR marks, else the first; none without monitors.
  [[nodiscard]] std::optional<X11Monitor> primaryMonitor() const;
};

// Reads the windows, the current desktop and the monitors in as few round trips as the
// requests' dependencies allow (two with a live window manager): every request of a stage is
// sent before the first reply is awaited. Fails when the connection is or becomes broken;
// a window that vanishes between the stages is left out.
[[nodiscard]] Result<X11DesktopState> readX11Desktop(const X11Session& session);

// Keeps one thread's session to the X server: opens it on the first read, and after the
// connection broke, reports the failure and opens a new one on the next read. Logs the first
// failure of an outage and the recovery, never every failed read.
class X11DesktopReader {
public:
  // `displayName` empty means $DISPLAY.
  explicit X11DesktopReader(std::string displayName = {});

  [[nodiscard]] Result<X11DesktopState> read();
  // The session of the last successful read; none before it and after a failure.
  [[nodiscard]] const X11Session* session() const;

private:
  std::string displayName_;
  std::optional<X11Session> session_;
  bool inOutage_ = false;
};

}  // namespace mistvale
