// Feeds arbitrary bytes to the settings file reader and the settings record's decoder: the
// text is read as a store file, the value is copied and written out (both recurse per level
// in the JSON library), the record under its key is decoded, and a decoded record must come
// back unchanged from its own JSON text. Any crash, sanitizer report or broken round trip is
// a finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/settings/settings_storage.h"
#include "core/settings/snow_settings.h"
#include "core/settings/user_defaults_store.h"

namespace {

using namespace mistvale;

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Files past the limit are refused before they are parsed; larger inputs say nothing new.
  if (size > UserDefaultsStore::kMaxFileSize) return -1;
  const auto parsed = UserDefaultsStore::parseText(text);
  if (!parsed) return 0;

  const nlohmann::json copy = *parsed;
  check(copy == *parsed);
  const std::string written = copy.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  check(UserDefaultsStore::parseText(written).has_value());

  const auto record = parsed->find(SettingsStorage::kKey);
  if (record == parsed->end()) return 0;
  const auto decoded = SnowSettings::decode(*record);
  if (!decoded) return 0;
  const auto encoded = decoded->encodeToText();
  check(encoded.has_value());
  const auto again = SnowSettings::decodeFromText(*encoded);
  check(again.has_value() && *again == *decoded);
  return 0;
}
