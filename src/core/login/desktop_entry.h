#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mistvale {

// The "[Desktop Entry]" group of a freedesktop desktop entry, read the way the desktops'
// key-file parsers read it: comments and blank lines skipped, other groups ignored, a key
// given twice keeps its last value, and localized keys ("Name[de]") are keys of their own.
class DesktopEntry {
public:
  // Absent when the text holds no "[Desktop Entry]" group.
  [[nodiscard]] static std::optional<DesktopEntry> parse(std::string_view text);

  // The value of `key` with its string escapes (\s, \n, \t, \r, \\) resolved; absent when the
  // key is missing or its value holds an escape that the format does not know.
  [[nodiscard]] std::optional<std::string> string(std::string_view key) const;
  // "true" or "false" (or 1 and 0); absent when the key is missing or holds anything else.
  [[nodiscard]] std::optional<bool> boolean(std::string_view key) const;

private:
  [[nodiscard]] const std::string* rawValue(std::string_view key) const;

  // Keys and their values as written, in file order.
  std::vector<std::pair<std::string, std::string>> values_;
};

}  // namespace mistvale
