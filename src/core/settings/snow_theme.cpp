/*
 * Maps each theme to its stored name, its English texts and its palette. The functions are plain
 * switches over constants and share no state; a value outside the enumeration is treated as
 * firstSnow throughout.
 */
#include "core/settings/snow_theme.h"

namespace mistvale {

// The settings record holds this text and its reader rejects unknown themes, so changing a string
// here makes records saved with it fail to decode.
std::string_view rawValue(SnowTheme theme) {
  switch (theme) {
    case SnowTheme::firstSnow: return "firstSnow";
    case SnowTheme::christmasGold: return "christmasGold";
    case SnowTheme::auroraNight: return "auroraNight";
    case SnowTheme::sakuraFrost: return "sakuraFrost";
  }
  return "firstSnow";
}

std::string_view displayName(SnowTheme theme) {
  switch (theme) {
    case SnowTheme::firstSnow: return "First Snow";
    case SnowTheme::christmasGold: return "Christmas Gold";
    case SnowTheme::auroraNight: return "Aurora Night";
    case SnowTheme::sakuraFrost: return "Sakura Frost";
  }
  return "First Snow";
}

std::string_view subtitle(SnowTheme theme) {
  switch (theme) {
    case SnowTheme::firstSnow: return "Crisp bokeh snow";
    case SnowTheme::christmasGold: return "Warm ivory & gold";
    case SnowTheme::auroraNight: return "Ice-blue shimmer";
    case SnowTheme::sakuraFrost: return "Blush petals & frost";
  }
  return "Crisp bokeh snow";
}

ThemePalette palette(SnowTheme theme) {
  switch (theme) {
    case SnowTheme::firstSnow:
      // The braces fill ThemePalette by position: three flake colours, drift top, drift base, then
      // the sparkle and petal shares. Swapping the last two compiles unnoticed.
      return {{0.96f, 0.98f, 1.0f, 0.92f},
              {0.86f, 0.93f, 1.0f, 0.80f},
              {0.94f, 0.97f, 1.0f, 0.95f},
              {0.98f, 0.99f, 1.0f, 0.94f},
              {0.84f, 0.90f, 0.97f, 0.72f},
              0.04f,
              0.0f};
    case SnowTheme::christmasGold:
      return {{1.0f, 0.98f, 0.93f, 0.94f},
              {0.99f, 0.92f, 0.76f, 0.85f},
              {1.0f, 0.82f, 0.36f, 0.98f},
              {1.0f, 0.98f, 0.94f, 0.95f},
              {0.94f, 0.86f, 0.74f, 0.72f},
              0.16f,
              0.0f};
    case SnowTheme::auroraNight:
      return {{0.84f, 0.96f, 1.0f, 0.92f},
              {0.54f, 0.94f, 0.88f, 0.82f},
              {0.68f, 0.76f, 1.0f, 0.92f},
              {0.88f, 0.97f, 1.0f, 0.93f},
              {0.58f, 0.80f, 0.92f, 0.70f},
              0.14f,
              0.0f};
    case SnowTheme::sakuraFrost:
      return {{0.99f, 0.96f, 0.98f, 0.92f},
              {1.0f, 0.82f, 0.88f, 0.88f},
              {0.98f, 0.68f, 0.78f, 0.94f},
              {1.0f, 0.95f, 0.97f, 0.93f},
              {0.95f, 0.81f, 0.87f, 0.70f},
              0.05f,
              0.24f};
  }
  // Recurses once at most, because the firstSnow case returns directly; that case must stay in the
  // switch.
  return palette(SnowTheme::firstSnow);
}

}  // namespace mistvale
