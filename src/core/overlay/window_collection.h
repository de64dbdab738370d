#pragma once

#include <cstdint>

namespace mistvale {

// How an overlay window takes part in the window manager's virtual desktops and window
// cycling, as a set of flags.
namespace window_collection {

// Shown on every virtual desktop.
inline constexpr std::uint32_t kCanJoinAllDesktops = 0x1;
// Stays put while the user switches desktops.
inline constexpr std::uint32_t kStationary = 0x10;
// Left out when the user cycles through windows.
inline constexpr std::uint32_t kIgnoresCycle = 0x40;
// May appear over another application's fullscreen window.
inline constexpr std::uint32_t kFullScreenAuxiliary = 0x100;

// The overlay's behaviour: on every desktop, stationary, out of the window cycle, and over
// fullscreen windows only when the scene is not to pause for them.
[[nodiscard]] constexpr std::uint32_t overlayBehavior(bool pauseInFullscreen) {
  const std::uint32_t base = kCanJoinAllDesktops | kStationary | kIgnoresCycle;
  return pauseInFullscreen ? base : base | kFullScreenAuxiliary;
}

}  // namespace window_collection

}  // namespace mistvale
