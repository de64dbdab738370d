// The parachute gifts of SantaSleighSystem: dropping, the per-frame gift step, popping and
// the particles gifts make.

#include <algorithm>
#include <array>
#include <cmath>

#include "core/scene/santa_sleigh_system.h"

namespace mistvale {

namespace {

// π as the single-precision constant the bursts are tuned with.
constexpr float kPi = 3.1415925f;

// A gift rests with its bottom this far above the bottom of the screen.
constexpr float kBottomMargin = 3;
// The box's bottom may start this far below the snow surface in the frame it crosses it.
constexpr float kLandingTolerance = 4;
// A resting gift sits on the snow: this share of the depth below it, at most kMaxSnowLift.
constexpr float kSnowLiftShare = 0.4f;
constexpr float kMaxSnowLift = 6;
// Sideways sway around the drop point.
constexpr float kSwayAmplitude = 18;
constexpr float kSwaySpeed = 3.1f;
// Confetti of a gust flies sideways at this many points per second per unit of push.
constexpr float kGustConfettiPush = 85;

// The bucket under x of a ledge that spans x; none when the ledge holds no buckets.
std::optional<std::size_t> bucketUnder(const LedgeHeightmap& ledge, float x) {
  if (ledge.heights.empty()) return std::nullopt;
  const float offset = std::floor((x - ledge.minX) / ledge.bucketWidth);
  const std::size_t last = ledge.heights.size() - 1;
  return offset >= static_cast<float>(last) ? last : static_cast<std::size_t>(offset);
}

bool isExposedBucket(const LedgeHeightmap& ledge, std::size_t index) {
  return index < ledge.exposedMask.size() && ledge.exposedMask[index];
}

// How far the snow under a resting gift lifts it.
float snowLift(const LedgeHeightmap& ledge, std::size_t index) {
  return std::clamp(kSnowLiftShare * ledge.heights[index], 0.0f, kMaxSnowLift);
}

// The angle of a burst particle in a fan that opens upwards (y grows downwards).
float fanAngle(float u) {
  return -kPi + (kPi + 0.25f) * u;
}

}  // namespace

void SantaSleighSystem::dropGift(float x, float y) {
  if (gifts_.size() >= static_cast<std::size_t>(kMaxGifts)) gifts_.erase(gifts_.begin());
  ParachuteGift gift;
  gift.id = nextGiftID_++;
  // Gifts cycle crimson, emerald, royal in drop order across all flights.
  gift.palette = static_cast<GiftPalette>((gift.id - 1) % 3);
  gift.vy = 42 + 12 * rng_.nextFloat();
  gift.swayPhase = 6.28f * rng_.nextFloat();
  gift.halfSize = 10.5f + 2.5f * rng_.nextFloat();
  gift.x = x;
  gift.anchorX = x;
  gift.y = y;
  gifts_.push_back(gift);
}

void SantaSleighSystem::stepGifts(const SnowHeightmapManager& heightmaps, float dt, float height,
                                  std::vector<BurstEmitSpec>& bursts) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < gifts_.size(); ++i) {
    ParachuteGift gift = gifts_[i];
    const float age = gift.age + dt;
    const float bottomRestY = height - gift.halfSize - kBottomMargin;

    gift.isHidden = gift.isLanded && gift.landedLedgeID && heightmaps.isHidden(*gift.landedLedgeID);
    if (gift.isHidden) {
      // It stays where it rests, unseen, and is back as it was when its ledge shows.
    } else if (gift.isLanded && !gift.landedLedgeID) {
      gift.y = bottomRestY;
    } else if (gift.isLanded) {
      const LedgeHeightmap* ledge = heightmaps.ledge(*gift.landedLedgeID);
      if (ledge == nullptr || !(gift.x >= ledge->minX && gift.x <= ledge->maxX)) {
        // The window closed or moved away sideways: the gift falls again from where it is.
        gift.isLanded = false;
        gift.landedLedgeID.reset();
      } else {
        const auto index = bucketUnder(*ledge, gift.x);
        if (!index || !isExposedBucket(*ledge, *index)) {
          // Another window now covers the spot: the gift vanishes in a puff, unopened.
          puffBurst(gift, bursts);
          continue;
        }
        gift.y =
            std::max(std::min(ledge->y - snowLift(*ledge, *index) - gift.halfSize, bottomRestY),
                     gift.halfSize);
      }
    } else {
      const float y0 = gift.y;
      gift.swayPhase += kSwaySpeed * dt;
      gift.x = gift.anchorX + kSwayAmplitude * std::sin(gift.swayPhase);
      const float y1 = y0 + gift.vy * dt;
      const float b0 = y0 + gift.halfSize;
      const float b1 = y1 + gift.halfSize;
      bool landed = false;
      for (const LedgeHeightmap& ledge : heightmaps.ledges()) {
        // The whole box must be over the ledge; a position that is not a number never is.
        if (!(ledge.minX + gift.halfSize <= gift.x && gift.x <= ledge.maxX - gift.halfSize)) {
          continue;
        }
        const auto index = bucketUnder(ledge, gift.x);
        if (!index || !isExposedBucket(ledge, *index)) continue;
        const float surface =
            ledge.y - std::min(kSnowLiftShare * ledge.heights[*index], kMaxSnowLift);
        if (surface + kLandingTolerance >= b0 && b1 >= surface) {
          gift.y = surface - gift.halfSize;
          gift.isLanded = true;
          gift.landedLedgeID = ledge.id;
          landed = true;
          break;
        }
      }
      if (!landed) {
        if (b1 >= height - kBottomMargin) {
          gift.y = height - kBottomMargin - gift.halfSize;
          gift.isLanded = true;
        } else {
          gift.y = y1;
        }
      }
    }

    if (age >= kGiftLifetime) continue;
    gift.age = age;
    gifts_[kept++] = gift;
  }
  gifts_.resize(kept);
}

bool SantaSleighSystem::popGift(double x, double y, float radius,
                                std::vector<BurstEmitSpec>& bursts) {
  const auto px = static_cast<float>(x);
  const auto py = static_cast<float>(y);
  for (std::size_t i = 0; i < gifts_.size(); ++i) {
    if (!gifts_[i].isHidden && gifts_[i].contains(px, py, radius)) {
      popGiftAt(i, bursts);
      return true;
    }
  }
  return false;
}

bool SantaSleighSystem::handleCursor(std::optional<Point> cursor, double vx, double vy, float dt,
                                     std::vector<BurstEmitSpec>& bursts) {
  if (!cursor || gifts_.empty()) {
    for (ParachuteGift& gift : gifts_)
      gift.hoverAccumulated = 0;
    return false;
  }
  if (std::hypot(vx, vy) >= kSwipePopSpeed &&
      popGift(cursor->x, cursor->y, kSwipePopMargin, bursts)) {
    return true;
  }
  if (dt > 0) {
    const auto px = static_cast<float>(cursor->x);
    const auto py = static_cast<float>(cursor->y);
    for (std::size_t i = 0; i < gifts_.size(); ++i) {
      ParachuteGift& gift = gifts_[i];
      if (gift.isHidden || !gift.contains(px, py, kHoverPopMargin)) {
        gift.hoverAccumulated = 0;
        continue;
      }
      gift.hoverAccumulated += dt;
      if (gift.hoverAccumulated >= kHoverPopSeconds) {
        // The gifts after this one keep their hover time untouched this frame.
        popGiftAt(i, bursts);
        return true;
      }
    }
  }
  return false;
}

void SantaSleighSystem::popAll(float push, std::vector<BurstEmitSpec>& bursts) {
  // Hidden gifts are out of the gust's reach and stay.
  std::array<ParachuteGift, kMaxGifts> popped;
  std::size_t count = 0;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < gifts_.size(); ++i) {
    if (gifts_[i].isHidden) {
      gifts_[kept++] = gifts_[i];
    } else if (count < popped.size()) {
      popped[count++] = gifts_[i];
    }
  }
  gifts_.resize(kept);
  if (count == 0) return;
  totalGiftsPopped_ += static_cast<int>(count);
  for (std::size_t i = 0; i < count; ++i)
    confettiBurst(popped[i], kGustConfettiPush * push, bursts);
  // One card is enough for a gust: the blessing goes with the oldest gift.
  deliverBlessing(popped[0]);
}

void SantaSleighSystem::popGiftAt(std::size_t index, std::vector<BurstEmitSpec>& bursts) {
  const ParachuteGift gift = gifts_[index];
  gifts_.erase(gifts_.begin() + static_cast<std::ptrdiff_t>(index));
  ++totalGiftsPopped_;
  confettiBurst(gift, 0, bursts);
  deliverBlessing(gift);
}

void SantaSleighSystem::deliverBlessing(const ParachuteGift& gift) {
  lastPoppedEvent_ = GiftPoppedEvent{gift.x, gift.y, blessingDeck_.next()};
  if (onGiftPopped) onGiftPopped(*lastPoppedEvent_);
}

void SantaSleighSystem::confettiBurst(const ParachuteGift& gift, float push,
                                      std::vector<BurstEmitSpec>& bursts) {
  for (int i = 0; i < kConfettiCount; ++i) {
    const float angle = fanAngle(rng_.nextFloat());
    const float speed = 75 + 220 * rng_.nextFloat();
    const float radiusDraw = rng_.nextFloat();
    const float jitterX = 12 * rng_.nextFloat() - 6;
    const float jitterY = 12 * rng_.nextFloat() - 6;
    BurstEmitSpec spec;
    spec.lifetime = 0.85f + 0.9f * rng_.nextFloat();
    spec.spin = -7.5f + 15 * rng_.nextFloat();
    spec.x = gift.x + jitterX;
    spec.y = gift.y + jitterY;
    spec.vx = speed * std::cos(angle) + push;
    spec.vy = speed * std::sin(angle) - 65;
    switch (i % 5) {
      case 0:
        spec.kind = 5;
        spec.color = {1.0f, 0.84f, 0.42f, 0.98f};
        spec.radius = 4.8f + 3 * radiusDraw;
        break;
      case 1:
        spec.kind = 5;
        spec.color = {0.78f, 0.24f, 0.23f, 0.98f};
        spec.radius = 4.8f + 3 * radiusDraw;
        break;
      case 2:
      case 3:
        spec.kind = 1;
        spec.color = {1.0f, 0.86f, 0.36f, 0.98f};
        spec.radius = 5.5f + 4 * radiusDraw;
        break;
      default:
        spec.kind = 0;
        spec.color = {0.96f, 0.99f, 1.0f, 0.94f};
        spec.radius = 3.2f + 2.3f * radiusDraw;
        break;
    }
    bursts.push_back(spec);
  }
}

void SantaSleighSystem::puffBurst(const ParachuteGift& gift, std::vector<BurstEmitSpec>& bursts) {
  for (int i = 0; i < kPuffCount; ++i) {
    const float angle = fanAngle(rng_.nextFloat());
    const float speed = 35 + 80 * rng_.nextFloat();
    const float jitterX = 12 * rng_.nextFloat() - 6;
    const float jitterY = 12 * rng_.nextFloat() - 6;
    const float radiusDraw = rng_.nextFloat();
    BurstEmitSpec spec;
    spec.lifetime = 0.45f + 0.45f * rng_.nextFloat();
    spec.spin = 8 * rng_.nextFloat() - 4;
    spec.x = gift.x + jitterX;
    spec.y = gift.y + jitterY;
    spec.vx = speed * std::cos(angle);
    spec.vy = speed * std::sin(angle) - 25;
    if (i % 3 == 0) {
      spec.kind = 1;
      spec.color = {1.0f, 0.88f, 0.42f, 0.88f};
      spec.radius = 3.8f + 2.2f * radiusDraw;
    } else {
      spec.kind = 0;
      spec.color = {0.96f, 0.99f, 1.0f, 0.85f};
      spec.radius = 2.2f + 1.8f * radiusDraw;
    }
    bursts.push_back(spec);
  }
}

// The record forms.

FeatureFrame SantaSleighSystem::update(bool autoSurpriseEnabled,
                                       const SnowHeightmapManager& heightmaps, float dt,
                                       double width, double height) {
  const bool bells =
      update(autoSurpriseEnabled, heightmaps, dt, width, height, frameBursts_.restart());
  return frameBursts_.frame(bells ? std::optional(WinterSoundEffect::sleighBells) : std::nullopt);
}

FeatureFrame SantaSleighSystem::popGift(double x, double y, float radius) {
  if (!popGift(x, y, radius, frameBursts_.restart())) return FeatureBurstBuffer::nothing();
  return frameBursts_.frame(WinterSoundEffect::sleighBells);
}

FeatureFrame SantaSleighSystem::handleCursor(std::optional<Point> cursor, double vx, double vy,
                                             float dt) {
  if (!handleCursor(cursor, vx, vy, dt, frameBursts_.restart())) {
    return FeatureBurstBuffer::nothing();
  }
  return frameBursts_.frame(WinterSoundEffect::sleighBells);
}

FeatureFrame SantaSleighSystem::popAll(float push) {
  popAll(push, frameBursts_.restart());
  const FeatureFrame frame = frameBursts_.frame();
  if (frame.bursts.empty()) return frame;
  return frameBursts_.frame(WinterSoundEffect::sleighBells);
}

}  // namespace mistvale
