#pragma once

#include <array>

#include "core/base/enum_cases.h"

namespace mistvale {

// Why launch at login does not show what the user asked for.
enum class LaunchAtLoginNoticeKind {
  // Not running from an installed copy, so no autostart entry can point at it.
  requiresAppBundle,
  // Registering or unregistering failed.
  requiresApplicationsInstall,
  // Registered, but waiting for the user's approval.
  requiresApproval,
};

template <>
struct EnumCases<LaunchAtLoginNoticeKind> {
  static constexpr std::array values{LaunchAtLoginNoticeKind::requiresAppBundle,
                                     LaunchAtLoginNoticeKind::requiresApplicationsInstall,
                                     LaunchAtLoginNoticeKind::requiresApproval};
};

}  // namespace mistvale
