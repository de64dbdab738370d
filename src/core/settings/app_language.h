#pragma once

#include <array>
#include <string_view>

#include "core/base/enum_cases.h"

namespace mistvale {

// The interface language the user chose; `system` follows the default the installation
// declares, else the system's preferred languages.
enum class AppLanguage { system, zhHans, en };

// The language the interface actually speaks.
enum class ResolvedLanguage { zhHans, en };

template <>
struct EnumCases<AppLanguage> {
  static constexpr std::array values{AppLanguage::system, AppLanguage::zhHans, AppLanguage::en};
};

template <>
struct EnumCases<ResolvedLanguage> {
  static constexpr std::array values{ResolvedLanguage::zhHans, ResolvedLanguage::en};
};

[[nodiscard]] std::string_view rawValue(AppLanguage language);
[[nodiscard]] std::string_view rawValue(ResolvedLanguage language);

// The short name shown on the compact language switch ("中文", "EN").
[[nodiscard]] std::string_view shortLabel(ResolvedLanguage language);
// The setting that pins this language.
[[nodiscard]] AppLanguage appLanguage(ResolvedLanguage language);

}  // namespace mistvale
