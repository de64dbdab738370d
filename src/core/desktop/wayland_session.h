#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mistvale {

// The line Mistvale logs once at start in a Wayland session. It runs there through XWayland:
// the overlays show, but the window list it reads from X holds only XWayland's windows.
inline constexpr std::string_view kWaylandSessionLogLine =
    "main(): this is a Wayland session; Mistvale runs through XWayland: its overlays work, but "
    "no snow settles on the windows of native Wayland programs and their fullscreen windows do "
    "not pause it";

// Whether the session is a Wayland one, from its WAYLAND_DISPLAY and XDG_SESSION_TYPE: either a
// Wayland display is named, or the session says it is of the "wayland" type.
[[nodiscard]] bool isWaylandSession(const std::optional<std::string>& waylandDisplay,
                                    const std::optional<std::string>& sessionType);

}  // namespace mistvale
