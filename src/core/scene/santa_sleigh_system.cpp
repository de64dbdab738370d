#include "core/scene/santa_sleigh_system.h"

#include <algorithm>
#include <cmath>

namespace mistvale {

namespace {

// The deck's seed is the system's seed with this constant mixed in; the deck itself replaces
// a zero.
constexpr std::uint64_t kDeckSeedSalt = 0xB1E55160;

// π as the single-precision constant the flight's wave is tuned with.
constexpr float kPi = 3.1415925f;

// Flights are laid out for a screen at least this many points wide and high.
constexpr double kMinPathExtent = 240;

// Gifts are aimed only at a Dock at least this wide, and at window ledges at least this wide.
constexpr float kMinDockWidth = 120;
constexpr float kMinWindowWidth = 140;
// Two gifts aimed at window ledges land at least this far apart.
constexpr float kMinCheckpointSpacing = 90;

// A screen side as the flight's path sees it: at least kMinPathExtent. A size that is not a
// number counts as the smallest, so the flight still crosses and ends.
float pathExtent(double side) {
  return static_cast<float>(std::isfinite(side) ? std::max(side, kMinPathExtent) : kMinPathExtent);
}

float ledgeWidth(const LedgeHeightmap& ledge) {
  return ledge.maxX - ledge.minX;
}

}  // namespace

SantaSleighSystem::SantaSleighSystem(std::uint64_t seed, float autoSurpriseInterval)
    : autoSurpriseInterval_(autoSurpriseInterval >= 1 ? autoSurpriseInterval : 1),
      blessingDeck_(seed ^ kDeckSeedSalt),
      rng_(seed, scene_seeds::kSantaSleigh) {
  gifts_.reserve(kMaxGifts);
}

ActiveSantaFlight SantaSleighSystem::launchFlight(std::optional<float> direction,
                                                  std::optional<int> giftCount,
                                                  const SnowHeightmapManager* heightmaps,
                                                  double width, double height) {
  // Only the sign of a given direction is kept: a direction of 0, a tiny one or one that is
  // not a number would leave the sleigh hanging on the screen for ever.
  float d;
  if (direction) {
    d = *direction > 0 ? 1.0f : -1.0f;
  } else {
    d = rng_.nextFloat() < 0.72f ? 1.0f : -1.0f;
  }
  int n;
  if (giftCount) {
    n = std::clamp(*giftCount, 1, ActiveSantaFlight::kMaxDrops);
  } else {
    n = rng_.nextFloat() < 0.3f ? 2 : 3;
  }
  const float w = pathExtent(width);
  const float h = pathExtent(height);

  ActiveSantaFlight flight;
  auto& checkpoints = flight.dropCheckpointsX;
  int count = 0;
  const auto clampToPath = [w](float x) { return std::clamp(x, 0.12f * w, 0.88f * w); };

  if (heightmaps != nullptr && !heightmaps->ledges().empty()) {
    // The first Dock wide enough to land on takes one gift.
    for (const LedgeHeightmap& ledge : heightmaps->ledges()) {
      if (!ledge.id.isDock() || !(ledgeWidth(ledge) >= kMinDockWidth)) continue;
      const float u = rng_.nextFloat();
      checkpoints[count++] = clampToPath(ledge.minX + ledgeWidth(ledge) * (0.26f + 0.48f * u));
      break;
    }
    // Then the widest window ledges, each at least kMinCheckpointSpacing from the others.
    // Ties are broken by identifier so that the same desktop gets the same plan.
    windowLedgeScratch_.clear();
    for (const LedgeHeightmap& ledge : heightmaps->ledges()) {
      if (!ledge.id.isDock() && ledgeWidth(ledge) >= kMinWindowWidth) {
        windowLedgeScratch_.push_back(&ledge);
      }
    }
    std::sort(windowLedgeScratch_.begin(), windowLedgeScratch_.end(),
              [](const LedgeHeightmap* a, const LedgeHeightmap* b) {
                const float wa = ledgeWidth(*a);
                const float wb = ledgeWidth(*b);
                return wa != wb ? wa > wb : a->id < b->id;
              });
    for (const LedgeHeightmap* ledge : windowLedgeScratch_) {
      if (count >= n) break;
      const float u = rng_.nextFloat();
      const float x = ledge->minX + ledgeWidth(*ledge) * (0.24f + 0.52f * u);
      const bool crowded =
          std::any_of(checkpoints.begin(), checkpoints.begin() + count,
                      [x](float c) { return std::fabs(c - x) < kMinCheckpointSpacing; });
      if (!crowded) checkpoints[count++] = clampToPath(x);
    }
    windowLedgeScratch_.clear();
  }
  // The rest spread evenly over the screen, each jittered by up to 7 % of its width.
  while (count < n) {
    const float u = rng_.nextFloat();
    const float f = static_cast<float>(count + 1) / static_cast<float>(n + 1) + 0.14f * u - 0.07f;
    checkpoints[count++] = f < 0.14f ? 0.14f * w : (f >= 0.86f ? 0.86f * w : f * w);
  }
  if (d > 0) {
    std::sort(checkpoints.begin(), checkpoints.begin() + count);
  } else {
    std::sort(checkpoints.begin(), checkpoints.begin() + count, std::greater<>());
  }
  flight.dropCheckpointCount = count;

  if (d > 0) {
    flight.startX = -190;
    flight.endX = w + 210;
  } else {
    flight.startX = w + 190;
    flight.endX = -210;
  }
  flight.x = flight.startX;
  flight.baseY = std::max(std::min(0.135f * h, 132.0f), 84.0f);
  flight.y = flight.baseY;
  flight.speed = std::max(std::min(w / 6.8f, 255.0f), 165.0f);
  flight.gallopPhase = 0;
  flight.droppedCount = 0;
  flight.direction = d;

  activeFlight_ = flight;
  surpriseElapsed_ = 0;
  stardustAccumulator_ = 0;
  return flight;
}

bool SantaSleighSystem::update(bool autoSurpriseEnabled, const SnowHeightmapManager& heightmaps,
                               float dt, double width, double height,
                               std::vector<BurstEmitSpec>& bursts) {
  bool ringBells = false;
  // The surprise counts scene time only while it may come and no sleigh is in the air; the
  // launch itself restarts the count.
  if (autoSurpriseEnabled && !activeFlight_) {
    surpriseElapsed_ += dt;
    if (surpriseElapsed_ >= autoSurpriseInterval_) {
      launchFlight(std::nullopt, std::nullopt, &heightmaps, width, height);
      ringBells = true;
    }
  }

  if (activeFlight_) {
    ActiveSantaFlight& flight = *activeFlight_;
    const float x0 = flight.x;
    const float x1 = x0 + flight.speed * flight.direction * dt;
    const float progress =
        std::fabs(x1 - flight.startX) / std::max(std::fabs(flight.endX - flight.startX), 1.0f);
    // 1.2 waves of 24 points over the crossing, dipping first.
    const float y1 = flight.baseY + 24 * std::sin(std::min(progress, 1.0f) * 2.4f * kPi);

    stardustAccumulator_ += dt;
    while (stardustAccumulator_ >= kStardustPeriod) {
      stardustAccumulator_ -= kStardustPeriod;
      appendStardust(flight, x1, y1, bursts);
    }
    flight.gallopPhase += 9.8f * dt;

    const bool forward = flight.direction > 0;
    while (flight.droppedCount < flight.dropCheckpointCount) {
      const float c = flight.dropCheckpointsX[static_cast<std::size_t>(flight.droppedCount)];
      const bool reached = forward ? (x0 <= c && c <= x1) : (x1 <= c && c <= x0);
      if (!reached) break;
      dropGift(c, y1 + 14);
      ++flight.droppedCount;
      ringBells = true;
    }

    const bool over = forward ? x1 >= flight.endX : x1 <= flight.endX;
    if (over) {
      activeFlight_.reset();
    } else {
      flight.x = x1;
      flight.y = y1;
    }
  }

  stepGifts(heightmaps, dt, static_cast<float>(height), bursts);
  return ringBells;
}

void SantaSleighSystem::appendStardust(const ActiveSantaFlight& flight, float x, float y,
                                       std::vector<BurstEmitSpec>& bursts) {
  const float d = flight.direction;
  const float back = 92 + 36 * rng_.nextFloat();
  const float down = 6 + 18 * rng_.nextFloat();
  const Float4 color = rng_.nextFloat() < 0.42f ? Float4{1.0f, 0.96f, 0.85f, 0.92f}
                                                : Float4{1.0f, 0.82f, 0.36f, 0.96f};
  const float jitterX = 20 * rng_.nextFloat() - 10;
  const float jitterY = 14 * rng_.nextFloat() - 7;
  BurstEmitSpec spec;
  spec.vx = -d * (24 + 58 * rng_.nextFloat());
  spec.vy = -18 + 46 * rng_.nextFloat();
  spec.radius = 3.6f + 4 * rng_.nextFloat();
  spec.lifetime = 0.85f + 0.9f * rng_.nextFloat();
  spec.spin = -3.4f + 6.8f * rng_.nextFloat();
  spec.x = x - d * back + jitterX;
  spec.y = y + down + jitterY;
  spec.kind = 1;
  spec.color = color;
  bursts.push_back(spec);
}

void SantaSleighSystem::reset() {
  activeFlight_.reset();
  gifts_.clear();
}

}  // namespace mistvale
