#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "core/base/result.h"
#include "core/settings/app_language.h"
#include "core/settings/light_bulb_style.h"
#include "core/settings/light_effect_mode.h"
#include "core/settings/snow_theme.h"

namespace mistvale {

// The user's whole configuration as one value. The normalising constructor and the JSON
// reader clamp the fractions to 0…1 and the brightness to 0.2…1 and replace non-finite
// numbers by the defaults; assigning a field stores the value unchanged.
struct SnowSettings {
  static constexpr double kDefaultDensity = 0.65;
  static constexpr double kDefaultWind = 0.3;
  static constexpr double kDefaultAccumulationDepth = 0.62;
  static constexpr double kDefaultLightBrightness = 0.85;

  // The default record.
  SnowSettings() = default;

  // Takes the 21 fields in order and normalises the four numbers.
  SnowSettings(SnowTheme theme, double density, double wind, double accumulationDepth,
               bool accumulationEnabled, bool pauseInFullscreen, bool lowPowerThrottle,
               bool isPaused, bool lightsEnabled, LightBulbStyle lightStyle,
               LightEffectMode lightEffect, double lightBrightness, bool iciclesEnabled,
               bool santaAutoSurpriseEnabled, bool cursorTrailEnabled, bool frostVignetteEnabled,
               bool soundEffectsEnabled, bool holdOptionForPlayMode, bool christmasTreeEnabled,
               AppLanguage appLanguage, bool restoreWallpaperOnQuit);

  // Writes all 21 keys in field order, values as held. Fails when a number is not finite,
  // since JSON has no form for it.
  [[nodiscard]] Result<nlohmann::ordered_json> encode() const;
  // The compact UTF-8 text of encode().
  [[nodiscard]] Result<std::string> encodeToText() const;

  // Reads a record from a JSON value: absent or null keys take their defaults, numbers are
  // normalised, a wrong type or an unknown theme or language fails the whole reading.
  [[nodiscard]] static Result<SnowSettings> decode(const nlohmann::json& value);
  [[nodiscard]] static Result<SnowSettings> decodeFromText(std::string_view text);

  // The number of ambient flakes the scene aims for, 800…2800.
  [[nodiscard]] int targetAmbientCount() const;
  // The deepest piled snow may grow, in points, 6…34.
  [[nodiscard]] float maxSnowDepth() const;

  friend bool operator==(const SnowSettings&, const SnowSettings&) = default;

  SnowTheme theme = SnowTheme::firstSnow;
  double density = kDefaultDensity;
  double wind = kDefaultWind;
  double accumulationDepth = kDefaultAccumulationDepth;
  bool accumulationEnabled = true;
  bool pauseInFullscreen = true;
  bool lowPowerThrottle = true;
  bool isPaused = false;
  bool lightsEnabled = true;
  LightBulbStyle lightStyle = LightBulbStyle::warmFilament;
  LightEffectMode lightEffect = LightEffectMode::breathe;
  double lightBrightness = kDefaultLightBrightness;
  bool iciclesEnabled = true;
  bool santaAutoSurpriseEnabled = true;
  bool cursorTrailEnabled = false;
  bool frostVignetteEnabled = false;
  bool soundEffectsEnabled = false;
  bool holdOptionForPlayMode = false;
  bool christmasTreeEnabled = true;
  AppLanguage appLanguage = AppLanguage::system;
  bool restoreWallpaperOnQuit = true;
};

// Clamps a fraction to 0…1 (negative zero becomes 0); a non-finite value gives `fallback`.
[[nodiscard]] double normalizedFraction(double value, double fallback);
// Clamps a brightness to 0.2…1; a non-finite value gives the default 0.85.
[[nodiscard]] double normalizedBrightness(double value);

}  // namespace mistvale
