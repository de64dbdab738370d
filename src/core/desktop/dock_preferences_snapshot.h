#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/desktop/dock_placement.h"
#include "core/desktop/preference_value.h"

namespace mistvale {

class DockSource;

// Whether the Dock hides itself until the pointer reaches its edge.
enum class DockAutohide : bool { off, on };

// The Dock's own preferences that size it. A plain value; the constructor normalises.
struct DockPreferencesSnapshot {
  // Tile size 48, bottom, no auto-hide, 12 items: what is assumed when the preferences cannot
  // be read.
  static constexpr double kFallbackTileSize = 48;
  static constexpr std::int64_t kFallbackItemCount = 12;

  // Clamps the tile size to 16…128 (a value that is not a number becomes 128) and raises an
  // item count below 2 to 2.
  DockPreferencesSnapshot(double tileSize, DockPlacement orientation, DockAutohide autohide,
                          std::int64_t itemCount);

  // Reads the Dock's preference domain through `source`; see fromDomain().
  [[nodiscard]] static DockPreferencesSnapshot read(const DockSource& source,
                                                    std::int64_t extraItemCount);

  // The snapshot of a preference domain (a dictionary), or the fallback values when the
  // domain could not be opened.
  [[nodiscard]] static DockPreferencesSnapshot fromDomain(
      const std::optional<PreferenceValue>& domain, std::int64_t extraItemCount);

  // The estimated number of tiles: every persistent application and other item, the recent
  // applications not already counted when recents are shown, two fixed tiles and a positive
  // extra count; never below 2. The application lists hold dictionaries.
  [[nodiscard]] static std::int64_t countItems(const PreferenceValue::array_t& persistentApps,
                                               const PreferenceValue::array_t& persistentOthers,
                                               const PreferenceValue::array_t& recentApps,
                                               bool showRecents, std::int64_t extraItemCount);

  friend bool operator==(const DockPreferencesSnapshot&, const DockPreferencesSnapshot&) = default;

  // The icon size in points, within 16…128.
  double tileSize = kFallbackTileSize;
  // The edge named in the preferences. Kept for completeness: the Dock's edge on a screen is
  // always taken from that screen's frames.
  DockPlacement orientation = DockPlacement::bottom;
  bool autohide = false;
  // The estimated number of tiles, at least 2.
  std::int64_t itemCount = kFallbackItemCount;
};

}  // namespace mistvale

template <>
struct std::hash<mistvale::DockPreferencesSnapshot> {
  std::size_t operator()(const mistvale::DockPreferencesSnapshot& snapshot) const;
};
