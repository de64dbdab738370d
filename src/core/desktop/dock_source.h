#pragma once

#include <cstdint>
#include <optional>

#include "core/desktop/preference_value.h"

namespace mistvale {

// What the platform knows of the Dock (or the desktop panel that stands in for it). Used on
// the main thread only.
class DockSource {
public:
  virtual ~DockSource() = default;

  // The Dock's own preference domain as a dictionary (keys such as "tilesize",
  // "orientation", "autohide", "persistent-apps"), read only; absent when the domain cannot
  // be opened.
  [[nodiscard]] virtual std::optional<PreferenceValue> readPreferencesDomain() const = 0;

  // The process identifier of the running Dock; absent when there is none.
  [[nodiscard]] virtual std::optional<std::int32_t> dockProcessID() const = 0;
};

// The Dock source of a desktop without a Dock: no preferences, no process.
class NullDockSource final : public DockSource {
public:
  [[nodiscard]] std::optional<PreferenceValue> readPreferencesDomain() const override {
    return std::nullopt;
  }
  [[nodiscard]] std::optional<std::int32_t> dockProcessID() const override { return std::nullopt; }
};

}  // namespace mistvale
