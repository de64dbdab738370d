#pragma once

#include <array>
#include <string_view>

#include "core/base/enum_cases.h"

namespace mistvale {

// The screen edge the Dock sits on.
enum class DockPlacement { bottom, left, right };

template <>
struct EnumCases<DockPlacement> {
  static constexpr std::array values{DockPlacement::bottom, DockPlacement::left,
                                     DockPlacement::right};
};

// The case name, for logs.
[[nodiscard]] constexpr std::string_view rawValue(DockPlacement placement) {
  switch (placement) {
    case DockPlacement::bottom: return "bottom";
    case DockPlacement::left: return "left";
    case DockPlacement::right: return "right";
  }
  return "bottom";
}

}  // namespace mistvale
