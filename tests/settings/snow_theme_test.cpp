/*
 * Pins the four snow themes: their order, raw strings, display texts and palettes. The raw string
 * is what the settings record stores for a theme, so changing one here would make existing records
 * fail to decode. Palettes are compared by exact float equality, on selected fields for each theme
 * and as whole values between themes.
 */
#include "core/settings/snow_theme.h"

#include <gtest/gtest.h>

namespace mistvale {
namespace {

TEST(SnowTheme, ListsCasesInDeclarationOrder) {
  const auto themes = allCases<SnowTheme>();
  ASSERT_EQ(themes.size(), 4u);
  EXPECT_EQ(themes[0], SnowTheme::firstSnow);
  // Order matters to code that indexes or lists allCases; inserting a theme in the middle moves
  // the ones after it.
  EXPECT_EQ(themes[1], SnowTheme::christmasGold);
  EXPECT_EQ(themes[2], SnowTheme::auroraNight);
  EXPECT_EQ(themes[3], SnowTheme::sakuraFrost);
}

TEST(SnowTheme, RawValuesAndTexts) {
  struct Case {
    SnowTheme theme;
    const char* raw;
    const char* name;
    const char* subtitle;
  };
  const Case cases[] = {
      {SnowTheme::firstSnow, "firstSnow", "First Snow", "Crisp bokeh snow"},
      {SnowTheme::christmasGold, "christmasGold", "Christmas Gold", "Warm ivory & gold"},
      {SnowTheme::auroraNight, "auroraNight", "Aurora Night", "Ice-blue shimmer"},
      {SnowTheme::sakuraFrost, "sakuraFrost", "Sakura Frost", "Blush petals & frost"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(rawValue(c.theme), c.raw);
    EXPECT_EQ(fromRawValue<SnowTheme>(c.raw), c.theme);
    EXPECT_EQ(displayName(c.theme), c.name);
    EXPECT_EQ(subtitle(c.theme), c.subtitle);
  }
}

TEST(SnowTheme, ConstructionFromRawIsExact) {
  // Neither case nor surrounding spaces are forgiven, and a prefix is not enough.
  for (const char* raw : {"FirstSnow", "firstsnow", " firstSnow", "firstSnow ", "", "first"}) {
    SCOPED_TRACE(raw);
    EXPECT_FALSE(fromRawValue<SnowTheme>(raw).has_value());
  }
}

TEST(SnowTheme, PaletteConstants) {
  const ThemePalette gold = palette(SnowTheme::christmasGold);
  EXPECT_EQ(gold.accentFlake, (Float4{1.0f, 0.82f, 0.36f, 0.98f}));
  // The f suffix is needed: against the double 0.16 the float would be widened and compare
  // unequal.
  EXPECT_EQ(gold.sparkleRatio, 0.16f);
  EXPECT_EQ(gold, palette(SnowTheme::christmasGold));

  const ThemePalette first = palette(SnowTheme::firstSnow);
  EXPECT_EQ(first.primaryFlake, (Float4{0.96f, 0.98f, 1.0f, 0.92f}));
  EXPECT_EQ(first.driftBase, (Float4{0.84f, 0.90f, 0.97f, 0.72f}));
  EXPECT_EQ(first.sparkleRatio, 0.04f);

  const ThemePalette aurora = palette(SnowTheme::auroraNight);
  EXPECT_EQ(aurora.secondaryFlake, (Float4{0.54f, 0.94f, 0.88f, 0.82f}));
  EXPECT_EQ(aurora.driftTop, (Float4{0.88f, 0.97f, 1.0f, 0.93f}));

  const ThemePalette sakura = palette(SnowTheme::sakuraFrost);
  EXPECT_EQ(sakura.accentFlake, (Float4{0.98f, 0.68f, 0.78f, 0.94f}));
  EXPECT_EQ(sakura.petalRatio, 0.24f);
}

TEST(SnowTheme, OnlySakuraHasPetalsAndPalettesDiffer) {
  for (SnowTheme a : allCases<SnowTheme>()) {
    // Compares two truth values, so it fails both when another theme gains petals and when
    // sakuraFrost loses them.
    EXPECT_EQ(palette(a).petalRatio > 0, a == SnowTheme::sakuraFrost) << rawValue(a);
    for (SnowTheme b : allCases<SnowTheme>()) {
      // Covers all ordered pairs, 16 for four themes: the four pairs of a theme with itself must
      // be equal and the other twelve must differ in at least one palette value.
      EXPECT_EQ(palette(a) == palette(b), a == b) << rawValue(a) << " vs " << rawValue(b);
    }
  }
}

}  // namespace
}  // namespace mistvale
