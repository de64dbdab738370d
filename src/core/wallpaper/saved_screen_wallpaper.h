#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace mistvale {

// The backup of one display's own picture: its file and how it was shown. An empty path records
// a display that showed no picture file (see WallpaperWorkspaceProtocol::showsNoPicture()).
// Equal when every field is equal.
struct SavedScreenWallpaper {
  std::string path;
  std::optional<std::uint32_t> imageScalingRawValue;
  std::optional<bool> allowClipping;
  // What the desktop reported beyond scaling and clipping (see WallpaperPictureOptions).
  std::map<std::string, std::string> desktopValues;

  friend bool operator==(const SavedScreenWallpaper&, const SavedScreenWallpaper&) = default;
};

// The backups by display key: the decimal display number without sign or leading zeros, behind
// its scope and a slash when the workspace has one (":1/123").
using WallpaperBackupMap = std::map<std::string, SavedScreenWallpaper>;

// The stored form: one object whose members are display keys, each an object with "path"
// (a string), and "imageScalingRawValue" (a non-negative integer), "allowClipping" (true or
// false) and "desktopValues" (an object of strings) when present. Other members are ignored.
[[nodiscard]] nlohmann::json encodeWallpaperBackups(const WallpaperBackupMap& backups);
// All or nothing: absent when `value` is not an object of that shape, any entry included.
[[nodiscard]] std::optional<WallpaperBackupMap> decodeWallpaperBackups(const nlohmann::json& value);

}  // namespace mistvale
