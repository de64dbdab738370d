#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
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
// The preset whose raw value is `text`; absent for any other text.
[[nodiscard]] std::optional<WinterWallpaperPreset> winterWallpaperPreset(std::string_view text);

// The names of the photographs that may ship for a preset, in the order they are looked for.
[[nodiscard]] std::span<const std::string_view> bundledFileCandidates(WinterWallpaperPreset preset);
// The cache file name of a painted preset, for example "mistvale-cozyCabin-2560x1600-v1.png".
// The size in the name stays the same whatever size the picture is painted at.
[[nodiscard]] std::string renderedFileName(WinterWallpaperPreset preset);

}  // namespace mistvale
