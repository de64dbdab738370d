#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

#include "core/settings/app_language.h"

namespace mistvale {

// A short bilingual holiday message that a popped gift hands out. Every blessing comes from
// the constant catalogue, so the texts are views of static storage and copying one is free.
struct ChristmasBlessing {
  // 1…32, unique in the catalogue.
  int id = 0;
  // One emoji shown before the title.
  std::string_view icon;
  std::string_view zhTitle;
  std::string_view zhMessage;
  std::string_view enTitle;
  std::string_view enMessage;

  // The title and message in the interface language.
  [[nodiscard]] std::string_view localizedTitle(ResolvedLanguage language) const;
  [[nodiscard]] std::string_view localizedMessage(ResolvedLanguage language) const;

  // The 32 blessings in id order.
  [[nodiscard]] static std::span<const ChristmasBlessing> catalog();

  // Hashes all six fields.
  [[nodiscard]] std::size_t hash() const;

  friend constexpr bool operator==(const ChristmasBlessing&, const ChristmasBlessing&) = default;
};

}  // namespace mistvale

template <>
struct std::hash<mistvale::ChristmasBlessing> {
  std::size_t operator()(const mistvale::ChristmasBlessing& blessing) const noexcept {
    return blessing.hash();
  }
};
