/*
 * Turns locale variables, read through one replaceable lookup function, into an ordered list of
 * language tags without duplicates, with the entries of LANGUAGE ahead of the locale itself.
 */
#include "platform/localization/environment_preferred_languages.h"

#include <algorithm>
#include <cstdlib>

namespace mistvale {

EnvironmentPreferredLanguages::EnvironmentPreferredLanguages()
    : lookup_([](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
      }) {}

EnvironmentPreferredLanguages::EnvironmentPreferredLanguages(Lookup lookup)
    : lookup_(std::move(lookup)) {}

std::string languageTagFromLocaleName(const std::string& localeName) {
  std::string tag = localeName.substr(0, localeName.find_first_of(".@"));
  // Compared after the suffix is cut, so "C.UTF-8" names no language either.
  if (tag == "C" || tag == "POSIX") return {};
  std::replace(tag.begin(), tag.end(), '_', '-');
  return tag;
}

std::vector<std::string> EnvironmentPreferredLanguages::preferredLanguages() const {
  std::string locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    // A variable set to an empty string counts as unset, and the next one is tried.
    if (auto value = lookup_(name); value && !value->empty()) {
      locale = *value;
      break;
    }
  }
  const std::string localeTag = languageTagFromLocaleName(locale);

  std::vector<std::string> languages;
  auto add = [&languages](const std::string& tag) {
    if (!tag.empty() && std::find(languages.begin(), languages.end(), tag) == languages.end()) {
      languages.push_back(tag);
    }
  };
  if (!localeTag.empty()) {
    if (auto list = lookup_("LANGUAGE")) {
      std::size_t start = 0;
      while (start <= list->size()) {
        // The last entry has no colon, so its end is the list's size: "de:fr" is cut at 0 to 2 and
        // 3 to 5, then start becomes 6 and the loop ends.
        const std::size_t end = std::min(list->find(':', start), list->size());
        add(languageTagFromLocaleName(list->substr(start, end - start)));
        start = end + 1;
      }
    }
  }
  add(localeTag);
  return languages;
}

}  // namespace mistvale
