#pragma once

#include <functional>
#include <utility>

#include "core/settings/snow_settings.h"

namespace mistvale {

// The popover's two-way access to the user's settings: reading gives the current record,
// writing hands a whole record back to the application state, which saves and propagates it.
struct SettingsBinding {
  std::function<SnowSettings()> get;
  std::function<void(const SnowSettings&)> set;

  // Writes the current record with one change made by `change`, as one assignment.
  template <typename Change>
  void update(Change&& change) const {
    SnowSettings settings = get();
    std::forward<Change>(change)(settings);
    set(settings);
  }
};

}  // namespace mistvale
