#pragma once

#include <QString>
#include <string_view>

namespace mistvale {

// A text of the string table (UTF-8) as Qt shows it.
[[nodiscard]] inline QString popoverText(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace mistvale
