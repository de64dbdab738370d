#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "core/base/result.h"

namespace mistvale {

// The user's persistent key-value defaults: each key holds one JSON value. Implementations
// are safe to call from any thread.
class UserDefaults {
public:
  virtual ~UserDefaults() = default;

  // The value stored under `key`, or nothing when the key is absent.
  [[nodiscard]] virtual std::optional<nlohmann::json> value(std::string_view key) const = 0;
  // Stores `value` under `key` and makes it durable before returning; on failure the
  // previously stored values stay in force.
  [[nodiscard]] virtual Result<void> setValue(std::string_view key, nlohmann::json value) = 0;
  // Keeps a copy of what is stored now where the user can find it, before a value that
  // could not be understood is replaced; `reason` says why, for the log.
  [[nodiscard]] virtual Result<void> keepCopyAside(std::string_view reason) = 0;
  // Removes `key` durably. This fallback stores null, which readers take as absent; a store
  // that can drop the key does so.
  [[nodiscard]] virtual Result<void> removeValue(std::string_view key) {
    return setValue(key, nullptr);
  }
};

}  // namespace mistvale
