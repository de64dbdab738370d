/*
 * Converts bulb styles to stored and display text, and stored text back to a style.
 */
#include "core/settings/light_bulb_style.h"

namespace mistvale {

std::string_view rawValue(LightBulbStyle style) {
  switch (style) {
    // Renaming one of these strings makes settings saved under it load as warmFilament, unless
    // lightBulbStyleFromStored also maps the old string.
    case LightBulbStyle::warmFilament: return "warmFilament";
    case LightBulbStyle::hearthVintage: return "hearthVintage";
    case LightBulbStyle::microFairy: return "microFairy";
    case LightBulbStyle::nordicFrost: return "nordicFrost";
  }
  return "warmFilament";
}

std::string_view displayName(LightBulbStyle style) {
  switch (style) {
    case LightBulbStyle::warmFilament: return "Filament";
    case LightBulbStyle::hearthVintage: return "Hearth";
    case LightBulbStyle::microFairy: return "Fairy";
    case LightBulbStyle::nordicFrost: return "Frost";
  }
  return "Filament";
}

LightBulbStyle lightBulbStyleFromStored(std::string_view stored) {
  if (auto current = fromRawValue<LightBulbStyle>(stored)) return *current;
  // Old names are compared exactly, case included, after the current ones: "warmFairy" matches no
  // current name and becomes microFairy, not warmFilament.
  if (stored == "vintageC9") return LightBulbStyle::hearthVintage;
  if (stored == "warmFairy") return LightBulbStyle::microFairy;
  if (stored == "iceSnowflake") return LightBulbStyle::nordicFrost;
  return LightBulbStyle::warmFilament;
}

}  // namespace mistvale
