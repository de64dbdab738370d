#pragma once

#include <string>

#include "core/settings/app_language.h"
#include "core/settings/snow_settings.h"
#include "core/vocabulary/vision_gesture_status.h"
#include "core/vocabulary/winter_wallpaper_preset.h"

namespace mistvale {

// The numbers beside the popover's sliders and the texts it derives from the state. Every
// rounding is to the nearest whole number with halves away from zero, and numbers are plain
// decimal digits without grouping.
struct PopoverValueLabels {
  // The scene's target number of snowflakes, "2100".
  [[nodiscard]] static std::string density(const SnowSettings& settings);
  // "30%".
  [[nodiscard]] static std::string wind(const SnowSettings& settings);
  // The deepest piled snow in points, "23 pt" (the unit from the string table).
  [[nodiscard]] static std::string snowDepth(const SnowSettings& settings,
                                             ResolvedLanguage language);
  // The string lights' brightness, "85%".
  [[nodiscard]] static std::string glow(const SnowSettings& settings);
  // A wallpaper card's help text: its full name, " · ", its tagline.
  [[nodiscard]] static std::string wallpaperHelp(WinterWallpaperPreset preset,
                                                 ResolvedLanguage language);
};

// How the air-gesture section shows the camera's status: a green dot before its title
// while the camera runs, and the status line in the warning look when the camera cannot
// be used.
struct GestureStatusLook {
  bool showsRunningDot = false;
  bool isWarning = false;

  [[nodiscard]] static GestureStatusLook of(const VisionGestureStatus& status);

  friend bool operator==(const GestureStatusLook&, const GestureStatusLook&) = default;
};

}  // namespace mistvale
