#include "core/desktop/tracked_window.h"

std::size_t std::hash<mistvale::TrackedWindow>::operator()(
    const mistvale::TrackedWindow& window) const {
  namespace gh = mistvale::geometry_hash;
  std::size_t seed = 0;
  gh::combine(seed, std::hash<std::int64_t>{}(window.windowNumber));
  gh::combine(seed, std::hash<std::int32_t>{}(window.ownerPID));
  gh::combine(seed, std::hash<std::int64_t>{}(window.layer));
  gh::combine(seed, gh::ofRect(window.frame));
  gh::combine(seed, std::hash<bool>{}(window.isOnscreen));
  gh::combine(seed, gh::ofDouble(window.alpha));
  return seed;
}
