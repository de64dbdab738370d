#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/localization/preferred_languages_source.h"
#include "core/settings/app_language.h"

namespace mistvale {

// Resolves the interface language from the setting, the installation's optional default
// and the system's preferred languages, reading the last two afresh on every call so that
// a change of the user's languages takes effect at the next resolution.
class InterfaceLanguage {
public:
  using BundleDefault = std::function<std::optional<std::string>()>;

  // `preferred` must outlive this object.
  InterfaceLanguage(BundleDefault bundleDefault, const PreferredLanguagesSource& preferred)
      : bundleDefault_(std::move(bundleDefault)), preferred_(preferred) {}

  [[nodiscard]] ResolvedLanguage resolve(AppLanguage choice) const;

private:
  BundleDefault bundleDefault_;
  const PreferredLanguagesSource& preferred_;
};

}  // namespace mistvale
