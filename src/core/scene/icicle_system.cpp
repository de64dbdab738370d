#include "core/scene/icicle_system.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mistvale {

namespace {

// The layout generator of a window is seeded from its number: the number spread by the 64-bit
// golden ratio and mixed with a fixed pattern, so that neighbouring window numbers grow
// unrelated rows. A seed that comes out as 0 takes the second constant.
constexpr std::uint64_t kLayoutSpread = 0x9E3779B97F4A7C15ULL;
constexpr std::uint64_t kLayoutMix = 0xA5A55A5AF0F00F0FULL;
constexpr std::uint64_t kLayoutZeroSeed = 0x0123456789ABCDEFULL;

// A cluster keeps clear of the ends of its exposed piece: it starts 10 to 24 points in, no
// cluster starts within 10 points of the right end, and no icicle hangs within 8 points of it.
constexpr float kClusterStartInset = 10;
constexpr float kClusterEndClearance = 10;
constexpr float kIcicleEndClearance = 8;

// Shards fly from 2 points above the point of impact; the bottom band of the screen on which
// icicles break is 3 points high, and piled snow catches a tip up to 6 points below its top.
constexpr float kShardLift = 2;
constexpr float kBottomBand = 3;
constexpr float kSurfaceCatch = 6;

constexpr Float4 kRootColor{0.9f, 0.97f, 1, 0.86f};
constexpr Float4 kTipColor{0.68f, 0.89f, 1, 0.78f};
constexpr Float4 kBrightShardColor{0.95f, 0.99f, 1, 0.95f};
constexpr Float4 kShardColor{0.68f, 0.91f, 1, 0.88f};
constexpr float kIceShardKind = 4;

bool isLongEnoughToFall(const HangingIcicle& icicle) {
  return icicle.currentLength >= IcicleSystem::kShortestFallingLength;
}

bool liesInAnyInterval(float x, std::span<const ExposedInterval> intervals) {
  return std::any_of(intervals.begin(), intervals.end(), [x](const ExposedInterval& piece) {
    return piece.lower <= x && x <= piece.upper;
  });
}

// One icicle as a single translucent triangle, with a glint near its tip while its shimmer is
// high. The root edge sits one point behind the anchor along the icicle's axis so that it
// tucks under the window edge.
void appendIcicle(OverlayVertexWriter& writer, float x, float y, float halfWidth, float length,
                  float angle, float glintPhase, float time) {
  const float s = std::sin(angle);
  const float c = std::cos(angle);
  const float shimmer = 0.5f + 0.5f * std::sin(3.1f * time + glintPhase);
  const Float4 params = overlayParams(OverlayStyle::icicle, shimmer, glintPhase, 0);
  const OverlayVertex rootLeft{
      {x - halfWidth * c + s, y - halfWidth * s - c}, {-1, 0}, kRootColor, params};
  const OverlayVertex rootRight{
      {x + halfWidth * c + s, y + halfWidth * s - c}, {1, 0}, kRootColor, params};
  const OverlayVertex tip{{x - length * s, y + length * c}, {0, 1}, kTipColor, params};
  writer.appendTriangle(rootLeft, rootRight, tip);

  if (length > 16 && shimmer > 0.65f) {
    writer.appendGlow(x - 0.84f * length * s, y + 0.84f * length * c, 3.4f,
                      {0.95f, 0.99f, 1, 1.4f * (shimmer - 0.65f)}, 3.2f);
  }
}

}  // namespace

IcicleSystem::IcicleSystem(std::uint64_t seed, float stationaryThreshold, float snapMoveThreshold)
    : stationaryThreshold_(stationaryThreshold > 0 ? stationaryThreshold : 0),
      snapMoveThreshold_(snapMoveThreshold > 1 ? snapMoveThreshold : 1),
      rng_(seed, scene_seeds::kIcicles) {
  fallingIcicles_.reserve(kMaxFallingIcicles);
}

std::vector<HangingIcicle> IcicleSystem::generateIcicles(const WindowBottomLedge& ledge) {
  std::vector<HangingIcicle> icicles;
  if (ledge.exposedIntervals.empty()) return icicles;
  icicles.reserve(kClusterStartLimit + 2);

  const auto number = static_cast<std::uint64_t>(ledge.windowNumber);
  FastRNG rng((number * kLayoutSpread) ^ kLayoutMix, kLayoutZeroSeed);

  for (const ExposedInterval& piece : ledge.exposedIntervals) {
    const float lo = piece.lower;
    const float hi = piece.upper;
    if (!(hi - lo >= kNarrowestExposedPiece)) continue;

    float x = lo + kClusterStartInset + 14 * rng.nextFloat();
    while (hi - kClusterEndClearance > x && static_cast<int>(icicles.size()) < kClusterStartLimit) {
      const int size = static_cast<int>(3 * rng.nextFloat()) + 1;
      for (int j = 0; j < size; ++j) {
        const float px = x + static_cast<float>(j) * (6.5f + 4.5f * rng.nextFloat());
        if (px >= hi - kIcicleEndClearance) break;
        const float length = j == 0 ? 20 + 22 * rng.nextFloat() : 12 + 15 * rng.nextFloat();
        const float baseHalfWidth = std::max(2.2f, (0.11f + 0.04f * rng.nextFloat()) * length);
        const float growthRate = 3.8f + 3.4f * rng.nextFloat();
        const float glintPhase = 6.28318f * rng.nextFloat();
        icicles.push_back({px - ledge.minX, baseHalfWidth, length, 0, growthRate, glintPhase});
      }
      x += 28 + 48 * rng.nextFloat();
    }
  }
  return icicles;
}

int IcicleSystem::syncLedges(std::span<const WindowBottomLedge> ledges, bool enabled) {
  if (!enabled) {
    const int knocked = knockAll(0);
    trackedWindows_.clear();
    return knocked;
  }

  int dropped = 0;
  for (auto& [number, state] : trackedWindows_)
    state.seen = false;

  for (const WindowBottomLedge& ledge : ledges) {
    const auto found = trackedWindows_.find(ledge.windowNumber);
    if (found == trackedWindows_.end()) {
      TrackedWindowState fresh{
          ledge.minX, ledge.maxX, ledge.y, ledge.exposedIntervals, 0, generateIcicles(ledge), true};
      trackedWindows_.emplace(ledge.windowNumber, std::move(fresh));
      continue;
    }

    TrackedWindowState& state = found->second;
    state.seen = true;
    // Movement is measured against the anchor, so that a window creeping a little per
    // snapshot still drops its icicles once the creep adds up.
    const float movement =
        std::max({std::fabs(ledge.minX - state.minX), std::fabs(ledge.maxX - state.maxX),
                  std::fabs(ledge.y - state.y)});

    if (movement >= snapMoveThreshold_) {
      const float carriedVX = 2.2f * (ledge.minX - state.minX);
      for (const HangingIcicle& icicle : state.icicles) {
        if (!isLongEnoughToFall(icicle)) continue;
        const float vx = 70 * rng_.nextFloat() - 35 + carriedVX;
        const float vy = 43 * rng_.nextFloat() + 12;
        dropIcicle(icicle, state.minX + icicle.offsetX, state.y, vx, vy);
        ++dropped;
      }
      state.minX = ledge.minX;
      state.maxX = ledge.maxX;
      state.y = ledge.y;
      state.exposedIntervals = ledge.exposedIntervals;
      state.stationarySeconds = 0;
      state.icicles = generateIcicles(ledge);
      continue;
    }

    // A small move keeps the anchor; only the icicles whose roots are now covered go.
    const auto covered = [&](const HangingIcicle& icicle) {
      return !liesInAnyInterval(state.minX + icicle.offsetX, ledge.exposedIntervals);
    };
    for (const HangingIcicle& icicle : state.icicles) {
      if (!covered(icicle) || !isLongEnoughToFall(icicle)) continue;
      const float vx = 50 * rng_.nextFloat() - 25;
      const float vy = 35 * rng_.nextFloat() + 10;
      dropIcicle(icicle, state.minX + icicle.offsetX, state.y, vx, vy);
      ++dropped;
    }
    std::erase_if(state.icicles, covered);
    if (state.icicles.empty() && !ledge.exposedIntervals.empty()) {
      state.icicles = generateIcicles(ledge);
    }
    state.exposedIntervals = ledge.exposedIntervals;
  }

  for (auto it = trackedWindows_.begin(); it != trackedWindows_.end();) {
    if (it->second.seen) {
      ++it;
      continue;
    }
    const TrackedWindowState& state = it->second;
    for (const HangingIcicle& icicle : state.icicles) {
      if (!isLongEnoughToFall(icicle)) continue;
      const float vx = 70 * rng_.nextFloat() - 35;
      const float vy = 43 * rng_.nextFloat() + 12;
      dropIcicle(icicle, state.minX + icicle.offsetX, state.y, vx, vy);
      ++dropped;
    }
    it = trackedWindows_.erase(it);
  }
  return dropped;
}

void IcicleSystem::dropIcicle(const HangingIcicle& icicle, float x, float y, float vx, float vy) {
  if (static_cast<int>(fallingIcicles_.size()) >= kMaxFallingIcicles) {
    fallingIcicles_.erase(fallingIcicles_.begin());
  }
  const float angularVelocity = 9 * rng_.nextFloat() - 4.5f;
  fallingIcicles_.push_back({x, y, vx, vy, icicle.baseHalfWidth, icicle.currentLength, 0,
                             angularVelocity, icicle.glintPhase});
}

FeatureFrame IcicleSystem::step(IcicleGrowth growthEnabled,
                                std::span<const LedgeHeightmap> surfaces, float dt,
                                float screenHeight) {
  const bool shattered = step(growthEnabled, surfaces, dt, screenHeight, frameBursts_.restart());
  return frameBursts_.frame(shattered ? std::optional(WinterSoundEffect::icicleShatter)
                                      : std::nullopt);
}

bool IcicleSystem::step(IcicleGrowth growthEnabled, std::span<const LedgeHeightmap> surfaces,
                        float dt, float screenHeight, std::vector<BurstEmitSpec>& bursts) {
  // A step never runs time backwards: a negative or NaN step counts as no time at all.
  if (!(dt > 0)) dt = 0;

  if (growthEnabled == IcicleGrowth::enabled) {
    for (auto& [number, state] : trackedWindows_) {
      state.stationarySeconds += dt;
      if (state.stationarySeconds < stationaryThreshold_) continue;
      for (HangingIcicle& icicle : state.icicles) {
        if (icicle.currentLength < icicle.targetLength) {
          icicle.currentLength =
              std::min(icicle.currentLength + icicle.growthRate * dt, icicle.targetLength);
        }
      }
    }
  }

  bool shattered = false;
  const float bottom = screenHeight - kBottomBand;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < fallingIcicles_.size(); ++i) {
    FallingIcicle icicle = fallingIcicles_[i];
    const float oldTip = icicle.y + icicle.length;
    icicle.vy += kGravity * dt;
    icicle.x += icicle.vx * dt;
    icicle.y += icicle.vy * dt;
    icicle.angle += icicle.angularVelocity * dt;
    const float tip = icicle.y + icicle.length;

    if (const std::optional<float> surface = surfaceHit(surfaces, icicle.x, oldTip, tip)) {
      shatter(icicle.x, *surface, icicle.length, bursts);
      shattered = true;
    } else if (tip >= bottom) {
      shatter(icicle.x, bottom, icicle.length, bursts);
      shattered = true;
    } else {
      fallingIcicles_[kept++] = icicle;
    }
  }
  fallingIcicles_.resize(kept);
  return shattered;
}

std::optional<float> IcicleSystem::surfaceHit(std::span<const LedgeHeightmap> surfaces, float x,
                                              float oldTip, float tip) {
  for (const LedgeHeightmap& map : surfaces) {
    if (!(map.minX <= x && x <= map.maxX) || map.heights.empty()) continue;
    // The bucket is found in floating point first, so that no out-of-range value is ever
    // converted to an integer.
    const float bucket = std::floor((x - map.minX) / map.bucketWidth);
    if (!(bucket >= 0)) continue;
    const float last = static_cast<float>(map.heights.size() - 1);
    const auto index = static_cast<std::size_t>(std::min(bucket, last));
    if (index >= map.exposedMask.size() || !map.exposedMask[index]) continue;
    const float surface = map.y - map.heights[index];
    if (surface + kSurfaceCatch >= oldTip && tip >= surface) return surface;
  }
  return std::nullopt;
}

int IcicleSystem::shardCount(float length) {
  // Clamping before the conversion keeps a NaN or huge length from reaching the integer.
  return static_cast<int>(std::round(clampTo(length / 3.5f, 6, 11)));
}

void IcicleSystem::shatter(float x, float y, float length, std::vector<BurstEmitSpec>& bursts) {
  ++totalShatterCount_;
  const int count = shardCount(length);
  constexpr float kPi = std::numbers::pi_v<float>;
  for (int i = 0; i < count; ++i) {
    const bool bright = i % 3 == 0;
    const float theta = -0.92f * kPi + 0.84f * kPi * rng_.nextFloat();
    const float speed = 75 + 165 * rng_.nextFloat();
    const float jitter = 8 * rng_.nextFloat() - 4;
    const float radius = (bright ? 3.2f : 2.4f) + 2.2f * rng_.nextFloat();
    const float lifetime = 0.45f + 0.5f * rng_.nextFloat();
    const float spin = 18 * rng_.nextFloat() - 9;
    bursts.push_back({x + jitter, y - kShardLift, speed * std::cos(theta), speed * std::sin(theta),
                      radius, lifetime, spin, kIceShardKind,
                      bright ? kBrightShardColor : kShardColor});
  }
}

int IcicleSystem::hit(float x, float y, float radius, float impulseX) {
  if (!(radius > 0)) return 0;
  const float radiusSquared = radius * radius;
  int knocked = 0;
  for (auto& [number, state] : trackedWindows_) {
    const TrackedWindowState& window = state;  // a lambda cannot capture a structured binding
    const auto isHit = [&](const HangingIcicle& icicle) {
      if (!isLongEnoughToFall(icicle)) return false;
      const float dx = window.minX + icicle.offsetX - x;
      const float dy = window.y + icicle.currentLength / 2 - y;
      return dx * dx + dy * dy <= radiusSquared;
    };
    const std::size_t before = state.icicles.size();
    for (const HangingIcicle& icicle : state.icicles) {
      if (!isHit(icicle)) continue;
      const float rootX = state.minX + icicle.offsetX;
      // Knocked icicles fly away from the point of impact.
      const float away = rootX >= x ? 1.0f : -1.0f;
      const float vx = away * (25 + 70 * rng_.nextFloat()) + 0.35f * impulseX;
      const float vy = 65 * rng_.nextFloat() - 30;
      dropIcicle(icicle, rootX, state.y, vx, vy);
    }
    std::erase_if(state.icicles, isHit);
    const std::size_t lost = before - state.icicles.size();
    knocked += static_cast<int>(lost);
    // A window that lost its last icicle waits again before its row, laid out afresh by the
    // next sync, starts to grow.
    if (lost > 0 && state.icicles.empty()) state.stationarySeconds = 0;
  }
  return knocked;
}

int IcicleSystem::knockAll(float impulseX) {
  int knocked = 0;
  for (auto& [number, state] : trackedWindows_) {
    int lost = 0;
    for (const HangingIcicle& icicle : state.icicles) {
      if (!isLongEnoughToFall(icicle)) continue;
      const float vx = 70 * rng_.nextFloat() - 35 + impulseX;
      const float vy = 43 * rng_.nextFloat() + 12;
      dropIcicle(icicle, state.minX + icicle.offsetX, state.y, vx, vy);
      ++lost;
    }
    if (lost == 0) continue;
    // The window keeps its layout and regrows the whole row from nothing.
    for (HangingIcicle& icicle : state.icicles)
      icicle.currentLength = 0;
    state.stationarySeconds = 0;
    knocked += lost;
  }
  return knocked;
}

int IcicleSystem::knockAllFromGust(float direction, float strength) {
  // A gust always knocks with at least half its nominal force; a NaN strength counts as that.
  const float force = (strength > 0.5f ? strength : 0.5f) * 110;
  return knockAll(direction >= 0 ? force : -force);
}

void IcicleSystem::clearTrackedWindows() {
  trackedWindows_.clear();
}

void IcicleSystem::appendGeometry(OverlayVertexWriter& writer, float time) const {
  for (const auto& [number, state] : trackedWindows_) {
    for (const HangingIcicle& icicle : state.icicles) {
      if (icicle.currentLength < kShortestDrawnLength) continue;
      // A young icicle is narrower than a grown one.
      const float grown =
          std::min(1.0f, icicle.currentLength / std::max(1.0f, icicle.targetLength));
      const float halfWidth = std::max(1.6f, icicle.baseHalfWidth * (0.45f + 0.55f * grown));
      appendIcicle(writer, state.minX + icicle.offsetX, state.y, halfWidth, icicle.currentLength, 0,
                   icicle.glintPhase, time);
    }
  }
  for (const FallingIcicle& icicle : fallingIcicles_) {
    appendIcicle(writer, icicle.x, icicle.y, icicle.baseHalfWidth, icicle.length, icicle.angle,
                 icicle.glintPhase, time);
  }
}

int IcicleSystem::hangingIcicleCount() const {
  int count = 0;
  for (const auto& [number, state] : trackedWindows_) {
    count += static_cast<int>(std::count_if(
        state.icicles.begin(), state.icicles.end(),
        [](const HangingIcicle& icicle) { return icicle.currentLength >= kShortestDrawnLength; }));
  }
  return count;
}

std::span<const HangingIcicle> IcicleSystem::hangingIcicles(std::int64_t windowNumber) const {
  const auto found = trackedWindows_.find(windowNumber);
  if (found == trackedWindows_.end()) return {};
  return found->second.icicles;
}

std::optional<float> IcicleSystem::stationarySeconds(std::int64_t windowNumber) const {
  const auto found = trackedWindows_.find(windowNumber);
  if (found == trackedWindows_.end()) return std::nullopt;
  return found->second.stationarySeconds;
}

}  // namespace mistvale
