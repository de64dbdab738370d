/*
 * Keeps the settings as one JSON value: saving encodes the record to text and parses that into the
 * stored value, and loading decodes it again.
 */
#include "app/state/settings_storage.h"

#include <nlohmann/json.hpp>

#include "core/base/log.h"

namespace mistvale {

SnowSettings SettingsStorage::load() const {
  const auto stored = defaults_.value(kKey);
  if (!stored) return SnowSettings{};
  return SnowSettings::decode(*stored).value_or(SnowSettings{});
}

void SettingsStorage::save(const SnowSettings& settings) {
  const auto text = settings.encodeToText();
  if (!text) return;
  // With exceptions off, text that fails to parse gives a discarded value instead of throwing.
  const auto written = defaults_.setValue(kKey, nlohmann::json::parse(*text, nullptr, false));
  if (written) {
    writeFailureLogged_ = false;
  } else if (!writeFailureLogged_) {
    writeFailureLogged_ = true;
    logWarning("SettingsStorage::save(): settings not saved: " + written.error().message);
  }
}

}  // namespace mistvale
