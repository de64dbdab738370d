#pragma once

#include <cstdint>
#include <string_view>

namespace mistvale {

// What a key pressed on a focused overlay means.
enum class OverlayKey {
  // Leaves play mode.
  escape,
  // Summons the snowcat.
  snowcatShortcut,
  // Not the overlay's: the key goes on to the default handling.
  other,
};

// The X keycodes of the Escape and P key positions. Both the evdev and the older xfree86
// keymaps put them there (evdev's KEY_ESC and KEY_P plus the X server's offset of 8).
inline constexpr std::uint32_t kEscapeKeyCode = 9;
inline constexpr std::uint32_t kPKeyCode = 33;

// Reads a key by its position first, so that Shift-P or P with any modifier counts, and by
// its text where P sits elsewhere on the layout. `keyCode` is the native X keycode (0 when the
// platform gives none); `text` the key's text without modifiers applied to the letter case.
[[nodiscard]] OverlayKey classifyOverlayKey(std::uint32_t keyCode, std::string_view text);

}  // namespace mistvale
