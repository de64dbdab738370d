/*
 * Turns the language enums into fixed text and a resolved language into its setting; the returned
 * views point at string literals, so they stay valid for the whole run.
 */
#include "core/settings/app_language.h"

namespace mistvale {

std::string_view rawValue(AppLanguage language) {
  switch (language) {
    case AppLanguage::system: return "system";
    case AppLanguage::zhHans: return "zh-Hans";
    case AppLanguage::en: return "en";
  }
  // Reached only by a value outside the enumerators.
  return "system";
}

std::string_view rawValue(ResolvedLanguage language) {
  return language == ResolvedLanguage::zhHans ? "zh-Hans" : "en";
}

std::string_view shortLabel(ResolvedLanguage language) {
  return language == ResolvedLanguage::zhHans ? "中文" : "EN";
}

AppLanguage appLanguage(ResolvedLanguage language) {
  return language == ResolvedLanguage::zhHans ? AppLanguage::zhHans : AppLanguage::en;
}

}  // namespace mistvale
