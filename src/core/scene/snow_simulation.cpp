#include "core/scene/snow_simulation.h"

#include <algorithm>
#include <cmath>

namespace mistvale {

namespace {

constexpr float kMinSide = 64;

// Room for what one feature call may return in a frame; the lists never shrink, so a rare
// larger request grows them once and they keep that storage.
constexpr std::size_t kBurstScratchCapacity = 512;
constexpr std::size_t kShedScratchCapacity = 1024;
constexpr std::size_t kMaxFireworkTimers = 8;

// A side that is not a finite number of points cannot size a scene; it counts as the
// smallest one.
double clampedSide(double side) {
  return std::isfinite(side) ? std::max(side, static_cast<double>(kMinSide)) : kMinSide;
}

Size clampedSize(double width, double height) {
  return {clampedSide(width), clampedSide(height)};
}

}  // namespace

SnowSimulation::SnowSimulation(const SnowSettings& settings, std::uint64_t seed,
                               const std::optional<ScreenDescriptor>& screen, double width,
                               double height)
    : screenSize_(clampedSize(width, height)),
      heightmaps_(SnowHeightmapManager::kDefaultBucketWidth),
      stringLights_(screen ? StringLightsSystem(*screen)
                           : StringLightsSystem(screenSize_.width, screenSize_.height)),
      icicles_(scene_seeds::forSystem(seed, scene_seeds::kIcicles), 10.0f, 4.0f),
      playMode_(scene_seeds::forSystem(seed, scene_seeds::kPlayMode)),
      snowcat_(scene_seeds::forSystem(seed, scene_seeds::kSnowcat)),
      santaSleigh_(scene_seeds::forSystem(seed, scene_seeds::kSantaSleigh), 1200.0f),
      christmasTree_(scene_seeds::forSystem(seed, scene_seeds::kChristmasTree), screenSize_.width,
                     screenSize_.height),
      settings_(settings),
      rng_(seed, scene_seeds::kSimulationFallback) {
  activeAmbientCount_ = std::clamp(settings_.targetAmbientCount(), 0, maxAmbientFlakes);

  ambient_.reserve(maxAmbientFlakes);
  for (int i = 0; i < maxAmbientFlakes; ++i) {
    const std::uint8_t layer =
        ambientLayerPattern[static_cast<std::size_t>(i) % ambientLayerPattern.size()];
    ambient_.push_back(
        makeAmbientFlake(layer, Placement::scattered, rng_, screenSize_.width, screenSize_.height));
  }
  bursts_.assign(maxBurstParticles, BurstParticle{});
  snowballs_.assign(maxSnowballs, Snowball{});

  sizeLandingRows();
  pendingFireworkTimers_.reserve(kMaxFireworkTimers);
  frostWipes_.reserve(FrostWipeUniforms::kMaxWipes);
  burstScratch_.reserve(kBurstScratchCapacity);
  shedScratch_.reserve(kShedScratchCapacity);
}

SnowSimulation::~SnowSimulation() = default;

void SnowSimulation::setOnGiftPopped(GiftPoppedCallback callback) {
  onGiftPopped_ = std::move(callback);
  santaSleigh_.onGiftPopped = onGiftPopped_;
}

void SnowSimulation::resize(double width, double height) {
  const Size size = clampedSize(width, height);
  if (size == screenSize_) return;
  const Size old = screenSize_;
  screenSize_ = size;
  sizeLandingRows();
  stringLights_.resize(size.width, size.height);
  christmasTree_.updatePlacement(size.width, size.height, lastDockLedge_);
  const double sx = size.width / old.width;
  const double sy = size.height / old.height;
  for (AmbientFlake& f : ambient_) {
    f.x = static_cast<float>(static_cast<double>(f.x) * sx);
    f.y = static_cast<float>(static_cast<double>(f.y) * sy);
  }
}

void SnowSimulation::updateScreenLayout(const ScreenDescriptor& screen) {
  resize(screen.frame.absWidth(), screen.frame.absHeight());
  stringLights_.updateLayout(screen);
}

void SnowSimulation::syncLedges(std::span<const LedgeGeometry> ledges) {
  // At most this many particles fall when the desktop changes.
  constexpr int kMaxShed = 140;
  if (settings_.accumulationEnabled) {
    heightmaps_.sync(ledges, kMaxShed, shedScratch_);
  } else if (!heightmaps_.ledges().empty()) {
    heightmaps_.removeAll(kMaxShed, shedScratch_);
  }
  emitShedScratch();
}

float SnowSimulation::windSetting() const {
  if (!std::isfinite(settings_.wind)) return 0.3f;
  return static_cast<float>(std::clamp(settings_.wind, 0.0, 1.0));
}

void SnowSimulation::raise(WinterSoundEffect effect) const {
  if (onSoundEffect) onSoundEffect(effect);
}

void SnowSimulation::emitBurstScratch() {
  if (!burstScratch_.empty()) emitBursts(burstScratch_);
  burstScratch_.clear();
}

void SnowSimulation::emitShedScratch() {
  if (!shedScratch_.empty()) emitShedParticles(shedScratch_);
  shedScratch_.clear();
}

void SnowSimulation::step(double x, double y, bool cursorAbsent, float dt, double vx, double vy) {
  // A pointer sample that is not finite counts as absent, so that no NaN reaches the piles,
  // whose bucket indices are integers.
  if (!(std::isfinite(x) && std::isfinite(y) && std::isfinite(vx) && std::isfinite(vy))) {
    cursorAbsent = true;
  }
  if (cursorAbsent) x = y = vx = vy = 0;

  // Clocks and freezing.
  // A step that is not a number counts as the shortest one rather than poisoning the clock.
  dt = std::isnan(dt) ? 0.001f : std::min(std::max(dt, 0.001f), 0.05f);
  clock_.advance(dt);
  const float target = isTimeFrozen_ ? 0.004f : 1.0f;
  timeScale_ += (target - timeScale_) * std::min(10 * dt, 1.0f);
  if (isTimeFrozen_) {
    freezeCharge_ = std::min(freezeCharge_ + 1.15f * dt, 1.0f);
  } else if (freezeCharge_ > 0) {
    freezeCharge_ = std::max(freezeCharge_ - 3 * dt, 0.0f);
  }
  gestureWindImpulseX_ *= std::exp(-1.85f * dt);
  if (std::abs(gestureWindImpulseX_) < 1) gestureWindImpulseX_ = 0;

  // Wind and pointer.
  const float w = windSetting();
  const float gust = clock_.sine(0.35) * (28 * w + 12);
  const auto speed = static_cast<float>(std::hypot(vx, vy));
  const double px = cursorAbsent ? -9999.0 : x;
  const double py = cursorAbsent ? -9999.0 : y;
  const float reach = std::min(68 + 0.055f * speed, 148.0f);
  const bool sweeps = !cursorAbsent && speed > 26;
  const bool hasLedges = !heightmaps_.ledges().empty();

  if (sweeps && settings_.accumulationEnabled && hasLedges) {
    const float strength = std::min(std::max(speed / 280, 0.55f), 1.75f);
    heightmaps_.carve(static_cast<float>(x), static_cast<float>(y), 0.8f * reach,
                      static_cast<float>(vx) * 1.15f, static_cast<float>(vy) - 35, strength,
                      shedScratch_);
    emitShedScratch();
  }

  const float wind = 95 * w + gust + gestureWindImpulseX_;
  const float sdt = timeScale_ * dt;
  const float maxDepth = settings_.maxSnowDepth();
  const bool depositAllowed = settings_.accumulationEnabled && hasLedges;

  FlakeStepInputs flakes;
  flakes.pointerSweeps = sweeps;
  flakes.depositAllowed = depositAllowed;
  flakes.wind = wind;
  flakes.horizontalEasing = std::min(2.8f * sdt, 1.0f);
  flakes.verticalEasing = std::min(2.5f * sdt, 1.0f);
  flakes.pointerX = static_cast<float>(px);
  flakes.pointerY = static_cast<float>(py);
  flakes.reach = reach;
  flakes.reachSquared = reach * reach;
  flakes.pointerVX = static_cast<float>(vx);
  flakes.pointerVY = static_cast<float>(vy);
  flakes.dt = dt;
  flakes.sdt = sdt;
  flakes.width = static_cast<float>(screenSize_.width);
  flakes.height = static_cast<float>(screenSize_.height);
  flakes.maxDepth = maxDepth;
  updateAmbientFlakes(flakes);

  // Relaxation runs after the flakes have deposited, ten times a second.
  if (depositAllowed) {
    relaxAccumulator_ += dt;
    if (relaxAccumulator_ >= 0.1f) {
      relaxAccumulator_ = 0;
      heightmaps_.relaxAll(maxDepth);
    }
  }

  if (aliveSnowballCount_ > 0) updateSnowballs(wind, sdt, dt, depositAllowed, maxDepth);

  stepFeatureSystems(x, y, cursorAbsent, dt, sdt, wind, vx, vy);

  if (settings_.cursorTrailEnabled && !cursorAbsent && speed > 35) {
    cursorTrailAccumulator_ += dt;
    if (cursorTrailAccumulator_ >= 0.026f) {
      cursorTrailAccumulator_ = 0;
      emitCursorTrail(static_cast<float>(x), static_cast<float>(y), static_cast<float>(vx));
    }
  }

  if (settings_.frostVignetteEnabled && !cursorAbsent && speed > 18) {
    wipeFrost(x, y, 84);
  }
  ageFrostWipes(dt);
  advanceTimedEffects(dt);

  if (aliveBurstCount_ > 0) {
    updateBursts(wind, sdt, dt, static_cast<float>(screenSize_.height));
  }
}

void SnowSimulation::stepFeatureSystems(double x, double y, bool cursorAbsent, float dt, float sdt,
                                        float wind, double vx, double vy) {
  const auto width = static_cast<float>(screenSize_.width);
  const auto height = static_cast<float>(screenSize_.height);
  const float time = clock_.elapsedTime();

  // Icicles. The falling ones test the piles, which they read in place rather than from a
  // per-frame copy.
  const bool icicleGrowth = settings_.accumulationEnabled && settings_.iciclesEnabled;
  const bool falling = icicles_.hasFallingIcicles();
  if (icicleGrowth || falling) {
    const std::span<const LedgeHeightmap> surfaces =
        falling ? heightmaps_.ledges() : std::span<const LedgeHeightmap>{};
    const bool shattered = icicles_.step(icicleGrowth, surfaces, sdt, height, burstScratch_);
    emitBurstScratch();
    if (shattered) raise(WinterSoundEffect::icicleShatter);
  }

  // Play mode.
  if (playMode_.hasActiveObjects()) {
    const bool thump = playMode_.update(heightmaps_, trackedWindowRects_, icicles_, sdt, wind,
                                        width, height, burstScratch_);
    emitBurstScratch();
    if (thump) raise(WinterSoundEffect::snowballThump);
    playMode_.brushSnowmen(x, y, cursorAbsent, vx, vy, time, burstScratch_);
    emitBurstScratch();
  }

  // Snowcat.
  if (snowcat_.isActive()) {
    const bool purr = snowcat_.update(heightmaps_, playMode_, sdt, burstScratch_);
    emitBurstScratch();
    if (purr) raise(WinterSoundEffect::snowcatPurr);
  }

  // Christmas tree.
  if (settings_.christmasTreeEnabled) {
    christmasTree_.update(true, x, y, cursorAbsent, sdt, static_cast<float>(settings_.density),
                          wind, vx, vy, time, burstScratch_);
    emitBurstScratch();
  }

  // Santa's sleigh and its gifts.
  if (settings_.santaAutoSurpriseEnabled || santaSleigh_.hasActiveFlight() ||
      santaSleigh_.hasGifts()) {
    const bool bells = santaSleigh_.update(settings_.santaAutoSurpriseEnabled, heightmaps_, sdt,
                                           screenSize_.width, screenSize_.height, burstScratch_);
    emitBurstScratch();
    if (bells) raise(WinterSoundEffect::sleighBells);
    if (santaSleigh_.hasGifts()) {
      const std::optional<Point> cursor =
          cursorAbsent ? std::nullopt : std::optional<Point>(Point{x, y});
      const bool popped = santaSleigh_.handleCursor(cursor, vx, vy, dt, burstScratch_);
      if (popped) {
        emitBurstScratch();
        raise(WinterSoundEffect::sleighBells);
      }
      burstScratch_.clear();
    }
  }
}

void SnowSimulation::emitCursorTrail(float x, float y, float pointerVX) {
  const ThemePalette colors = palette(settings_.theme);
  const bool sparkle = draw() < 0.35f;
  Float4 color = sparkle ? colors.accentFlake : colors.primaryFlake;
  color.w = sparkle ? 0.5f : 0.4f;
  spawnBurstParticle({.x = x + 8 * draw() - 4,
                      .y = y + 8 * draw() - 4,
                      .vx = 0.04f * pointerVX + 36 * draw() - 18,
                      .vy = 34 * draw() - 12,
                      .radius = sparkle ? 2.8f + 1.6f * draw() : 1.8f + 1.2f * draw(),
                      .lifetime = 0.32f + 0.26f * draw(),
                      .phase = 6.28f * draw(),
                      .spin = 5 * draw() - 2.5f,
                      .kind = sparkle ? particle_kind::kSparkle : particle_kind::kFlake,
                      .color = color,
                      .alive = true});
}

void SnowSimulation::advanceTimedEffects(float dt) {
  if (auroraRibbonRemaining_ > 0) {
    auroraRibbonRemaining_ = std::max(auroraRibbonRemaining_ - dt, 0.0f);
  }

  if (!pendingFireworkTimers_.empty()) {
    const auto width = static_cast<float>(screenSize_.width);
    const auto height = static_cast<float>(screenSize_.height);
    // Each timer keeps the anchor of its place in the list as it was at the frame's start,
    // so two timers expiring together burst left and right.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < pendingFireworkTimers_.size(); ++i) {
      const float remaining = pendingFireworkTimers_[i] - dt;
      if (remaining > 0) {
        pendingFireworkTimers_[kept++] = remaining;
        continue;
      }
      if (i % 2 == 0) {
        spawnFirework(0.27f * width, 0.28f * height);
      } else {
        spawnFirework(0.74f * width, 0.22f * height);
      }
      raise(WinterSoundEffect::sleighBells);
    }
    pendingFireworkTimers_.resize(kept);
  }

  if (heartRainRemaining_ > 0) {
    heartRainRemaining_ = std::max(heartRainRemaining_ - dt, 0.0f);
    heartRainEmitAccumulator_ += dt;
    while (heartRainEmitAccumulator_ >= 0.075f) {
      heartRainEmitAccumulator_ -= 0.075f;
      spawnHeartRain(4);
    }
  }

  if (easterEggRemaining_ > 0) {
    easterEggRemaining_ = std::max(easterEggRemaining_ - dt, 0.0f);
    easterEggEmitAccumulator_ += dt;
    while (easterEggEmitAccumulator_ >= 0.06f) {
      easterEggEmitAccumulator_ -= 0.06f;
      spawnEasterEggBurst(6);
    }
  }
}

}  // namespace mistvale
