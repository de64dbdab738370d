#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/localization/preferred_languages_source.h"

namespace mistvale {

// The preferred languages as the POSIX locale environment gives them: the LANGUAGE priority
// list (honoured, as gettext does, only when a locale other than C is in effect), then the
// locale of LC_ALL, LC_MESSAGES or LANG, whichever is set first. Locale names become tags:
// "zh_CN.UTF-8" reads as "zh-CN"; "C" and "POSIX" name no language.
class EnvironmentPreferredLanguages final : public PreferredLanguagesSource {
public:
  using Lookup = std::function<std::optional<std::string>(const char* name)>;

  // Reads the process environment.
  EnvironmentPreferredLanguages();
  // Reads variables through `lookup` (tests pass a table).
  explicit EnvironmentPreferredLanguages(Lookup lookup);

  [[nodiscard]] std::vector<std::string> preferredLanguages() const override;

private:
  Lookup lookup_;
};

// "zh_CN.UTF-8@pinyin" → "zh-CN"; an empty string for "C", "POSIX" or an empty name.
[[nodiscard]] std::string languageTagFromLocaleName(const std::string& localeName);

}  // namespace mistvale
