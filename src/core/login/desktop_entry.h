#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/result.h"

namespace mistvale {

// The "[Desktop Entry]" group of a freedesktop desktop entry, read the way the desktops'
// key-file parsers read it: comments and blank lines skipped, other groups ignored, and
// localized keys ("Name[de]") are keys of their own.
//
// A key given twice in the group makes the file invalid by the format's own rules, yet the
// desktops do not refuse it: GLib's key-file reader, through which GNOME's session and the
// sessions derived from it read autostart and application entries, answers every lookup with
// the last value. So does this reader, so that what it says an entry starts is what the
// desktop starts; the application entries and the autostart entries Mistvale writes name each
// key once. This is the one reader of desktop entries in Mistvale: the login item and the
// search for the installed copy both go through it.
class DesktopEntry {
public:
  // The largest file read as a desktop entry. An application or autostart entry is a few
  // lines, a few kilobytes with all its translations; anything this large is not one.
  static constexpr std::size_t kLargestFile = std::size_t{1} << 20;

  // Absent when the text holds no "[Desktop Entry]" group.
  [[nodiscard]] static std::optional<DesktopEntry> parse(std::string_view text);

  // Reads and parses the file at `path`. Only a regular file is read, and reading never waits:
  // the file is opened without blocking (a FIFO or a device under a ".desktop" name would
  // otherwise hold the open until a writer came), checked to be a regular file on the open
  // descriptor, and read up to kLargestFile. A symbolic link is followed, as the desktops
  // follow it, to a regular file only. The error names the file and the reason.
  [[nodiscard]] static Result<DesktopEntry> read(const std::filesystem::path& path);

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
