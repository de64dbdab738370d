/*
 * Mixes the kind of a ledge key and then its number into one hash, so window 5 and Dock 5 feed in
 * different values.
 */
#include "core/scene/ledge_id.h"

#include "core/base/hash_combine.h"

namespace mistvale {

std::size_t LedgeID::hash() const {
  std::size_t seed = std::hash<std::uint8_t>{}(static_cast<std::uint8_t>(kind_));
  if (kind_ == Kind::window) {
    hashCombine(seed, std::hash<std::int64_t>{}(payload_));
  } else {
    // The cast loses nothing, since dock() stores only 32-bit numbers.
    hashCombine(seed, std::hash<std::uint32_t>{}(static_cast<std::uint32_t>(payload_)));
  }
  return seed;
}

}  // namespace mistvale
