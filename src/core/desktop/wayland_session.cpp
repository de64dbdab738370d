/*
 * Classifies the session from the two values passed in.
 */
#include "core/desktop/wayland_session.h"

namespace mistvale {

bool isWaylandSession(const std::optional<std::string>& waylandDisplay,
                      const std::optional<std::string>& sessionType) {
  // An empty display name counts as unset, and an absent session type never equals "wayland".
  return (waylandDisplay && !waylandDisplay->empty()) || sessionType == "wayland";
}

}  // namespace mistvale
