#pragma once

#include <array>
#include <string_view>

#include "core/base/enum_cases.h"

namespace mistvale {

// The animation of the string lights, stored by its raw value.
enum class LightEffectMode { breathe, twinkle, chase, warmWave };

template <>
struct EnumCases<LightEffectMode> {
  static constexpr std::array values{LightEffectMode::breathe, LightEffectMode::twinkle,
                                     LightEffectMode::chase, LightEffectMode::warmWave};
};

[[nodiscard]] std::string_view rawValue(LightEffectMode mode);
[[nodiscard]] std::string_view displayName(LightEffectMode mode);

// Maps a stored string to an effect, accepting the name older versions wrote; any other
// string reads as breathe. This is how the settings reader decodes the field.
[[nodiscard]] LightEffectMode lightEffectModeFromStored(std::string_view stored);

}  // namespace mistvale
