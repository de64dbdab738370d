/*
 * Passes the setting, the installation's default and the preferred languages to AppLocalization,
 * which makes the choice.
 */
#include "core/app/interface_language.h"

#include "core/localization/app_localization.h"

namespace mistvale {

ResolvedLanguage InterfaceLanguage::resolve(AppLanguage choice) const {
  const auto preferred = preferred_.preferredLanguages();
  // Calling an empty std::function would throw.
  return AppLocalization::resolve(choice, bundleDefault_ ? bundleDefault_() : std::nullopt,
                                  preferred);
}

}  // namespace mistvale
