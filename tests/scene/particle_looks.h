#pragma once

#include <cstddef>
#include <vector>

#include "core/scene/frame_records.h"

namespace mistvale {

// The look a particle is drawn with: the flake's depth layer (0 to 2) for a flake, 2 + its
// kind for the other kinds. The test records hold whole codes only.
inline int particleLookOf(const ParticleInstance& particle) {
  const int kind = static_cast<int>(particle.meta.x + 0.5f);
  return kind == 0 ? static_cast<int>(particle.meta.y + 0.5f) : kind + 2;
}

// How many particles the renderer leaves to the any-look program: those in runs of one look
// shorter than 64, the shortest run it gives a look's own program.
inline std::size_t anyLookParticles(const std::vector<ParticleInstance>& out) {
  constexpr std::size_t kShortestRun = 64;
  std::size_t total = 0;
  for (std::size_t first = 0; first < out.size();) {
    std::size_t end = first + 1;
    while (end < out.size() && particleLookOf(out[end]) == particleLookOf(out[first]))
      ++end;
    if (end - first < kShortestRun) total += end - first;
    first = end;
  }
  return total;
}

}  // namespace mistvale
