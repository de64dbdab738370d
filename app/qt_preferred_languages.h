#pragma once

#include "core/localization/preferred_languages_source.h"

namespace mistvale {

// The user's interface languages as Qt reads them from the system (QLocale::uiLanguages()
// of the system locale: LANGUAGE, LC_ALL, LC_MESSAGES, LANG), most preferred first.
class QtPreferredLanguages final : public PreferredLanguagesSource {
public:
  [[nodiscard]] std::vector<std::string> preferredLanguages() const override;
};

}  // namespace mistvale
