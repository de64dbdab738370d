#pragma once

#include <span>
#include <vector>

#include "core/desktop/geometry.h"
#include "core/scene/frame_records.h"
#include "core/scene/scene_particles.h"

namespace mistvale {

// The frost in the four screen corners and the streaks wiped into it: up to
// FrostWipeUniforms::kMaxWipes stamps, the oldest dropped first. Main thread only.
class CornerFrost {
public:
  // What one wipe did: nothing (outside the corners), dragged the newest stamp along a stroke,
  // or made a new stamp, where ice crumbs fly off.
  enum class Wipe { none, moved, stamped };

  CornerFrost();

  // The side of one corner zone on a screen of `size`.
  [[nodiscard]] static float zoneSide(Size size);
  [[nodiscard]] static bool isInZone(Size size, double x, double y, float margin);
  // Wipes at a local point when it lies in a corner zone grown by the radius; a stroke drags
  // its newest stamp along.
  Wipe wipe(Size size, double x, double y, float radius);
  // Ages every stamp by dt and drops the expired ones.
  void age(float dt);

  [[nodiscard]] std::span<const FrostWipeStamp> frostWipes() const { return frostWipes_; }
  [[nodiscard]] FrostWipeUniforms uniforms() const;

private:
  friend struct SnowSimulationTestAccess;

  std::vector<FrostWipeStamp> frostWipes_;
};

}  // namespace mistvale
