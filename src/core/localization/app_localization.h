#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/settings/app_language.h"

namespace mistvale {

// Works out the language the interface speaks. Stateless.
namespace AppLocalization {

// The key of the optional installation default in app-info.json.
inline constexpr std::string_view defaultLanguageInfoKey = "MistvaleDefaultLanguage";

// A pinned choice wins; otherwise a recognised installation default, otherwise the first of
// the system's preferred languages (Chinese when it begins with "zh"), otherwise English.
[[nodiscard]] ResolvedLanguage resolve(AppLanguage choice,
                                       const std::optional<std::string>& bundleDefault,
                                       std::span<const std::string> preferredLanguages);

}  // namespace AppLocalization

// Reads the installation's default language from the first of `appInfoFiles` that exists:
// the value of defaultLanguageInfoKey when it is a string, otherwise nothing. A file that is
// not a JSON object is logged and counts as no default. Reads the files on every call.
[[nodiscard]] std::optional<std::string> bundleDefaultLanguage(
    std::span<const std::filesystem::path> appInfoFiles);

}  // namespace mistvale
