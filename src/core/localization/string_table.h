#pragma once

#include <string_view>

#include "core/localization/mistvale_string_key.h"

namespace mistvale {

// One row of the compiled-in string table.
struct StringTableEntry {
  MistvaleStringKey key;
  std::string_view name;
  std::string_view english;
  std::string_view simplifiedChinese;
};

// The row of a key; every key has one, in declaration order.
[[nodiscard]] const StringTableEntry& stringTableEntry(MistvaleStringKey key);

}  // namespace mistvale
