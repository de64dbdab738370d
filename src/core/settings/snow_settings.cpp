/*
 * Builds, writes and reads the settings record and derives two scene limits from it. The
 * constructor and decode() pass the four numbers through the same two normalising functions, while
 * a direct assignment bypasses them, so encode() and the two derived limits check the numbers
 * again. Encoding puts each field under its own key; decoding starts from the default record and
 * lets a FieldReader overwrite the fields it finds. The reader remembers its first failure, and
 * decode() then returns that error instead of a half-read record.
 */
#include "core/settings/snow_settings.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace mistvale {

double normalizedFraction(double value, double fallback) {
  // Has to come first: infinity would otherwise be clamped to 1, and NaN, failing both comparisons
  // below, would be returned unchanged.
  if (!std::isfinite(value)) return fallback;
  if (value <= 0) return 0;
  if (value > 1) return 1;
  return value;
}

double normalizedBrightness(double value) {
  // Without this test NaN would come out as 0.2, because std::max keeps its first argument when
  // the comparison is false.
  if (!std::isfinite(value)) return SnowSettings::kDefaultLightBrightness;
  // 0.05 becomes 0.2 and 1.4 becomes 1, so lights that are on cannot be dimmed to nothing by a
  // stored value.
  return std::min(std::max(0.2, value), 1.0);
}

// The parameters carry the names of the members, so inside the parentheses each name means the
// argument. Many neighbouring parameters are bools: two swapped arguments still compile, so
// callers must keep the declared order.
SnowSettings::SnowSettings(SnowTheme theme, double density, double wind, double accumulationDepth,
                           bool accumulationEnabled, bool pauseInFullscreen, bool lowPowerThrottle,
                           bool isPaused, bool lightsEnabled, LightBulbStyle lightStyle,
                           LightEffectMode lightEffect, double lightBrightness, bool iciclesEnabled,
                           bool santaAutoSurpriseEnabled, bool cursorTrailEnabled,
                           bool frostVignetteEnabled, bool soundEffectsEnabled,
                           bool holdOptionForPlayMode, bool christmasTreeEnabled,
                           AppLanguage appLanguage, bool restoreWallpaperOnQuit)
    : theme(theme),
      density(normalizedFraction(density, kDefaultDensity)),
      wind(normalizedFraction(wind, kDefaultWind)),
      accumulationDepth(normalizedFraction(accumulationDepth, kDefaultAccumulationDepth)),
      accumulationEnabled(accumulationEnabled),
      pauseInFullscreen(pauseInFullscreen),
      lowPowerThrottle(lowPowerThrottle),
      isPaused(isPaused),
      lightsEnabled(lightsEnabled),
      lightStyle(lightStyle),
      lightEffect(lightEffect),
      lightBrightness(normalizedBrightness(lightBrightness)),
      iciclesEnabled(iciclesEnabled),
      santaAutoSurpriseEnabled(santaAutoSurpriseEnabled),
      cursorTrailEnabled(cursorTrailEnabled),
      frostVignetteEnabled(frostVignetteEnabled),
      soundEffectsEnabled(soundEffectsEnabled),
      holdOptionForPlayMode(holdOptionForPlayMode),
      christmasTreeEnabled(christmasTreeEnabled),
      appLanguage(appLanguage),
      restoreWallpaperOnQuit(restoreWallpaperOnQuit) {}

Result<nlohmann::ordered_json> SnowSettings::encode() const {
  // The JSON writer would turn a non-finite number into null, which reads back as the
  // default and silently loses the user's other settings on the next launch.
  const std::pair<const char*, double> numbers[] = {{"density", density},
                                                    {"wind", wind},
                                                    {"accumulationDepth", accumulationDepth},
                                                    {"lightBrightness", lightBrightness}};
  // The first offending number in the order above ends the encoding, so the error names a single
  // key. Only a direct assignment can bring one here.
  for (const auto& [key, number] : numbers) {
    if (!std::isfinite(number)) {
      return makeError(std::string("SnowSettings::encode(): ") + key + " is not a finite number");
    }
  }

  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  // The keys must stay equal to the ones decode() asks for: a key spelled differently there counts
  // as absent and quietly gives the default.
  object["theme"] = rawValue(theme);
  object["density"] = density;
  object["wind"] = wind;
  object["accumulationDepth"] = accumulationDepth;
  object["accumulationEnabled"] = accumulationEnabled;
  object["pauseInFullscreen"] = pauseInFullscreen;
  object["lowPowerThrottle"] = lowPowerThrottle;
  object["isPaused"] = isPaused;
  object["lightsEnabled"] = lightsEnabled;
  object["lightStyle"] = rawValue(lightStyle);
  object["lightEffect"] = rawValue(lightEffect);
  object["lightBrightness"] = lightBrightness;
  object["iciclesEnabled"] = iciclesEnabled;
  object["santaAutoSurpriseEnabled"] = santaAutoSurpriseEnabled;
  object["cursorTrailEnabled"] = cursorTrailEnabled;
  object["frostVignetteEnabled"] = frostVignetteEnabled;
  object["soundEffectsEnabled"] = soundEffectsEnabled;
  object["holdOptionForPlayMode"] = holdOptionForPlayMode;
  object["christmasTreeEnabled"] = christmasTreeEnabled;
  object["appLanguage"] = rawValue(appLanguage);
  object["restoreWallpaperOnQuit"] = restoreWallpaperOnQuit;
  return object;
}

Result<std::string> SnowSettings::encodeToText() const {
  auto object = encode();
  if (!object) return Unexpected{object.error()};
  // Strict UTF-8: every string we write is one of our own raw values.
  return object->dump();
}

namespace {

// Reads one key of the settings object, field by field, keeping the first failure.
class FieldReader {
public:
  explicit FieldReader(const nlohmann::json& object) : object_(object) {}

  // Integers pass is_number() too, so a stored 1 reads as 1.0. The fallback serves non-finite
  // numbers only; for an absent key the field keeps the value it already has.
  void number(const char* key, double& field, double fallback) {
    const nlohmann::json* value = lookup(key);
    if (value == nullptr) return;
    if (!value->is_number()) return fail(key, "expected a number");
    field = normalizedFraction(value->get<double>(), fallback);
  }

  void brightness(const char* key, double& field) {
    const nlohmann::json* value = lookup(key);
    if (value == nullptr) return;
    if (!value->is_number()) return fail(key, "expected a number");
    field = normalizedBrightness(value->get<double>());
  }

  // No conversion from numbers: a stored 0 or 1 is a wrong type and fails the reading.
  void boolean(const char* key, bool& field) {
    const nlohmann::json* value = lookup(key);
    if (value == nullptr) return;
    if (!value->is_boolean()) return fail(key, "expected a Boolean");
    field = value->get<bool>();
  }

  // A strict enumeration: any string other than a raw value fails the whole reading.
  template <typename E>
  void strictCase(const char* key, E& field) {
    const nlohmann::json* value = lookup(key);
    if (value == nullptr) return;
    if (!value->is_string()) return fail(key, "expected a string");
    const auto& text = value->get_ref<const std::string&>();
    auto parsed = fromRawValue<E>(text);
    if (!parsed) return fail(key, "unknown value \"" + text + "\"");
    field = *parsed;
  }

  // A lenient enumeration: older names map to current cases, unknown strings to a default.
  template <typename E>
  void storedCase(const char* key, E& field, E (*fromStored)(std::string_view)) {
    const nlohmann::json* value = lookup(key);
    if (value == nullptr) return;
    // The leniency covers strings only; a number or an object under this key still fails the whole
    // reading.
    if (!value->is_string()) return fail(key, "expected a string");
    field = fromStored(value->get_ref<const std::string&>());
  }

  bool failed() const { return failed_; }
  const std::string& failure() const { return failure_; }

private:
  // The value of a key, or nullptr when the key is absent or null (or reading already failed).
  const nlohmann::json* lookup(const char* key) const {
    // Once a reading has failed, each later call stops here, so fail() runs at most once and
    // failure_ keeps the first message.
    if (failed_) return nullptr;
    auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) return nullptr;
    return &*it;
  }

  void fail(const char* key, const std::string& why) {
    failed_ = true;
    failure_ = std::string("SnowSettings::decode(): ") + key + ": " + why;
  }

  // Held by reference, so the JSON object must outlive the reader.
  const nlohmann::json& object_;
  bool failed_ = false;
  std::string failure_;
};

}  // namespace

Result<SnowSettings> SnowSettings::decode(const nlohmann::json& value) {
  // Without this check an array or a number, having no keys to find, would read as a complete
  // default record.
  if (!value.is_object()) return makeError("SnowSettings::decode(): not a JSON object");

  // Starts with the defaults, since the reader leaves a field untouched when its key is absent or
  // null. Keys not asked for below are ignored, and a later encode() does not write them back.
  SnowSettings settings;
  FieldReader read(value);
  read.strictCase("theme", settings.theme);
  read.number("density", settings.density, kDefaultDensity);
  read.number("wind", settings.wind, kDefaultWind);
  read.number("accumulationDepth", settings.accumulationDepth, kDefaultAccumulationDepth);
  read.boolean("accumulationEnabled", settings.accumulationEnabled);
  read.boolean("pauseInFullscreen", settings.pauseInFullscreen);
  read.boolean("lowPowerThrottle", settings.lowPowerThrottle);
  read.boolean("isPaused", settings.isPaused);
  read.boolean("lightsEnabled", settings.lightsEnabled);
  // The two light fields are lenient, unlike theme and appLanguage: "rainbowWave" under
  // lightEffect reads as warmWave, while an unknown theme string rejects the record.
  read.storedCase("lightStyle", settings.lightStyle, &lightBulbStyleFromStored);
  read.storedCase("lightEffect", settings.lightEffect, &lightEffectModeFromStored);
  read.brightness("lightBrightness", settings.lightBrightness);
  read.boolean("iciclesEnabled", settings.iciclesEnabled);
  read.boolean("santaAutoSurpriseEnabled", settings.santaAutoSurpriseEnabled);
  read.boolean("cursorTrailEnabled", settings.cursorTrailEnabled);
  read.boolean("frostVignetteEnabled", settings.frostVignetteEnabled);
  read.boolean("soundEffectsEnabled", settings.soundEffectsEnabled);
  read.boolean("holdOptionForPlayMode", settings.holdOptionForPlayMode);
  read.boolean("christmasTreeEnabled", settings.christmasTreeEnabled);
  read.strictCase("appLanguage", settings.appLanguage);
  read.boolean("restoreWallpaperOnQuit", settings.restoreWallpaperOnQuit);
  // One check after the last field is enough because the failure sticks; the partly filled
  // settings are dropped.
  if (read.failed()) return makeError(read.failure());
  return settings;
}

Result<SnowSettings> SnowSettings::decodeFromText(std::string_view text) {
  // With exceptions off, a syntax error yields a discarded value, which has to be tested before
  // use. Empty text ends that way as well, whereas the text "null" parses and is then refused by
  // decode() as not an object.
  auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return makeError("SnowSettings::decode(): not valid JSON");
  return decode(value);
}

int SnowSettings::targetAmbientCount() const {
  // A non-finite density can only come from a direct assignment; it counts as the default.
  const double d = std::isfinite(density) ? density : kDefaultDensity;
  // Clamps again because an assigned density may lie outside 0…1: 3 counts as 1 and gives 2800.
  // The default 0.65 gives 800 + 1300 = 2100.
  const double v = d <= 0 ? 800.0 : 800.0 + 2000.0 * std::min(d, 1.0);
  // Rounds before the cast, which alone would cut a result just below a whole number down by one.
  return static_cast<int>(std::round(v));
}

float SnowSettings::maxSnowDepth() const {
  const double depth =
      std::isfinite(accumulationDepth) ? accumulationDepth : kDefaultAccumulationDepth;
  const double c = depth <= 0 ? 0.0 : std::min(depth, 1.0);
  // Depth 0 still leaves 6, and the default 0.62 gives 17.36 + 6 = 23.36. The accumulationEnabled
  // flag plays no part here.
  return static_cast<float>(c) * 28.0f + 6.0f;
}

}  // namespace mistvale
