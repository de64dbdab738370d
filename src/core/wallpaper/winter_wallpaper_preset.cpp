/*
 * Names each preset by a string literal, so the returned view never dangles.
 */
#include "core/wallpaper/winter_wallpaper_preset.h"

namespace mistvale {

std::string_view rawValue(WinterWallpaperPreset preset) {
  switch (preset) {
    case WinterWallpaperPreset::midnightPine: return "midnightPine";
    case WinterWallpaperPreset::cozyCabin: return "cozyCabin";
    case WinterWallpaperPreset::auroraPeaks: return "auroraPeaks";
  }
  // Reached only by a value outside the three enumerators, such as a cast 3.
  return "midnightPine";
}

}  // namespace mistvale
