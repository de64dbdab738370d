#include "core/wallpaper/saved_screen_wallpaper.h"

#include <limits>

namespace mistvale {

nlohmann::json encodeWallpaperBackups(const WallpaperBackupMap& backups) {
  nlohmann::json map = nlohmann::json::object();
  for (const auto& [key, saved] : backups) {
    nlohmann::json entry = {{"path", saved.path}};
    if (saved.imageScalingRawValue) entry["imageScalingRawValue"] = *saved.imageScalingRawValue;
    if (saved.allowClipping) entry["allowClipping"] = *saved.allowClipping;
    if (!saved.desktopValues.empty()) entry["desktopValues"] = saved.desktopValues;
    map[key] = std::move(entry);
  }
  return map;
}

namespace {

std::optional<SavedScreenWallpaper> decodeEntry(const nlohmann::json& entry) {
  if (!entry.is_object()) return std::nullopt;
  SavedScreenWallpaper saved;
  const auto path = entry.find("path");
  if (path == entry.end() || !path->is_string()) return std::nullopt;
  saved.path = path->get<std::string>();
  if (const auto scaling = entry.find("imageScalingRawValue"); scaling != entry.end()) {
    // A negative or fractional number is malformed; so is one beyond 32 bits.
    if (!scaling->is_number_unsigned()) return std::nullopt;
    const auto value = scaling->get<std::uint64_t>();
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    saved.imageScalingRawValue = static_cast<std::uint32_t>(value);
  }
  if (const auto clipping = entry.find("allowClipping"); clipping != entry.end()) {
    if (!clipping->is_boolean()) return std::nullopt;
    saved.allowClipping = clipping->get<bool>();
  }
  if (const auto values = entry.find("desktopValues"); values != entry.end()) {
    if (!values->is_object()) return std::nullopt;
    for (const auto& [name, value] : values->items()) {
      if (!value.is_string()) return std::nullopt;
      saved.desktopValues[name] = value.get<std::string>();
    }
  }
  return saved;
}

}  // namespace

std::optional<WallpaperBackupMap> decodeWallpaperBackups(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  WallpaperBackupMap backups;
  for (const auto& [key, entry] : value.items()) {
    auto saved = decodeEntry(entry);
    if (!saved) return std::nullopt;
    backups.emplace(key, std::move(*saved));
  }
  return backups;
}

}  // namespace mistvale
