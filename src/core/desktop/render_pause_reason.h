#pragma once

#include <array>
#include <string_view>

#include "core/base/enum_cases.h"

namespace mistvale {

// Why a screen's scene is not rendered.
// `noCompositor`: no compositing manager runs, so no transparent overlay can be shown; the
// scene waits for one.
enum class RenderPauseReason { userPaused, fullscreenApp, systemSleep, displaySleep, noCompositor };

template <>
struct EnumCases<RenderPauseReason> {
  static constexpr std::array values{
      RenderPauseReason::userPaused, RenderPauseReason::fullscreenApp,
      RenderPauseReason::systemSleep, RenderPauseReason::displaySleep,
      RenderPauseReason::noCompositor};
};

// The case name, for logs.
[[nodiscard]] std::string_view rawValue(RenderPauseReason reason);
// The English status text; the localized label comes from MistvaleStrings.
[[nodiscard]] std::string_view statusText(RenderPauseReason reason);

}  // namespace mistvale
