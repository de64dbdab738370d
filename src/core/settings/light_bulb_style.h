#pragma once

#include <array>
#include <string_view>

#include "core/base/enum_cases.h"

namespace mistvale {

// The bulb style of the string lights, stored by its raw value.
enum class LightBulbStyle { warmFilament, hearthVintage, microFairy, nordicFrost };

template <>
struct EnumCases<LightBulbStyle> {
  static constexpr std::array values{LightBulbStyle::warmFilament, LightBulbStyle::hearthVintage,
                                     LightBulbStyle::microFairy, LightBulbStyle::nordicFrost};
};

[[nodiscard]] std::string_view rawValue(LightBulbStyle style);
[[nodiscard]] std::string_view displayName(LightBulbStyle style);

// Maps a stored string to a style, accepting the names older versions wrote; any other
// string reads as warmFilament. This is how the settings reader decodes the field.
[[nodiscard]] LightBulbStyle lightBulbStyleFromStored(std::string_view stored);

}  // namespace mistvale
