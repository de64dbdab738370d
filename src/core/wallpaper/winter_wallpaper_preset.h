#pragma once

#include <array>
#include <string_view>

#include "core/base/enum_cases.h"

namespace mistvale {

// The three winter wallpapers; the raw value is also the identifier and the stored form.
enum class WinterWallpaperPreset { midnightPine, cozyCabin, auroraPeaks };

template <>
struct EnumCases<WinterWallpaperPreset> {
  static constexpr std::array values{WinterWallpaperPreset::midnightPine,
                                     WinterWallpaperPreset::cozyCabin,
                                     WinterWallpaperPreset::auroraPeaks};
};

[[nodiscard]] std::string_view rawValue(WinterWallpaperPreset preset);

}  // namespace mistvale
