/*
 * Maps the login item's status to what the switch shows, and carries out a flip of the switch.
 * Both paths end in launchAtLoginState(), so after a change the switch follows the service's
 * status, not the requested value.
 */
#include "core/login/launch_at_login.h"

#include "core/base/log.h"

namespace mistvale {

LaunchAtLoginState launchAtLoginState(const LoginItemService& loginItems) {
  // Comes before the status, so a copy that is not installed shows off even when a login item
  // exists.
  if (!loginItems.runsFromInstalledLocation()) return {};
  switch (loginItems.status()) {
    case LoginItemStatus::enabled: return {.enabled = true, .notice = std::nullopt};
    case LoginItemStatus::requiresApproval:
      return {.notice = LaunchAtLoginNoticeKind::requiresApproval};
    case LoginItemStatus::notRegistered:
    case LoginItemStatus::notFound: break;
  }
  // Any status this code does not know reads as off, without a notice.
  return {};
}

LaunchAtLoginState changeLaunchAtLogin(LoginItemService& loginItems, bool enabled) {
  if (!loginItems.runsFromInstalledLocation()) {
    logInfo("changeLaunchAtLogin(): this copy of Mistvale is not installed; nothing registered");
    return {.notice = LaunchAtLoginNoticeKind::requiresAppBundle};
  }
  const Result<void> outcome = enabled ? loginItems.registerItem() : loginItems.unregisterItem();
  LaunchAtLoginState state = launchAtLoginState(loginItems);
  // The value read back stays: if unregistering fails and the status is still enabled, the switch
  // stays on with changeFailed and the error's message.
  if (!outcome) {
    logWarning("changeLaunchAtLogin(): " + outcome.error().message +
               "; the switch shows the login item as it stands");
    if (!state.notice) {
      state.notice = LaunchAtLoginNoticeKind::changeFailed;
      state.noticeDetail = outcome.error().message;
    }
  }
  return state;
}

}  // namespace mistvale
