/*
 * Reads the main group of a desktop entry into an ordered list of raw key and value pairs and
 * interprets a value only when it is asked for. Parsing keeps escapes and repeated keys as they
 * are; the typed getters look up the raw text, then decode it, and return nothing for a missing or
 * malformed value.
 */
#include "core/login/desktop_entry.h"

#include <utility>

#include "core/base/regular_file.h"

namespace mistvale {
namespace {

constexpr std::string_view kMainGroup = "[Desktop Entry]";

std::string_view trimmedLeft(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  return text;
}

std::string_view trimmedRight(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

// Lines without "=" or with an empty key are skipped; only a text without the main group fails as
// a whole.
std::optional<DesktopEntry> DesktopEntry::parse(std::string_view text) {
  DesktopEntry entry;
  bool sawMainGroup = false;
  bool inMainGroup = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack a newline; taking the whole rest then ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    const std::string_view content = trimmedLeft(line);
    if (content.empty() || content.front() == '#') continue;
    if (content.front() == '[') {
      // Any other group header switches collecting off, so a Name in a later group cannot replace
      // the main one.
      inMainGroup = trimmedRight(content) == kMainGroup;
      sawMainGroup = sawMainGroup || inMainGroup;
      continue;
    }
    if (!inMainGroup) continue;
    const std::size_t equals = content.find('=');
    if (equals == std::string_view::npos) continue;
    // Blanks around the "=" belong to neither the key nor the value; blanks at the end of the
    // value are part of it (an escaped blank, "\s", keeps a leading one).
    const std::string_view key = trimmedRight(content.substr(0, equals));
    const std::string_view value = trimmedLeft(content.substr(equals + 1));
    if (key.empty()) continue;
    entry.values_.emplace_back(std::string(key), std::string(value));
  }
  if (!sawMainGroup) return std::nullopt;
  return entry;
}

Result<DesktopEntry> DesktopEntry::read(const std::filesystem::path& path) {
  const std::string where = "DesktopEntry::read(): " + path.string() + ": ";
  const RegularFileText file = readRegularFile(path, kLargestFile);
  // A failed read is reported with its own reason, before any parsing.
  if (file.outcome != RegularFileText::Outcome::read) return makeError(where + file.failure);
  const std::string& text = file.text;
  std::optional<DesktopEntry> entry = parse(text);
  if (!entry) return makeError(where + "no [Desktop Entry] group");
  return std::move(*entry);
}

// Searches from the back, so the last of several equal keys wins. The pointer refers to the
// entry's own storage.
const std::string* DesktopEntry::rawValue(std::string_view key) const {
  for (auto it = values_.rbegin(); it != values_.rend(); ++it) {
    if (it->first == key) return &it->second;
  }
  return nullptr;
}

std::optional<std::string> DesktopEntry::string(std::string_view key) const {
  const std::string* raw = rawValue(key);
  if (raw == nullptr) return std::nullopt;
  std::string value;
  value.reserve(raw->size());
  for (std::size_t i = 0; i < raw->size(); ++i) {
    const char c = (*raw)[i];
    if (c != '\\') {
      value.push_back(c);
      continue;
    }
    // A backslash at the very end has nothing to escape, so the value counts as malformed.
    if (++i == raw->size()) return std::nullopt;
    switch ((*raw)[i]) {
      case 's': value.push_back(' '); break;
      case 'n': value.push_back('\n'); break;
      case 't': value.push_back('\t'); break;
      case 'r': value.push_back('\r'); break;
      case '\\': value.push_back('\\'); break;
      default: return std::nullopt;
    }
  }
  return value;
}

std::optional<bool> DesktopEntry::boolean(std::string_view key) const {
  const std::string* raw = rawValue(key);
  if (raw == nullptr) return std::nullopt;
  // Parsing keeps trailing blanks, so "true " would not match without this trim.
  const std::string_view value = trimmedRight(*raw);
  // GLib's key-file reader, which most desktops use, also takes 1 and 0.
  if (value == "true" || value == "1") return true;
  if (value == "false" || value == "0") return false;
  return std::nullopt;
}

}  // namespace mistvale
