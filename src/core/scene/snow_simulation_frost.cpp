// Frost in the four screen corners and the streaks the pointer or a gesture wipes into it.
#include <algorithm>
#include <cmath>

#include "core/scene/snow_simulation.h"

namespace mistvale {

namespace {

constexpr Float4 kFrostCrumbColor{0.86f, 0.95f, 1.0f, 0.65f};
// A stroke moves its newest stamp when the next wipe lands this close, this soon.
constexpr float kStrokeDistance = 24;
constexpr float kStrokeAge = 0.25f;

}  // namespace

float SnowSimulation::frostZoneSide() const {
  const auto shorter = static_cast<float>(std::min(screenSize_.width, screenSize_.height));
  return std::min(0.34f * shorter, 310.0f);
}

bool SnowSimulation::isInFrostZone(double x, double y, float margin) const {
  const auto px = static_cast<float>(x);
  const auto py = static_cast<float>(y);
  const auto w = static_cast<float>(screenSize_.width);
  const auto h = static_cast<float>(screenSize_.height);
  const float reach = frostZoneSide() + margin;
  const bool sideBand = px <= reach || px >= w - reach;
  const bool topOrBottomBand = py <= reach || py >= h - reach;
  return sideBand && topOrBottomBand;
}

bool SnowSimulation::wipeFrost(double x, double y, float radius) {
  if (!settings_.frostVignetteEnabled) return false;
  if (!isInFrostZone(x, y, radius)) return false;
  const auto px = static_cast<float>(x);
  const auto py = static_cast<float>(y);

  if (!frostWipes_.empty()) {
    FrostWipeStamp& newest = frostWipes_.back();
    const float dx = newest.x - px;
    const float dy = newest.y - py;
    if (dx * dx + dy * dy < kStrokeDistance * kStrokeDistance && newest.age < kStrokeAge) {
      newest.x = px;
      newest.y = py;
      newest.age = 0;
      return true;
    }
  }

  if (frostWipes_.size() >= FrostWipeUniforms::kMaxWipes) frostWipes_.erase(frostWipes_.begin());
  frostWipes_.push_back(FrostWipeStamp{px, py, radius, 0, FrostWipeStamp::kLifetime});

  // Two crumbs of ice fly off where the wipe starts.
  for (int i = 0; i < 2; ++i) {
    spawnBurstParticle({.x = px - 14 + 28 * draw(),
                        .y = py - 14 + 28 * draw(),
                        .vx = -28 + 56 * draw(),
                        .vy = -24 + 42 * draw(),
                        .radius = 2 + 1.6f * draw(),
                        .lifetime = 0.28f + 0.27f * draw(),
                        .phase = 6.28f * draw(),
                        .spin = -3 + 6 * draw(),
                        .kind = particle_kind::kIceShard,
                        .color = kFrostCrumbColor,
                        .alive = true});
  }
  return true;
}

void SnowSimulation::ageFrostWipes(float dt) {
  if (frostWipes_.empty()) return;
  for (FrostWipeStamp& stamp : frostWipes_)
    stamp.age += dt;
  std::erase_if(frostWipes_, [](const FrostWipeStamp& s) { return s.age >= s.maxAge; });
}

void SnowSimulation::appendFrostVignette(OverlayVertexWriter& writer) const {
  const auto w = static_cast<float>(screenSize_.width);
  const auto h = static_cast<float>(screenSize_.height);
  const auto depth = static_cast<float>(settings_.accumulationDepth);
  // The frost grows with the snow depth but never covers more than a third of the short side.
  const float f =
      std::min(305 * (0.88f + 0.42f * depth), 0.34f * static_cast<float>(std::min(w, h)));
  // A slow breathing of the frost.
  const Float4 color{0.86f, 0.95f, 1.0f, 0.56f * (0.9f + 0.1f * clock_.sine(0.55))};
  const Float4 params{3, 0, clock_.elapsedTime(), 0};

  // uv measures the distance from the screen corner of each square in units of f.
  auto corner = [&](float x, float y, float u, float v) {
    return OverlayCorner{{x, y}, {u, v}, color};
  };
  // Top-left, top-right, bottom-left, bottom-right; each square fits whole or is skipped.
  writer.appendCornerQuad(corner(0, 0, 0, 0), corner(f, 0, 1, 0), corner(0, f, 0, 1),
                          corner(f, f, 1, 1), params);
  writer.appendCornerQuad(corner(w - f, 0, 1, 0), corner(w, 0, 0, 0), corner(w - f, f, 1, 1),
                          corner(w, f, 0, 1), params);
  writer.appendCornerQuad(corner(0, h - f, 0, 1), corner(f, h - f, 1, 1), corner(0, h, 0, 0),
                          corner(f, h, 1, 0), params);
  writer.appendCornerQuad(corner(w - f, h - f, 1, 1), corner(w, h - f, 0, 1),
                          corner(w - f, h, 1, 0), corner(w, h, 0, 0), params);
}

}  // namespace mistvale
