#pragma once

#include <cstddef>

namespace mistvale {

// Mixes `value` into `seed` (the golden-ratio mix), so that a hash of several fields changes
// with each of them and with their order.
inline void hashCombine(std::size_t& seed, std::size_t value) {
  seed ^= value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2);
}

}  // namespace mistvale
