/*
 * Hashes a TrackedWindow from all the fields its equality compares, not the window number alone.
 */
#include "core/desktop/tracked_window.h"

std::size_t std::hash<mistvale::TrackedWindow>::operator()(
    const mistvale::TrackedWindow& window) const {
  namespace gh = mistvale::geometry_hash;
  // A new struct field joins the defaulted equality by itself, but enters the hash only when added
  // here.
  std::size_t seed = 0;
  mistvale::hashCombine(seed, std::hash<std::int64_t>{}(window.windowNumber));
  mistvale::hashCombine(seed, std::hash<std::int32_t>{}(window.ownerPID));
  mistvale::hashCombine(seed, std::hash<std::int64_t>{}(window.layer));
  mistvale::hashCombine(seed, gh::ofRect(window.frame));
  mistvale::hashCombine(seed, std::hash<bool>{}(window.isOnscreen));
  mistvale::hashCombine(seed, gh::ofDouble(window.alpha));
  return seed;
}
