#include "core/scene/ledge_id.h"

namespace mistvale {

namespace {

std::size_t combine(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
}

}  // namespace

std::size_t LedgeID::hash() const {
  std::size_t seed = std::hash<std::uint8_t>{}(static_cast<std::uint8_t>(kind_));
  if (kind_ == Kind::window) {
    return combine(seed, std::hash<std::int64_t>{}(payload_));
  }
  return combine(seed, std::hash<std::uint32_t>{}(static_cast<std::uint32_t>(payload_)));
}

}  // namespace mistvale
