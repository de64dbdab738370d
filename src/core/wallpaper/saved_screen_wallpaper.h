#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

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
// A path or desktop value that is not UTF-8 (a file name's bytes) is kept as putByteString()
// keeps it, its bytes in "pathBytes" (a string) or "desktopValueBytes" (an object of strings).
[[nodiscard]] nlohmann::json encodeWallpaperBackups(const WallpaperBackupMap& backups);
// All or nothing: absent when `value` is not an object of that shape, any entry included.
[[nodiscard]] std::optional<WallpaperBackupMap> decodeWallpaperBackups(const nlohmann::json& value);

// A byte string in JSON, whose strings are Unicode: a Linux file name is any bytes (a Latin-1
// name, say), and dumping such a string would throw or, with replacement, lose the name. `text`
// is the string as it is when it is UTF-8, as such values were always stored; otherwise it has
// U+FFFD for each stray byte, for a reader that knows no better, and `bytes` (else null) holds
// the exact bytes as lower-case hexadecimal digits.
struct JsonByteString {
  nlohmann::json text;
  nlohmann::json bytes;
};
[[nodiscard]] JsonByteString putByteString(std::string_view value);
// The exact bytes of a value put so, from its `text` and its `bytes` (null when there are none);
// absent when `text` is not a string or `bytes` is neither null nor hexadecimal digits.
[[nodiscard]] std::optional<std::string> takeByteString(const nlohmann::json& text,
                                                        const nlohmann::json& bytes);

}  // namespace mistvale
