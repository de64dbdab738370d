/*
 * Ties each preset to text: its raw name, the search from a name back to a preset, its photograph
 * names and its cache file name. The search and the cache name both go through the first rawValue,
 * so changing a string there changes which stored text is recognised and what the cache file is
 * called.
 */
#include "core/vocabulary/winter_wallpaper_preset.h"

namespace mistvale {

std::string_view rawValue(WinterWallpaperPreset preset) {
  switch (preset) {
    case WinterWallpaperPreset::midnightPine: return "midnightPine";
    case WinterWallpaperPreset::cozyCabin: return "cozyCabin";
    case WinterWallpaperPreset::auroraPeaks: return "auroraPeaks";
  }
  return "midnightPine";
}

std::optional<WinterWallpaperPreset> winterWallpaperPreset(std::string_view text) {
  for (const WinterWallpaperPreset preset : EnumCases<WinterWallpaperPreset>::values) {
    // The match is exact and case-sensitive, so "CozyCabin" or an empty text passes all three
    // presets and ends in nullopt.
    if (rawValue(preset) == text) return preset;
  }
  return std::nullopt;
}

namespace {

// The first Midnight Pine name really reads "pines"; the photographs were named that way.
constexpr std::array<std::string_view, 4> kMidnightPineCandidates{
    "wallpaper_midnight_pines.jpg", "midnight_pine.heic", "midnight_pine.jpg", "midnight_pine.png"};
constexpr std::array<std::string_view, 4> kCozyCabinCandidates{
    "wallpaper_cozy_cabin.jpg", "cozy_cabin.heic", "cozy_cabin.jpg", "cozy_cabin.png"};
constexpr std::array<std::string_view, 4> kAuroraPeaksCandidates{
    "wallpaper_aurora_peaks.jpg", "aurora_peaks.heic", "aurora_peaks.jpg", "aurora_peaks.png"};

}  // namespace

// The span views an array with static storage, so it stays valid after the return.
std::span<const std::string_view> bundledFileCandidates(WinterWallpaperPreset preset) {
  switch (preset) {
    case WinterWallpaperPreset::midnightPine: return kMidnightPineCandidates;
    case WinterWallpaperPreset::cozyCabin: return kCozyCabinCandidates;
    case WinterWallpaperPreset::auroraPeaks: return kAuroraPeaksCandidates;
  }
  return kMidnightPineCandidates;
}

std::string renderedFileName(WinterWallpaperPreset preset) {
  return "mistvale-" + std::string(rawValue(preset)) + "-2560x1600-v1.png";
}

}  // namespace mistvale
