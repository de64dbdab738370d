#pragma once

#include <string_view>

#include "core/settings/snow_settings.h"
#include "core/settings/user_defaults.h"

namespace mistvale {

// Loads and saves the settings record under its one key in the user defaults.
class SettingsStorage {
 public:
  static constexpr std::string_view kKey = "com.mistvale.preferences.v1";

  // `defaults` must outlive the storage.
  explicit SettingsStorage(UserDefaults& defaults) : defaults_(defaults) {}

  // The stored record; the default record when nothing is stored or the stored value does
  // not decode (an unknown theme or language, a wrong type). What is stored stays in place
  // until the next save replaces it.
  [[nodiscard]] SnowSettings load() const;
  // Writes the record at once. A record that cannot be encoded is dropped silently; a write
  // that fails is logged once until a later write succeeds again.
  void save(const SnowSettings& settings);

 private:
  UserDefaults& defaults_;
  bool writeFailureLogged_ = false;
};

}  // namespace mistvale
