#pragma once

#include <string_view>

namespace mistvale {

// The application's reverse-DNS id, under the project's own domain (mistvale.com): the file name
// of its application entry, icon, AppStream metadata and autostart entry, and the id it gives
// the sound server. The CMake install rules use the same id (MISTVALE_APP_ID).
inline constexpr std::string_view kApplicationID = "com.mistvale.app";

}  // namespace mistvale
