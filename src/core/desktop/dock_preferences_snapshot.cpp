/*
 * Turns a loosely typed preference dictionary into a normalised tile size, edge, auto-hide flag
 * and tile count. Each key is looked up and type-checked on its own, so a missing or malformed
 * entry falls back to its default without spoiling the rest. The application lists then go through
 * the tile count, which drops recents that are already counted, and the constructor applies the
 * final limits. No state is kept between calls.
 */
#include "core/desktop/dock_preferences_snapshot.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <string_view>

#include "core/desktop/dock_source.h"
#include "core/desktop/geometry.h"

namespace mistvale {
namespace {

constexpr double kMinTileSize = 16;
constexpr double kMaxTileSize = 128;
constexpr std::int64_t kMinItemCount = 2;
// The Finder and the Trash (or their panel counterparts) always take a tile each.
constexpr std::int64_t kFixedTiles = 2;

// Null means that the key is absent or that the value is no dictionary, so callers need a single
// check. The pointer refers into the dictionary and must not outlive it.
const PreferenceValue* member(const PreferenceValue& dictionary, std::string_view key) {
  if (!dictionary.is_object()) return nullptr;
  const auto it = dictionary.find(key);
  return it == dictionary.end() ? nullptr : &*it;
}

// A list of dictionaries; absent, not a list, or a list with any element that is not a
// dictionary reads as empty.
PreferenceValue::array_t dictionaryList(const PreferenceValue& domain, std::string_view key) {
  const PreferenceValue* value = member(domain, key);
  if (value == nullptr || !value->is_array()) return {};
  for (const PreferenceValue& element : *value) {
    if (!element.is_object()) return {};
  }
  return value->get<PreferenceValue::array_t>();
}

// A list of anything; absent or not a list reads as empty.
PreferenceValue::array_t anyList(const PreferenceValue& domain, std::string_view key) {
  const PreferenceValue* value = member(domain, key);
  if (value == nullptr || !value->is_array()) return {};
  return value->get<PreferenceValue::array_t>();
}

// Only numbers are numbers; anything else reads as 0.
double numberOrZero(const PreferenceValue* value) {
  if (value == nullptr || !value->is_number()) return 0;
  return value->get<double>();
}

// A Boolean gives its value and a number is true when not zero; anything else is false.
bool boolOrFalse(const PreferenceValue* value) {
  if (value == nullptr) return false;
  if (value->is_boolean()) return value->get<bool>();
  if (value->is_number()) return value->get<double>() != 0;
  return false;
}

// Compares characters directly, so neither the locale nor a negative char value affects the
// result.
bool isWhiteSpaceOrLineBreak(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Identifiers and edge names are ASCII; other letters are kept as they are.
std::string asciiLowercased(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return result;
}

// The application's identifier, trimmed and lowercased; empty when it has none.
std::string bundleIdentifier(const PreferenceValue& entry) {
  const PreferenceValue* tileData = member(entry, "tile-data");
  if (tileData == nullptr || !tileData->is_object()) return {};
  const PreferenceValue* identifier = member(*tileData, "bundle-identifier");
  if (identifier == nullptr || !identifier->is_string()) return {};
  std::string_view text = identifier->get_ref<const std::string&>();
  // Trimming only narrows the view; the text is copied when it is lowercased. An identifier made
  // of white space alone ends up empty and so counts as none.
  while (!text.empty() && isWhiteSpaceOrLineBreak(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && isWhiteSpaceOrLineBreak(text.back()))
    text.remove_suffix(1);
  return asciiLowercased(text);
}

// Adds without overflowing: the counts come from outside and may be absurd.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  // A sum can overflow only when both operands have the same sign, so the sign of b tells which
  // limit to return: the maximum plus 2 stays at the maximum.
  if (__builtin_add_overflow(a, b, &sum)) {
    return b > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
  }
  return sum;
}

}  // namespace

// NaN is tested first because it fails every comparison: min would pass it on and max would then
// return 16 instead of 128.
DockPreferencesSnapshot::DockPreferencesSnapshot(double tileSize, DockPlacement orientation,
                                                 DockAutohide autohide, std::int64_t itemCount)
    : tileSize(std::isnan(tileSize) ? kMaxTileSize
                                    : std::max(kMinTileSize, std::min(tileSize, kMaxTileSize))),
      orientation(orientation),
      autohide(autohide == DockAutohide::on),
      itemCount(std::max(itemCount, kMinItemCount)) {}

DockPreferencesSnapshot DockPreferencesSnapshot::read(const DockSource& source,
                                                      std::int64_t extraItemCount) {
  return fromDomain(source.readPreferencesDomain(), extraItemCount);
}

DockPreferencesSnapshot DockPreferencesSnapshot::fromDomain(
    const std::optional<PreferenceValue>& domain, std::int64_t extraItemCount) {
  // The extra count is not added to the fallback's 12 items. An empty dictionary does not end
  // here: it gives tile size 48 and a count of 2 plus any positive extra.
  if (!domain || !domain->is_object()) {
    return DockPreferencesSnapshot(kFallbackTileSize, DockPlacement::bottom, DockAutohide::off,
                                   kFallbackItemCount);
  }

  double tileSize = numberOrZero(member(*domain, "tilesize"));
  // An absent, non-numeric, zero, negative or NaN size becomes 48 here, before any clamping. A
  // size of 10 passes and is raised to 16 by the constructor.
  if (!(tileSize > 0)) tileSize = kFallbackTileSize;

  DockPlacement orientation = DockPlacement::bottom;
  if (const PreferenceValue* value = member(*domain, "orientation");
      value != nullptr && value->is_string()) {
    const std::string name = asciiLowercased(value->get_ref<const std::string&>());
    // Any other name, "bottom" included, leaves the default in place.
    if (name == "left") orientation = DockPlacement::left;
    if (name == "right") orientation = DockPlacement::right;
  }

  const bool autohide = boolOrFalse(member(*domain, "autohide"));
  const PreferenceValue::array_t persistentApps = dictionaryList(*domain, "persistent-apps");
  // Elements of any type are accepted because only the length of this list is used, while the
  // application lists are searched for identifiers.
  const PreferenceValue::array_t persistentOthers = anyList(*domain, "persistent-others");

  // Recents are shown unless the value is a Boolean false. A number 0 leaves them shown, whereas
  // for auto-hide a number is read as a Boolean.
  bool showRecents = true;
  if (const PreferenceValue* value = member(*domain, "show-recents");
      value != nullptr && value->is_boolean()) {
    showRecents = value->get<bool>();
  }
  const PreferenceValue::array_t recentApps = dictionaryList(*domain, "recent-apps");

  const std::int64_t itemCount =
      countItems(persistentApps, persistentOthers, recentApps, showRecents, extraItemCount);
  return DockPreferencesSnapshot(tileSize, orientation,
                                 autohide ? DockAutohide::on : DockAutohide::off, itemCount);
}

// Example: persistent applications a and b, one other item, and recents B, c, c and one without an
// identifier. B matches b and the second c repeats the first, so two recents count: 2 + 1 + 2 + 2
// fixed tiles = 7.
std::int64_t DockPreferencesSnapshot::countItems(const PreferenceValue::array_t& persistentApps,
                                                 const PreferenceValue::array_t& persistentOthers,
                                                 const PreferenceValue::array_t& recentApps,
                                                 bool showRecents, std::int64_t extraItemCount) {
  // Seeded with the persistent applications so that a recent one among them is not counted twice.
  // Repeats within the persistent list still count, since its full size is added below.
  std::set<std::string, std::less<>> identifiers;
  for (const PreferenceValue& app : persistentApps) {
    std::string identifier = bundleIdentifier(app);
    if (!identifier.empty()) identifiers.insert(std::move(identifier));
  }

  std::int64_t countedRecents = 0;
  if (showRecents) {
    for (const PreferenceValue& app : recentApps) {
      std::string identifier = bundleIdentifier(app);
      if (identifier.empty()) {
        // Without an identifier there is nothing to compare, so each such entry takes a tile of
        // its own.
        ++countedRecents;
      } else if (identifiers.insert(std::move(identifier)).second) {
        // Reached only when the identifier was new to the set; inserting it also stops a later
        // recent with the same identifier from counting.
        ++countedRecents;
      }
    }
  }

  std::int64_t count = static_cast<std::int64_t>(persistentApps.size());
  count = saturatingAdd(count, static_cast<std::int64_t>(persistentOthers.size()));
  count = saturatingAdd(count, countedRecents);
  count = saturatingAdd(count, kFixedTiles);
  // A negative extra count is ignored, so it cannot take away tiles that were counted.
  if (extraItemCount > 0) count = saturatingAdd(count, extraItemCount);
  return std::max(count, kMinItemCount);
}

}  // namespace mistvale

std::size_t std::hash<mistvale::DockPreferencesSnapshot>::operator()(
    const mistvale::DockPreferencesSnapshot& snapshot) const {
  namespace gh = mistvale::geometry_hash;
  // Covers the four fields that the defaulted == compares, so equal snapshots hash alike.
  std::size_t seed = 0;
  gh::combine(seed, gh::ofDouble(snapshot.tileSize));
  gh::combine(seed, std::hash<mistvale::DockPlacement>{}(snapshot.orientation));
  gh::combine(seed, std::hash<bool>{}(snapshot.autohide));
  gh::combine(seed, std::hash<std::int64_t>{}(snapshot.itemCount));
  return seed;
}
