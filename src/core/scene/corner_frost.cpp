/*
 * Keeps the wiped spots of the corner frost in a list ordered from oldest to newest. A wipe in a
 * corner zone either drags the last stamp or appends one, ageing removes the expired ones, and
 * uniforms() copies the rest with their current strength. Only the last stamp is ever moved and
 * made young again, so the front stays the oldest.
 */
#include "core/scene/corner_frost.h"

#include <algorithm>
#include <cmath>

namespace mistvale {

namespace {

// A stroke moves its newest stamp when the next wipe lands this close, this soon.
constexpr float kStrokeDistance = 24;
constexpr float kStrokeAge = 0.25f;

}  // namespace

CornerFrost::CornerFrost() {
  frostWipes_.reserve(FrostWipeUniforms::kMaxWipes);
}

float CornerFrost::zoneSide(Size size) {
  const auto shorter = static_cast<float>(std::min(size.width, size.height));
  // A shorter side of 800 gives 272; from about 912 up, the cap of 310 holds.
  return std::min(0.34f * shorter, 310.0f);
}

bool CornerFrost::isInZone(Size size, double x, double y, float margin) {
  const auto px = static_cast<float>(x);
  const auto py = static_cast<float>(y);
  const auto w = static_cast<float>(size.width);
  const auto h = static_cast<float>(size.height);
  const float reach = zoneSide(size) + margin;
  const bool sideBand = px <= reach || px >= w - reach;
  const bool topOrBottomBand = py <= reach || py >= h - reach;
  // Both bands must match, so the middle of an edge is outside.
  return sideBand && topOrBottomBand;
}

CornerFrost::Wipe CornerFrost::wipe(Size size, double x, double y, float radius) {
  if (!isInZone(size, x, y, radius)) return Wipe::none;
  const auto px = static_cast<float>(x);
  const auto py = static_cast<float>(y);

  if (!frostWipes_.empty()) {
    FrostWipeStamp& newest = frostWipes_.back();
    const float dx = newest.x - px;
    const float dy = newest.y - py;
    if (dx * dx + dy * dy < kStrokeDistance * kStrokeDistance && newest.age < kStrokeAge) {
      newest.x = px;
      newest.y = py;
      // Restarting the age keeps one unbroken stroke a single stamp, which retains its first
      // radius.
      newest.age = 0;
      return Wipe::moved;
    }
  }

  // Evicting before the push keeps the list within its reserved capacity.
  if (frostWipes_.size() >= FrostWipeUniforms::kMaxWipes) frostWipes_.erase(frostWipes_.begin());
  frostWipes_.push_back(FrostWipeStamp{px, py, radius, 0, FrostWipeStamp::kLifetime});
  return Wipe::stamped;
}

void CornerFrost::age(float dt) {
  if (frostWipes_.empty()) return;
  for (FrostWipeStamp& stamp : frostWipes_)
    stamp.age += dt;
  std::erase_if(frostWipes_, [](const FrostWipeStamp& s) { return s.age >= s.maxAge; });
}

FrostWipeUniforms CornerFrost::uniforms() const {
  FrostWipeUniforms uniforms;
  const std::size_t n = std::min(frostWipes_.size(), FrostWipeUniforms::kMaxWipes);
  for (std::size_t i = 0; i < n; ++i) {
    const FrostWipeStamp& stamp = frostWipes_[i];
    uniforms.wipes[i] = {stamp.x, stamp.y, stamp.radius, stamp.wipeStrength()};
  }
  return uniforms;
}

}  // namespace mistvale
