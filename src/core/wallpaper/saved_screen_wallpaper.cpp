/*
 * Turns the map of saved display pictures into JSON and back. Encoding sends each path and desktop
 * value through putByteString(), which adds hexadecimal digits only for text that is not UTF-8;
 * decoding mirrors this with takeByteString(), where the digits win over the text. Display keys
 * and value names are written without that treatment. Optional fields are left out rather than
 * written as null, and decoding gives up the whole map at the first malformed entry, so a caller
 * never gets a partial one.
 */
#include "core/wallpaper/saved_screen_wallpaper.h"

#include <limits>

#include "core/base/utf8_text.h"

namespace mistvale {
namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";

// Upper case is accepted too, although putByteString() writes lower case; -1 makes
// takeByteString() refuse the whole value.
int hexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

// The member `name` of an object, or null.
const nlohmann::json& memberOrNull(const nlohmann::json& object, const char* name) {
  // Static, so that the returned reference outlives the call; a member that is found lives only as
  // long as `object`.
  static const nlohmann::json kNull;
  const auto found = object.find(name);
  return found == object.end() ? kNull : *found;
}

}  // namespace

JsonByteString putByteString(std::string_view value) {
  if (isValidUtf8(value)) return {nlohmann::json(std::string(value)), nullptr};
  std::string digits;
  digits.reserve(value.size() * 2);
  for (const char c : value) {
    // A plain char may be negative from 0x80 up, and shifting it would index outside the digits.
    // Byte 0xe9 gives 14 and 9, so "e9".
    const auto byte = static_cast<unsigned char>(c);
    digits.push_back(kHexDigits[byte >> 4]);
    digits.push_back(kHexDigits[byte & 0xf]);
  }
  return {nlohmann::json(withInvalidUtf8Replaced(value)), nlohmann::json(std::move(digits))};
}

std::optional<std::string> takeByteString(const nlohmann::json& text, const nlohmann::json& bytes) {
  if (!text.is_string()) return std::nullopt;
  if (bytes.is_null()) return text.get<std::string>();
  if (!bytes.is_string()) return std::nullopt;
  const auto& digits = bytes.get_ref<const std::string&>();
  // The loop takes two digits per byte, so an odd count cannot be whole bytes. "e9" becomes 14 *
  // 16 + 9 = 233; no digits at all give an empty value.
  if (digits.size() % 2 != 0) return std::nullopt;
  std::string value;
  value.reserve(digits.size() / 2);
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const int high = hexValue(digits[i]);
    const int low = hexValue(digits[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    value.push_back(static_cast<char>(high * 16 + low));
  }
  return value;
}

nlohmann::json encodeWallpaperBackups(const WallpaperBackupMap& backups) {
  nlohmann::json map = nlohmann::json::object();
  for (const auto& [key, saved] : backups) {
    auto path = putByteString(saved.path);
    nlohmann::json entry = {{"path", std::move(path.text)}};
    if (!path.bytes.is_null()) entry["pathBytes"] = std::move(path.bytes);
    // Tests presence, not value: a saved 0, like a saved false below, is still written.
    if (saved.imageScalingRawValue) entry["imageScalingRawValue"] = *saved.imageScalingRawValue;
    if (saved.allowClipping) entry["allowClipping"] = *saved.allowClipping;
    if (!saved.desktopValues.empty()) {
      nlohmann::json values = nlohmann::json::object();
      // Runs parallel to `values` under the same names, holding only the values that needed
      // digits.
      nlohmann::json valueBytes = nlohmann::json::object();
      for (const auto& [name, value] : saved.desktopValues) {
        auto put = putByteString(value);
        values[name] = std::move(put.text);
        if (!put.bytes.is_null()) valueBytes[name] = std::move(put.bytes);
      }
      entry["desktopValues"] = std::move(values);
      if (!valueBytes.empty()) entry["desktopValueBytes"] = std::move(valueBytes);
    }
    map[key] = std::move(entry);
  }
  return map;
}

namespace {

std::optional<SavedScreenWallpaper> decodeEntry(const nlohmann::json& entry) {
  if (!entry.is_object()) return std::nullopt;
  SavedScreenWallpaper saved;
  const auto path = entry.find("path");
  if (path == entry.end()) return std::nullopt;
  auto pathBytes = takeByteString(*path, memberOrNull(entry, "pathBytes"));
  if (!pathBytes) return std::nullopt;
  saved.path = std::move(*pathBytes);
  if (const auto scaling = entry.find("imageScalingRawValue"); scaling != entry.end()) {
    // A negative or fractional number is malformed; so is one beyond 32 bits.
    if (!scaling->is_number_unsigned()) return std::nullopt;
    // Read at 64 bits before the range check, because narrowing first would turn 4294967296 into 0
    // and let it through.
    const auto value = scaling->get<std::uint64_t>();
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    saved.imageScalingRawValue = static_cast<std::uint32_t>(value);
  }
  if (const auto clipping = entry.find("allowClipping"); clipping != entry.end()) {
    if (!clipping->is_boolean()) return std::nullopt;
    saved.allowClipping = clipping->get<bool>();
  }
  // A missing member and an explicit null both mean that every value is exact in its text.
  const auto& valueBytes = memberOrNull(entry, "desktopValueBytes");
  if (!valueBytes.is_null() && !valueBytes.is_object()) return std::nullopt;
  if (const auto values = entry.find("desktopValues"); values != entry.end()) {
    if (!values->is_object()) return std::nullopt;
    for (const auto& [name, value] : values->items()) {
      auto bytes = takeByteString(
          value, valueBytes.is_null() ? valueBytes : memberOrNull(valueBytes, name.c_str()));
      if (!bytes) return std::nullopt;
      saved.desktopValues[name] = std::move(*bytes);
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
    // The key is taken as it stands; its display number form is not checked here.
    backups.emplace(key, std::move(*saved));
  }
  return backups;
}

}  // namespace mistvale
