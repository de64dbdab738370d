#pragma once

#include <optional>

#include "core/localization/mistvale_string_key.h"
#include "core/vocabulary/winter_wallpaper_preset.h"

namespace mistvale {

// What the wallpaper service publishes: one record, replaced whole on the main thread, which
// the application state and the popover read.
struct WallpaperServiceState {
  // The winter preset the screens show, as stored; absent when none is.
  std::optional<WinterWallpaperPreset> activeWallpaper;
  // Some screen shows a winter picture whose original is kept: Restore has work to do.
  bool hasAppliedWallpaper = false;
  // A request is being prepared or set.
  bool isApplying = false;
  // What the last request or restore ended in, for the popover; absent when there is nothing
  // to say.
  std::optional<MistvaleStringKey> notice;

  friend bool operator==(const WallpaperServiceState&, const WallpaperServiceState&) = default;
};

}  // namespace mistvale
