#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace mistvale {

// Each persisted or shown enumeration specialises EnumCases with `values`, every case in
// declaration order, and provides a `rawValue(E)` overload found by argument-dependent lookup.
template <typename E>
struct EnumCases;

// Every case of E, in declaration order.
template <typename E>
constexpr std::span<const E> allCases() {
  return std::span<const E>(EnumCases<E>::values);
}

// The case whose raw value equals `raw` exactly (case-sensitive, no trimming), if any.
template <typename E>
constexpr std::optional<E> fromRawValue(std::string_view raw) {
  for (E value : EnumCases<E>::values) {
    if (rawValue(value) == raw) return value;
  }
  return std::nullopt;
}

}  // namespace mistvale
