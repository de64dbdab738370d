#pragma once

#include <array>
#include <string_view>

#include "core/base/enum_cases.h"
#include "core/base/vector_types.h"

namespace mistvale {

// The colour theme of flakes and drifts, stored by its raw value.
enum class SnowTheme { firstSnow, christmasGold, auroraNight, sakuraFrost };

template <>
struct EnumCases<SnowTheme> {
  static constexpr std::array values{SnowTheme::firstSnow, SnowTheme::christmasGold,
                                     SnowTheme::auroraNight, SnowTheme::sakuraFrost};
};

// A theme's fixed colours (straight RGBA in 0…1) and the shares of sparkle and petals.
struct ThemePalette {
  Float4 primaryFlake;
  Float4 secondaryFlake;
  Float4 accentFlake;
  Float4 driftTop;
  Float4 driftBase;
  float sparkleRatio = 0;
  float petalRatio = 0;

  friend constexpr bool operator==(const ThemePalette&, const ThemePalette&) = default;
};

[[nodiscard]] std::string_view rawValue(SnowTheme theme);
// English name and one-line description; the localized texts come from MistvaleStrings.
[[nodiscard]] std::string_view displayName(SnowTheme theme);
[[nodiscard]] std::string_view subtitle(SnowTheme theme);
// The theme's palette: constants, no allocation, safe to call every frame.
[[nodiscard]] ThemePalette palette(SnowTheme theme);

}  // namespace mistvale
