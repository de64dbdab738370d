#pragma once

#include <array>

#include "core/base/enum_cases.h"

namespace mistvale {

// Why launch at login does not show what the user asked for.
enum class LaunchAtLoginNoticeKind {
  // Not running from an installed copy, so no autostart entry can point at it.
  requiresAppBundle,
  // Not installed where the login item may point at it.
  requiresApplicationsInstall,
  // Registered, but waiting for the user's approval.
  requiresApproval,
  // Writing or removing the login item failed; the notice names the file and the reason.
  changeFailed,
};

template <>
struct EnumCases<LaunchAtLoginNoticeKind> {
  static constexpr std::array values{LaunchAtLoginNoticeKind::requiresAppBundle,
                                     LaunchAtLoginNoticeKind::requiresApplicationsInstall,
                                     LaunchAtLoginNoticeKind::requiresApproval,
                                     LaunchAtLoginNoticeKind::changeFailed};
};

}  // namespace mistvale
