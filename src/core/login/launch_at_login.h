#pragma once

#include <optional>
#include <string>

#include "core/login/login_item_service.h"
#include "core/vocabulary/launch_at_login_notice_kind.h"

namespace mistvale {

// What the launch-at-login switch shows: whether the application starts at login, and why
// that differs from what the user asked for when there is a reason to say so.
struct LaunchAtLoginState {
  bool enabled = false;
  std::optional<LaunchAtLoginNoticeKind> notice;
  // For `changeFailed`: which file the change failed on and why, as the login items said.
  std::string noticeDetail = {};

  friend bool operator==(const LaunchAtLoginState&, const LaunchAtLoginState&) = default;
};

// The switch's state as the login items stand now. Reads only.
[[nodiscard]] LaunchAtLoginState launchAtLoginState(const LoginItemService& loginItems);

// Registers (`enabled`) or unregisters the login item and gives the state read afterwards, so
// that the switch shows what the system did, never merely what was asked. A copy that does
// not run from an installed location registers nothing and says so; a failed attempt is
// logged and gives the failure's notice with its reason, unless the state read afterwards has a
// notice of its own.
[[nodiscard]] LaunchAtLoginState changeLaunchAtLogin(LoginItemService& loginItems, bool enabled);

}  // namespace mistvale
