/*
 * Specifies the settings record: its defaults, its JSON form and the numbers derived from it.
 * Numbers are normalised when a record is built through the long constructor or decoded, but not
 * when a field is assigned or the record is encoded, so the derived counts and depths must cope
 * with raw values themselves. Decoding is lenient about absent, null and unknown keys and about
 * unknown light names, and strict about wrong types, themes and languages. Most tests run a table
 * of cases, with SCOPED_TRACE naming the row that failed.
 */
#include "core/settings/snow_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace mistvale {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Decodes text that is expected to be valid. ASSERT macros need a void function, so a failure is
// recorded with EXPECT and the default record is returned to let the caller go on.
SnowSettings decoded(std::string_view text) {
  auto result = SnowSettings::decodeFromText(text);
  EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message);
  return result.value_or(SnowSettings{});
}

// A record with every field away from its default, normalised.
SnowSettings unusualSettings() {
  // The arguments are positional with long runs of bool, so swapping two neighbours still
  // compiles; check the order against the field order in EncodeWritesAllKeysInFieldOrder when
  // editing. A new field needs a non-default value here, or the round trip could lose it
  // unnoticed.
  return SnowSettings(SnowTheme::sakuraFrost, 0.25, 0.9, 0.1, false, false, false, true, false,
                      LightBulbStyle::nordicFrost, LightEffectMode::chase, 0.4, false, false, true,
                      true, true, true, false, AppLanguage::zhHans, false);
}

// Absent and null keys read as these values, so changing a default also changes how already stored
// records without that key are read.
TEST(SnowSettings, DefaultRecordHoldsTheDefaultsColumn) {
  const SnowSettings s;
  EXPECT_EQ(s.theme, SnowTheme::firstSnow);
  EXPECT_EQ(s.density, 0.65);
  EXPECT_EQ(s.wind, 0.3);
  EXPECT_EQ(s.accumulationDepth, 0.62);
  EXPECT_TRUE(s.accumulationEnabled);
  EXPECT_TRUE(s.pauseInFullscreen);
  EXPECT_TRUE(s.lowPowerThrottle);
  EXPECT_FALSE(s.isPaused);
  EXPECT_TRUE(s.lightsEnabled);
  EXPECT_EQ(s.lightStyle, LightBulbStyle::warmFilament);
  EXPECT_EQ(s.lightEffect, LightEffectMode::breathe);
  EXPECT_EQ(s.lightBrightness, 0.85);
  EXPECT_TRUE(s.iciclesEnabled);
  EXPECT_TRUE(s.santaAutoSurpriseEnabled);
  EXPECT_FALSE(s.cursorTrailEnabled);
  EXPECT_FALSE(s.frostVignetteEnabled);
  EXPECT_FALSE(s.soundEffectsEnabled);
  EXPECT_FALSE(s.holdOptionForPlayMode);
  EXPECT_TRUE(s.christmasTreeEnabled);
  EXPECT_EQ(s.appLanguage, AppLanguage::system);
  EXPECT_TRUE(s.restoreWallpaperOnQuit);
}

// Four inputs for the constructor followed by the four values the record must then hold, in the
// same order.
struct NormaliseCase {
  const char* name;
  double density, wind, depth, brightness;
  double wantDensity, wantWind, wantDepth, wantBrightness;
};
// Density, wind and depth are limited to 0..1 and brightness to 0.2..1, so 0.05 becomes 0.2.
// Non-finite input is not clamped: -infinity for the depth gives the default 0.62, not the lower
// bound 0.
constexpr NormaliseCase kNormaliseCases[] = {
    {"in range stays", 0.4, 0.4, 0.5, 0.5, 0.4, 0.4, 0.5, 0.5},
    {"above range clamps", 1.7, 2, 9, 3, 1, 1, 1, 1},
    {"below range clamps", -0.3, -1, -0.0, 0.05, 0, 0, 0, 0.2},
    {"non-finite gives defaults", kInf, kNaN, -kInf, kNaN, 0.65, 0.3, 0.62, 0.85},
    {"brightness at its floor", 0, 0, 0, 0.2, 0, 0, 0, 0.2},
    {"brightness too low", 0.5, 0.5, 0.5, 0.1, 0.5, 0.5, 0.5, 0.2},
};

TEST(SnowSettings, InitializerNormalisesNumbers) {
  for (const auto& c : kNormaliseCases) {
    SCOPED_TRACE(c.name);
    const SnowSettings s(SnowTheme::firstSnow, c.density, c.wind, c.depth, true, true, true, false,
                         true, LightBulbStyle::warmFilament, LightEffectMode::breathe, c.brightness,
                         true, true, false, false, false, false, true, AppLanguage::system, true);
    EXPECT_EQ(s.density, c.wantDensity);
    EXPECT_EQ(s.wind, c.wantWind);
    EXPECT_EQ(s.accumulationDepth, c.wantDepth);
    EXPECT_EQ(s.lightBrightness, c.wantBrightness);
    // -0.0 == 0 is true, so the comparison above cannot tell them apart; only the sign bit shows
    // whether the zero was cleaned up.
    EXPECT_FALSE(std::signbit(s.accumulationDepth)) << "negative zero must become 0";
  }
}

// Fields are plain data with no check on assignment. Code that reads one directly may therefore
// see a value outside its range, here 1.7.
TEST(SnowSettings, AssignmentStoresValuesUnchanged) {
  SnowSettings s;
  s.density = 1.7;
  s.lightBrightness = 0.01;
  EXPECT_EQ(s.density, 1.7);
  EXPECT_EQ(s.lightBrightness, 0.01);
}

TEST(SnowSettings, EncodeWritesAllKeysInFieldOrder) {
  auto json = SnowSettings{}.encode();
  ASSERT_TRUE(json.has_value());
  // This is declaration order, not alphabetical order. A default nlohmann::json object sorts its
  // keys, so the loop below passes only if encode() returns a type that keeps insertion order.
  const char* expected[] = {"theme",
                            "density",
                            "wind",
                            "accumulationDepth",
                            "accumulationEnabled",
                            "pauseInFullscreen",
                            "lowPowerThrottle",
                            "isPaused",
                            "lightsEnabled",
                            "lightStyle",
                            "lightEffect",
                            "lightBrightness",
                            "iciclesEnabled",
                            "santaAutoSurpriseEnabled",
                            "cursorTrailEnabled",
                            "frostVignetteEnabled",
                            "soundEffectsEnabled",
                            "holdOptionForPlayMode",
                            "christmasTreeEnabled",
                            "appLanguage",
                            "restoreWallpaperOnQuit"};
  // Stops here on a different count, because the loop uses the position in the JSON object as an
  // index into expected.
  ASSERT_EQ(json->size(), std::size(expected));
  std::size_t i = 0;
  for (const auto& [key, value] : json->items()) {
    EXPECT_EQ(key, expected[i]) << "position " << i;
    ++i;
  }
  EXPECT_EQ((*json)["theme"], "firstSnow");
  EXPECT_EQ((*json)["appLanguage"], "system");
  EXPECT_EQ((*json)["lightStyle"], "warmFilament");
  EXPECT_TRUE((*json)["isPaused"].is_boolean());
  EXPECT_TRUE((*json)["density"].is_number_float());
}

// Encoding does not clamp: 1.5 is written as 1.5, and the limit is applied when the record is
// decoded again, which would give 1.
TEST(SnowSettings, EncodeWritesValuesAsHeldWithoutNormalising) {
  SnowSettings s;
  s.density = 1.5;
  s.appLanguage = AppLanguage::zhHans;
  auto json = s.encode();
  ASSERT_TRUE(json.has_value());
  EXPECT_EQ((*json)["density"].get<double>(), 1.5);
  EXPECT_EQ((*json)["appLanguage"], "zh-Hans");
}

// JSON has no form for NaN or infinity, and nlohmann::json would write null, which decodes as the
// default. Encoding must fail instead of losing the value silently, and the message must name the
// field.
TEST(SnowSettings, EncodeFailsOnNonFiniteNumbers) {
  struct Case {
    const char* field;
    // A pointer to member lets one loop set a different field for each row.
    double SnowSettings::*member;
    double value;
  };
  const Case cases[] = {{"density", &SnowSettings::density, kNaN},
                        {"wind", &SnowSettings::wind, kInf},
                        {"accumulationDepth", &SnowSettings::accumulationDepth, -kInf},
                        {"lightBrightness", &SnowSettings::lightBrightness, kNaN}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    SnowSettings s;
    s.*c.member = c.value;
    auto text = s.encodeToText();
    ASSERT_FALSE(text.has_value()) << "encoded as " << text.value();
    EXPECT_NE(text.error().message.find(c.field), std::string::npos) << text.error().message;
  }
}

TEST(SnowSettings, RoundTripsThroughText) {
  // The default record alone would not reveal a field that is dropped, since an absent key decodes
  // to the default; the second record differs from it in every field.
  for (const SnowSettings& original : {SnowSettings{}, unusualSettings()}) {
    auto text = original.encodeToText();
    ASSERT_TRUE(text.has_value());
    auto back = SnowSettings::decodeFromText(*text);
    ASSERT_TRUE(back.has_value()) << back.error().message;
    EXPECT_EQ(*back, original) << *text;
  }
}

TEST(SnowSettings, EqualityComparesEveryField) {
  const SnowSettings base = unusualSettings();
  EXPECT_EQ(base, unusualSettings());
  SnowSettings changed = base;
  changed.restoreWallpaperOnQuit = !changed.restoreWallpaperOnQuit;
  EXPECT_NE(base, changed);
  changed = base;
  // Differs from the base value 0.9 by only 0.0000001: equality is exact, with no tolerance.
  changed.wind = 0.9000001;
  EXPECT_NE(base, changed);
  changed = base;
  changed.lightEffect = LightEffectMode::breathe;
  EXPECT_NE(base, changed);
}

struct DecodeCase {
  const char* name;
  const char* json;
  bool succeeds;
};
// Null counts as absent, and an integer is accepted for a number, but no other type is converted.
// An unknown light style is let through while an unknown theme or language rejects the whole
// record, even when the other keys are valid, as in the row with density 0.4.
constexpr DecodeCase kDecodeCases[] = {
    {"empty object", "{}", true},
    {"unknown keys ignored", R"({"futureFeature": [1, 2], "wind": 0.4})", true},
    {"integer number", R"({"density": 1})", true},
    {"every key null", R"({"theme": null, "density": null, "isPaused": null})", true},
    {"unknown light style", R"({"lightStyle": "discoBall"})", true},
    {"not JSON", "{theme: firstSnow", false},
    {"empty text", "", false},
    {"array at top", "[]", false},
    {"string at top", R"("firstSnow")", false},
    {"number at top", "0.5", false},
    {"density as string", R"({"density": "0.5"})", false},
    {"wind as Boolean", R"({"wind": true})", false},
    {"Boolean as number", R"({"isPaused": 0})", false},
    {"Boolean as string", R"({"lightsEnabled": "true"})", false},
    {"unknown theme", R"({"theme": "blizzard", "density": 0.4})", false},
    {"theme in other case", R"({"theme": "FirstSnow"})", false},
    {"theme as number", R"({"theme": 1})", false},
    {"unknown language", R"({"appLanguage": "fr"})", false},
    {"language in other case", R"({"appLanguage": "EN"})", false},
    {"light style as number", R"({"lightStyle": 2})", false},
    {"light effect as object", R"({"lightEffect": {}})", false},
    {"trailing garbage", R"({"wind": 0.4} x)", false},
    // The JSON reader refuses numbers beyond double range rather than making them infinite.
    {"number beyond double range", R"({"accumulationDepth": 1e400})", false},
};

TEST(SnowSettings, DecodeAcceptsAndRejects) {
  for (const auto& c : kDecodeCases) {
    SCOPED_TRACE(c.name);
    auto result = SnowSettings::decodeFromText(c.json);
    EXPECT_EQ(result.has_value(), c.succeeds);
    if (!result) {
      // The prefix is the same whether the text failed to parse or a field had the wrong type, so
      // callers see one form of message.
      EXPECT_TRUE(result.error().message.starts_with("SnowSettings::decode(): "))
          << result.error().message;
    }
  }
}

TEST(SnowSettings, DecodeErrorNamesTheKey) {
  auto result = SnowSettings::decodeFromText(R"({"density": "lots"})");
  ASSERT_FALSE(result.has_value());
  // Prefix, key, then the expected type. The settings store tests look for the last two parts in
  // the log, so a change of wording affects them too.
  EXPECT_EQ(result.error().message, "SnowSettings::decode(): density: expected a number");
}

TEST(SnowSettings, EmptyObjectReadsAsDefaultRecord) {
  EXPECT_EQ(decoded("{}"), SnowSettings{});
}

TEST(SnowSettings, DecodeNormalisesNumbers) {
  struct Case {
    const char* json;
    double SnowSettings::*member;
    double expected;
  };
  // 1e300 is huge but finite, so it clamps to 1 instead of falling back to the default; compare
  // 1e400, which the JSON reader refuses outright.
  const Case cases[] = {
      {R"({"density": 1.7})", &SnowSettings::density, 1},
      {R"({"density": -0.3})", &SnowSettings::density, 0},
      {R"({"lightBrightness": 0.05})", &SnowSettings::lightBrightness, 0.2},
      {R"({"lightBrightness": 3})", &SnowSettings::lightBrightness, 1},
      {R"({"wind": 0.4})", &SnowSettings::wind, 0.4},
      {R"({"accumulationDepth": 1e300})", &SnowSettings::accumulationDepth, 1},
      {R"({"accumulationDepth": -0.0})", &SnowSettings::accumulationDepth, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(decoded(c.json).*c.member, c.expected);
  }
}

TEST(SnowSettings, DecodeNullAndAbsentTakeDefaults) {
  // One null key, one present key and the rest absent: the null must neither fail the decode nor
  // stop the present key from being read.
  const SnowSettings s = decoded(R"({"isPaused": null, "holdOptionForPlayMode": true})");
  EXPECT_FALSE(s.isPaused);
  EXPECT_TRUE(s.restoreWallpaperOnQuit);
  EXPECT_TRUE(s.holdOptionForPlayMode);
}

TEST(SnowSettings, DecodeMapsOlderLightNames) {
  struct Case {
    const char* stored;
    LightBulbStyle style;
  };
  // Three older names map to present styles: vintageC9, warmFairy and iceSnowflake. The match is
  // case-sensitive, so VintageC9 is merely unknown and takes the default, warmFilament.
  const Case styles[] = {{"warmFilament", LightBulbStyle::warmFilament},
                         {"hearthVintage", LightBulbStyle::hearthVintage},
                         {"vintageC9", LightBulbStyle::hearthVintage},
                         {"microFairy", LightBulbStyle::microFairy},
                         {"warmFairy", LightBulbStyle::microFairy},
                         {"nordicFrost", LightBulbStyle::nordicFrost},
                         {"iceSnowflake", LightBulbStyle::nordicFrost},
                         {"VintageC9", LightBulbStyle::warmFilament},
                         {"", LightBulbStyle::warmFilament}};
  for (const auto& c : styles) {
    SCOPED_TRACE(c.stored);
    nlohmann::json json = {{"lightStyle", c.stored}};
    EXPECT_EQ(SnowSettings::decode(json)->lightStyle, c.style);
  }
  struct EffectCase {
    const char* stored;
    LightEffectMode effect;
  };
  // rainbowWave is an older name for warmWave; strobe is unknown and takes the default, breathe.
  const EffectCase effects[] = {
      {"breathe", LightEffectMode::breathe},      {"twinkle", LightEffectMode::twinkle},
      {"chase", LightEffectMode::chase},          {"warmWave", LightEffectMode::warmWave},
      {"rainbowWave", LightEffectMode::warmWave}, {"strobe", LightEffectMode::breathe}};
  for (const auto& c : effects) {
    SCOPED_TRACE(c.stored);
    nlohmann::json json = {{"lightEffect", c.stored}};
    EXPECT_EQ(SnowSettings::decode(json)->lightEffect, c.effect);
  }
}

// Walks allCases, so a theme or language added to the enumeration is covered without a new row.
TEST(SnowSettings, DecodeReadsEveryEnumerationCase) {
  for (SnowTheme theme : allCases<SnowTheme>()) {
    nlohmann::json json = {{"theme", rawValue(theme)}};
    EXPECT_EQ(SnowSettings::decode(json)->theme, theme);
  }
  for (AppLanguage language : allCases<AppLanguage>()) {
    nlohmann::json json = {{"appLanguage", rawValue(language)}};
    EXPECT_EQ(SnowSettings::decode(json)->appLanguage, language);
  }
}

TEST(SnowSettings, TargetAmbientCount) {
  struct Case {
    double density;
    int expected;
  };
  // The count is 800 + 2000 * density: 0.25 gives 800 + 500 = 1300. Density is assigned directly
  // and so arrives raw; the method limits it to 0..1 (1.5 counts as 1) and takes the default 0.65
  // for non-finite values, giving 2100.
  const Case cases[] = {{0, 800},  {0.25, 1300}, {0.65, 2100}, {1, 2800},    {1.5, 2800},
                        {-2, 800}, {kNaN, 2100}, {kInf, 2100}, {-kInf, 2100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.density);
    SnowSettings s;
    s.density = c.density;
    EXPECT_EQ(s.targetAmbientCount(), c.expected);
  }
}

TEST(SnowSettings, MaxSnowDepth) {
  struct Case {
    double depth;
    float expected;
  };
  // The depth is 28 * accumulationDepth + 6, from 6 to 34: 0.5 gives 14 + 6 = 20. Raw values are
  // limited as for the ambient count, and non-finite ones use the default 0.62.
  const Case cases[] = {{0, 6.0f},
                        {0.5, 20.0f},
                        {1, 34.0f},
                        {3, 34.0f},
                        {-1, 6.0f},
                        {0.62, 0.62f * 28.0f + 6.0f},
                        {kNaN, 0.62f * 28.0f + 6.0f},
                        {kInf, 0.62f * 28.0f + 6.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    SnowSettings s;
    s.accumulationDepth = c.depth;
    EXPECT_FLOAT_EQ(s.maxSnowDepth(), c.expected);
  }
  // Worked out by hand, 0.62 * 28 + 6 = 17.36 + 6 = 23.36, so the default does not rest only on
  // the formula repeated in the table.
  EXPECT_NEAR(SnowSettings{}.maxSnowDepth(), 23.36f, 1e-5f);
}

}  // namespace
}  // namespace mistvale
