/*
 * Holds the two light enumerations to tables that give each case its raw string and display name.
 * The loops walk allCases beside the table, so one row checks declaration order, both conversions
 * and the name together. Strings outside the tables must give no value from fromRawValue, while an
 * older style name is translated by a separate reader.
 */
#include <gtest/gtest.h>

#include "core/settings/light_bulb_style.h"
#include "core/settings/light_effect_mode.h"

namespace mistvale {
namespace {

TEST(LightBulbStyle, CasesRawValuesAndNames) {
  struct Case {
    LightBulbStyle style;
    const char* raw;
    const char* name;
  };
  const Case cases[] = {{LightBulbStyle::warmFilament, "warmFilament", "Filament"},
                        {LightBulbStyle::hearthVintage, "hearthVintage", "Hearth"},
                        {LightBulbStyle::microFairy, "microFairy", "Fairy"},
                        {LightBulbStyle::nordicFrost, "nordicFrost", "Frost"}};
  const auto all = allCases<LightBulbStyle>();
  // Has to stop the test on a mismatch: the loop below indexes the table by the size of all, so a
  // case added without a row would read past the table's end.
  ASSERT_EQ(all.size(), std::size(cases));
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(cases[i].raw);
    EXPECT_EQ(all[i], cases[i].style);
    EXPECT_EQ(rawValue(cases[i].style), cases[i].raw);
    EXPECT_EQ(displayName(cases[i].style), cases[i].name);
    EXPECT_EQ(fromRawValue<LightBulbStyle>(cases[i].raw), cases[i].style);
  }
}

TEST(LightBulbStyle, OlderNamesOnlyThroughTheSettingsReader) {
  EXPECT_FALSE(fromRawValue<LightBulbStyle>("vintageC9").has_value());
  EXPECT_EQ(lightBulbStyleFromStored("vintageC9"), LightBulbStyle::hearthVintage);
}

TEST(LightEffectMode, CasesRawValuesAndNames) {
  struct Case {
    LightEffectMode mode;
    const char* raw;
    const char* name;
  };
  const Case cases[] = {{LightEffectMode::breathe, "breathe", "Breathe"},
                        {LightEffectMode::twinkle, "twinkle", "Twinkle"},
                        {LightEffectMode::chase, "chase", "Chase"},
                        {LightEffectMode::warmWave, "warmWave", "Warm Wave"}};
  const auto all = allCases<LightEffectMode>();
  ASSERT_EQ(all.size(), std::size(cases));
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(cases[i].raw);
    EXPECT_EQ(all[i], cases[i].mode);
    EXPECT_EQ(rawValue(cases[i].mode), cases[i].raw);
    EXPECT_EQ(displayName(cases[i].mode), cases[i].name);
    EXPECT_EQ(fromRawValue<LightEffectMode>(cases[i].raw), cases[i].mode);
  }
  // SnowSettings::decode() maps this older name to warmWave; the plain lookup must still refuse
  // it.
  EXPECT_FALSE(fromRawValue<LightEffectMode>("rainbowWave").has_value());
  EXPECT_FALSE(fromRawValue<LightEffectMode>("Breathe").has_value());
}

}  // namespace
}  // namespace mistvale
