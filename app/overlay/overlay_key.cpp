/*
 * Sorts a key press by ordered checks, where the first match wins.
 */
#include "app/overlay/overlay_key.h"

namespace mistvale {

OverlayKey classifyOverlayKey(std::uint32_t keyCode, std::string_view text) {
  if (keyCode == kEscapeKeyCode) return OverlayKey::escape;
  if (keyCode == kPKeyCode) return OverlayKey::snowcatShortcut;
  // The whole text must match, so empty or longer text gives other.
  if (text == "p" || text == "P") return OverlayKey::snowcatShortcut;
  return OverlayKey::other;
}

}  // namespace mistvale
