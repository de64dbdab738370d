#include "core/scene/snowcat_system.h"

#include <algorithm>
#include <cmath>

#include "core/scene/fast_rng.h"
#include "core/scene/play_mode_system.h"

namespace mistvale {

namespace {

constexpr std::uint64_t kZeroSeedFallback = scene_seeds::kSnowcat;
constexpr std::size_t kNudgedCapacity = 8;
constexpr std::size_t kShedScratchCapacity = 64;

// A ledge must be this wide to be plowed; the Dock qualifies a little narrower.
constexpr float kNarrowestDock = 120;
constexpr float kNarrowestLedge = 140;
// A ledge needs more snow than this in all to be worth a run.
constexpr float kLeastSnowTotal = 4;
// The Dock gives way to a snowier ledge when it holds less than this in all, or less than
// this share of the snowier ledge's total.
constexpr float kDockLeastTotal = 12;
constexpr float kDockLeastShare = 0.45f;

// The blade sits this far ahead of the snowcat's reference point.
constexpr float kBladeOffset = 42;
constexpr float kExhaustInterval = 0.085f;
constexpr float kPurrInterval = 0.42f;
// A summon starts the purr clock past its interval, so the first frame purrs at once.
constexpr float kSummonPurrClock = 0.45f;

float snowTotal(const LedgeHeightmap& ledge) {
  float total = 0;
  for (float h : ledge.heights)
    total += h;
  return total;
}

}  // namespace

SnowcatSystem::SnowcatSystem(std::uint64_t seed) : rngState_(seed != 0 ? seed : kZeroSeedFallback) {
  nudgedSnowmanIDs_.reserve(kNudgedCapacity);
  shedScratch_.reserve(kShedScratchCapacity);
}

float SnowcatSystem::nextRandom() {
  FastRNG rng(rngState_, kZeroSeedFallback);
  const float u = rng.nextFloat();
  rngState_ = rng.state;
  return u;
}

ActiveSnowcat SnowcatSystem::summon(const SnowHeightmapManager& heightmaps, float screenWidth,
                                    float screenHeight) {
  const float w = std::max(160.0f, screenWidth);
  const float h = std::max(160.0f, screenHeight);

  const LedgeHeightmap* dock = nullptr;
  float dockTotal = 0;
  const LedgeHeightmap* best = nullptr;
  float bestTotal = kLeastSnowTotal;
  for (const LedgeHeightmap& ledge : heightmaps.ledges()) {
    const float width = ledge.maxX - ledge.minX;
    const float total = snowTotal(ledge);
    if (ledge.id.isDock() && width >= kNarrowestDock) {
      dock = &ledge;
      dockTotal = total;
    }
    // On equal totals the ledge met first stays the best.
    if (width >= kNarrowestLedge && total > bestTotal) {
      best = &ledge;
      bestTotal = total;
    }
  }

  // The Dock is plowed unless another ledge holds clearly more snow.
  const LedgeHeightmap* route = best;
  if (dock && !(best && (dockTotal < kDockLeastTotal || dockTotal < kDockLeastShare * bestTotal))) {
    route = dock;
  }

  ActiveSnowcat cat;
  if (route) {
    cat.targetLedgeID = route->id;
    cat.x = route->minX - 64;
    cat.endX = route->maxX + 74;
    cat.y = route->y;
    cat.speed = kLedgeSpeed;
  } else {
    cat.x = -68;
    cat.endX = w + 76;
    cat.y = h - 4;
    cat.speed = kBottomRouteSpeed;
  }
  activeSnowcat_ = cat;
  sprayAccumulator_ = 0;
  exhaustAccumulator_ = 0;
  soundAccumulator_ = kSummonPurrClock;
  nudgedSnowmanIDs_.clear();
  return cat;
}

void SnowcatSystem::makeLostLedgePuffs(float x, float y, std::vector<BurstEmitSpec>& bursts) {
  for (int i = 0; i < 8; ++i) {
    BurstEmitSpec puff;
    puff.x = x - 18 + 40 * nextRandom();
    puff.y = y - 6 - 16 * nextRandom();
    puff.vx = -45 + 120 * nextRandom();
    puff.vy = -80 + 65 * nextRandom();
    puff.radius = 3.2f + 3 * nextRandom();
    puff.lifetime = 0.45f + 0.45f * nextRandom();
    puff.spin = -3 + 6 * nextRandom();
    puff.kind = 0;
    puff.color = {0.96f, 0.99f, 1.0f, 0.85f};
    bursts.push_back(puff);
  }
}

bool SnowcatSystem::update(SnowHeightmapManager& heightmaps, PlayModeSystem& playMode, float dt,
                           std::vector<BurstEmitSpec>& bursts) {
  if (!activeSnowcat_) return false;
  // A step that is not a finite, positive number would strand the snowcat at an undefined
  // place or never drain the spray clock; it counts as no time at all.
  if (!(std::isfinite(dt) && dt > 0)) dt = 0;
  ActiveSnowcat& cat = *activeSnowcat_;
  const float newX = cat.x + cat.speed * dt;

  float y = cat.y;
  cat.isHidden = cat.targetLedgeID && heightmaps.isHidden(*cat.targetLedgeID);
  if (cat.isHidden) return false;
  if (cat.targetLedgeID) {
    const LedgeHeightmap* ledge = heightmaps.ledge(*cat.targetLedgeID);
    if (!ledge) {
      // The window closed or moved away: the snowcat vanishes in a puff.
      makeLostLedgePuffs(newX, cat.y, bursts);
      activeSnowcat_.reset();
      nudgedSnowmanIDs_.clear();
      return false;
    }
    y = ledge->y;
  }

  const float bladeX = newX + kBladeOffset;
  shedScratch_.clear();
  heightmaps.carve(bladeX, y - 7, 36, 1.7f * cat.speed, -240, 1.75f, shedScratch_);
  for (const ShedParticleSpec& shed : shedScratch_) {
    BurstEmitSpec spray;
    spray.x = bladeX - 4 + 13 * nextRandom();
    spray.y = y - 4 - 18 * nextRandom();
    spray.vx = 125 + 170 * nextRandom();
    spray.vy = -295 + 150 * nextRandom();
    spray.lifetime = 0.8f + 0.85f * nextRandom();
    spray.spin = -5 + 10 * nextRandom();
    spray.kind = nextRandom() < 0.22f ? 1 : 0;
    spray.radius = std::max(3.0f, 1.25f * shed.size);
    spray.color = {0.96f, 0.99f, 1.0f, 0.95f};
    bursts.push_back(spray);
  }

  // The blade keeps throwing a little snow, twice as much while it is cutting into a pile.
  const float sprayInterval = shedScratch_.empty() ? 0.028f : 0.014f;
  sprayAccumulator_ += dt;
  while (sprayAccumulator_ >= sprayInterval) {
    sprayAccumulator_ -= sprayInterval;
    const bool sparkle = nextRandom() < 0.22f;
    BurstEmitSpec spray;
    spray.x = bladeX - 2 + 10 * nextRandom();
    spray.y = y - 3 - 12 * nextRandom();
    spray.vx = 105 + 150 * nextRandom();
    spray.vy = -250 + 125 * nextRandom();
    spray.radius = sparkle ? 4 + 3.2f * nextRandom() : 2.4f + 2.6f * nextRandom();
    spray.lifetime = 0.65f + 0.7f * nextRandom();
    spray.spin = -5 + 10 * nextRandom();
    spray.kind = sparkle ? 1 : 0;
    spray.color = sparkle ? Float4{0.92f, 0.97f, 1.0f, 0.95f} : Float4{0.97f, 0.99f, 1.0f, 0.9f};
    bursts.push_back(spray);
  }

  exhaustAccumulator_ += dt;
  if (exhaustAccumulator_ >= kExhaustInterval) {
    exhaustAccumulator_ = 0;
    BurstEmitSpec steam;
    steam.x = newX - 3.5f + 4 * nextRandom();
    steam.y = y - 31;
    steam.vx = -52 + 32 * nextRandom();
    steam.vy = -68 + 34 * nextRandom();
    steam.radius = 4.2f + 3.2f * nextRandom();
    steam.lifetime = 0.55f + 0.37f * nextRandom();
    steam.spin = -1.5f + 3 * nextRandom();
    steam.kind = 6;
    steam.color = {0.95f, 0.97f, 1.0f, 0.48f};
    bursts.push_back(steam);
  }

  // Each snowman in the blade's way is bumped once per run. Nudging changes only a
  // snowman's velocities, so the list can be walked while nudging.
  const std::span<const DesktopSnowman> snowmen = playMode.snowmen();
  for (std::size_t i = 0; i < snowmen.size(); ++i) {
    const int id = snowmen[i].id;
    if (std::find(nudgedSnowmanIDs_.begin(), nudgedSnowmanIDs_.end(), id) !=
        nudgedSnowmanIDs_.end()) {
      continue;
    }
    if (std::fabs(snowmen[i].baseX - bladeX) < 18 && std::fabs(snowmen[i].baseY - y) < 35) {
      nudgedSnowmanIDs_.push_back(id);
      playMode.nudgeSnowman(id, 1, 0.7f, bursts);
    }
  }

  bool purr = false;
  soundAccumulator_ += dt;
  if (soundAccumulator_ >= kPurrInterval) {
    soundAccumulator_ = 0;
    purr = true;
  }

  if (newX > cat.endX) {
    activeSnowcat_.reset();
    nudgedSnowmanIDs_.clear();
  } else {
    cat.x = newX;
    cat.y = y;
    cat.wheelPhase += 11 * dt;
    cat.beaconPhase += 8.5f * dt;
  }
  return purr;
}

void SnowcatSystem::reset() {
  activeSnowcat_.reset();
  nudgedSnowmanIDs_.clear();
}

// The record forms.

FeatureFrame SnowcatSystem::update(SnowHeightmapManager& heightmaps, PlayModeSystem& playMode,
                                   float dt) {
  const bool purr = update(heightmaps, playMode, dt, frameBursts_.restart());
  return frameBursts_.frame(purr ? std::optional(WinterSoundEffect::snowcatPurr) : std::nullopt);
}

}  // namespace mistvale
