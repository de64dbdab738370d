/*
 * Hashes a RenderPolicy from the same three fields its defaulted equality compares, so equal
 * policies hash alike.
 */
#include "core/desktop/render_policy.h"

#include "core/desktop/geometry.h"

std::size_t std::hash<mistvale::RenderPolicy>::operator()(
    const mistvale::RenderPolicy& policy) const {
  namespace gh = mistvale::geometry_hash;
  std::size_t seed = 0;
  mistvale::hashCombine(seed, std::hash<bool>{}(policy.shouldPause));
  mistvale::hashCombine(seed, std::hash<int>{}(policy.targetFPS));
  // Presence is hashed separately from the value, so an absent reason does not feed in the same
  // input as `userPaused`, whose value is 0.
  mistvale::hashCombine(seed, std::hash<bool>{}(policy.pauseReason.has_value()));
  if (policy.pauseReason)
    mistvale::hashCombine(seed, std::hash<mistvale::RenderPauseReason>{}(*policy.pauseReason));
  return seed;
}
