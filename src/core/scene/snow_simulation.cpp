#include "core/scene/snow_simulation.h"

#include <algorithm>
#include <cmath>

#include "core/scene/scene_wind.h"

namespace mistvale {

namespace {

constexpr float kMinSide = 64;

// Room for what the piles shed in one call; the list never shrinks, so a rare larger request
// grows it once and it keeps that storage.
constexpr std::size_t kShedScratchCapacity = 1024;

// The shortest and longest frame step; a longer pause is stepped as this much.
constexpr float kMinStep = 0.001f;
constexpr float kMaxStep = 0.05f;
// The pointer's reach over the flakes grows with its speed up to a limit, points.
constexpr float kPointerReachBase = 68;
constexpr float kPointerReachPerSpeed = 0.055f;
constexpr float kPointerMaxReach = 148;
// Pointer speeds, points per second, above which it sweeps flakes and piles, draws a trail
// and wipes the frost.
constexpr float kSweepSpeed = 26;
constexpr float kTrailSpeed = 35;
constexpr float kFrostWipeSpeed = 18;
// The slow swing of the wind: its frequency, and its amplitude at no and full wind setting.
constexpr double kGustFrequency = 0.35;
constexpr float kGustBase = 12;
constexpr float kGustPerWind = 28;
// How hard a sweeping pointer carves the piles: its speed over this gives the strength,
// clamped, and the carve throws snow with the pointer plus a little lift.
constexpr float kCarveSpeedScale = 280;
constexpr float kCarveMinStrength = 0.55f;
constexpr float kCarveMaxStrength = 1.75f;
constexpr float kCarveReachFactor = 0.8f;
constexpr float kCarveThrowFactor = 1.15f;
constexpr float kCarveLift = 35;
// Rates at which the flakes ease towards the wind and towards their fall speed.
constexpr float kFlakeHorizontalEasing = 2.8f;
constexpr float kFlakeVerticalEasing = 2.5f;
// The piles relax this often, seconds.
constexpr float kRelaxInterval = 0.1f;
// A moving pointer drops a trail particle this often, seconds.
constexpr float kTrailInterval = 0.026f;
// The radius of the frost a moving pointer wipes, points.
constexpr float kPointerWipeRadius = 84;
// Where the queued fireworks burst, as fractions of the screen: the even places of the queue
// on the left, the odd ones on the right.
constexpr Float2 kLeftFireworkAnchor{0.27f, 0.28f};
constexpr Float2 kRightFireworkAnchor{0.74f, 0.22f};
// The bursts each tick of heart rain and of the festive burst spawns.
constexpr int kHeartRainPerTick = 4;
constexpr int kEasterEggPerTick = 6;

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
      rng_(seed, scene_seeds::kSimulationFallback),
      snowfall_(settings.targetAmbientCount(), rng_, screenSize_.width, screenSize_.height) {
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
  stringLights_.resize(size.width, size.height);
  christmasTree_.updatePlacement(size.width, size.height, lastDockLedge_);
  snowfall_.resize(old.width, old.height, size.width, size.height);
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

void SnowSimulation::raise(WinterSoundEffect effect) const {
  if (onSoundEffect) onSoundEffect(effect);
}

void SnowSimulation::play(const FeatureFrame& frame) {
  if (!frame.bursts.empty()) particles_.emitSpecs(frame.bursts, rng_);
  if (frame.cue) raise(*frame.cue);
}

void SnowSimulation::emitShedScratch() {
  if (!shedScratch_.empty()) emitShedParticles(shedScratch_);
  shedScratch_.clear();
}

void SnowSimulation::step(const FrameStep& frame) {
  double x = frame.x;
  double y = frame.y;
  bool cursorAbsent = frame.cursorAbsent;
  float dt = frame.dt;
  double vx = frame.vx;
  double vy = frame.vy;
  // A pointer sample that is not finite counts as absent, so that no NaN reaches the piles,
  // whose bucket indices are integers.
  if (!(std::isfinite(x) && std::isfinite(y) && std::isfinite(vx) && std::isfinite(vy))) {
    cursorAbsent = true;
  }
  if (cursorAbsent) x = y = vx = vy = 0;

  // Clocks and freezing.
  // A step that is not a number counts as the shortest one rather than poisoning the clock.
  dt = std::isnan(dt) ? kMinStep : std::min(std::max(dt, kMinStep), kMaxStep);
  clock_.advance(dt);
  effects_.advanceClocks(dt);

  // Wind and pointer.
  const float w = windSetting(settings_);
  const float gust = clock_.sine(kGustFrequency) * (kGustPerWind * w + kGustBase);
  const auto speed = static_cast<float>(std::hypot(vx, vy));
  const double px = cursorAbsent ? -9999.0 : x;
  const double py = cursorAbsent ? -9999.0 : y;
  const float reach = std::min(kPointerReachBase + kPointerReachPerSpeed * speed, kPointerMaxReach);
  const bool sweeps = !cursorAbsent && speed > kSweepSpeed;
  const bool hasLedges = !heightmaps_.ledges().empty();

  if (sweeps && settings_.accumulationEnabled && hasLedges) {
    const float strength =
        std::min(std::max(speed / kCarveSpeedScale, kCarveMinStrength), kCarveMaxStrength);
    heightmaps_.carve(static_cast<float>(x), static_cast<float>(y), kCarveReachFactor * reach,
                      static_cast<float>(vx) * kCarveThrowFactor,
                      static_cast<float>(vy) - kCarveLift, strength, shedScratch_);
    emitShedScratch();
  }

  const float wind = kSteadyWindScale * w + gust + effects_.gestureWindImpulseX();
  const float sdt = effects_.timeScale() * dt;
  const float maxDepth = settings_.maxSnowDepth();
  const bool depositAllowed = settings_.accumulationEnabled && hasLedges;

  FlakeStepInputs flakes;
  flakes.pointerSweeps = sweeps;
  flakes.depositAllowed = depositAllowed;
  flakes.wind = wind;
  flakes.horizontalEasing = std::min(kFlakeHorizontalEasing * sdt, 1.0f);
  flakes.verticalEasing = std::min(kFlakeVerticalEasing * sdt, 1.0f);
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
    if (relaxAccumulator_ >= kRelaxInterval) {
      relaxAccumulator_ = 0;
      heightmaps_.relaxAll(maxDepth);
    }
  }

  if (particles_.aliveSnowballCount() > 0) updateSnowballs(wind, sdt, dt, depositAllowed, maxDepth);

  stepFeatureSystems(x, y, cursorAbsent, dt, sdt, wind, vx, vy);

  if (settings_.cursorTrailEnabled && !cursorAbsent && speed > kTrailSpeed) {
    cursorTrailAccumulator_ += dt;
    if (cursorTrailAccumulator_ >= kTrailInterval) {
      cursorTrailAccumulator_ = 0;
      emitCursorTrail(static_cast<float>(x), static_cast<float>(y), static_cast<float>(vx));
    }
  }

  if (settings_.frostVignetteEnabled && !cursorAbsent && speed > kFrostWipeSpeed) {
    wipeFrost(x, y, kPointerWipeRadius);
  }
  ageFrostWipes(dt);
  spawnTimedEffects(effects_.advance(dt));

  if (particles_.aliveBurstCount() > 0) {
    updateBursts(wind, sdt, dt, static_cast<float>(screenSize_.height));
  }
}

void SnowSimulation::stepFeatureSystems(double x, double y, bool cursorAbsent, float dt, float sdt,
                                        float wind, double vx, double vy) {
  const auto width = static_cast<float>(screenSize_.width);
  const auto height = static_cast<float>(screenSize_.height);
  const float time = clock_.elapsedTime();
  const PointerPresence pointer = cursorAbsent ? PointerPresence::absent : PointerPresence::present;

  // Icicles. The falling ones test the piles, which they read in place rather than from a
  // per-frame copy.
  const IcicleGrowth icicleGrowth = settings_.accumulationEnabled && settings_.iciclesEnabled
                                        ? IcicleGrowth::enabled
                                        : IcicleGrowth::paused;
  const bool falling = icicles_.hasFallingIcicles();
  if (icicleGrowth == IcicleGrowth::enabled || falling) {
    const std::span<const LedgeHeightmap> surfaces =
        falling ? heightmaps_.ledges() : std::span<const LedgeHeightmap>{};
    play(icicles_.step(icicleGrowth, surfaces, sdt, height));
  }

  // Play mode.
  if (playMode_.hasActiveObjects()) {
    play(playMode_.update(heightmaps_, trackedWindowRects_, icicles_, sdt, wind, width, height));
    play(playMode_.brushSnowmen(x, y, pointer, vx, vy, time));
  }

  // Snowcat.
  if (snowcat_.isActive()) play(snowcat_.update(heightmaps_, playMode_, sdt));

  // Christmas tree.
  if (settings_.christmasTreeEnabled) {
    play(christmasTree_.update({.pointerX = x,
                                .pointerY = y,
                                .pointerAbsent = cursorAbsent,
                                .dt = sdt,
                                .density = static_cast<float>(settings_.density),
                                .wind = wind,
                                .pointerVX = vx,
                                .pointerVY = vy,
                                .time = time}));
  }

  // Santa's sleigh and its gifts.
  if (settings_.santaAutoSurpriseEnabled || santaSleigh_.hasActiveFlight() ||
      santaSleigh_.hasGifts()) {
    play(santaSleigh_.update(settings_.santaAutoSurpriseEnabled, heightmaps_, sdt,
                             screenSize_.width, screenSize_.height));
    if (santaSleigh_.hasGifts()) {
      const std::optional<Point> cursor =
          cursorAbsent ? std::nullopt : std::optional<Point>(Point{x, y});
      play(santaSleigh_.handleCursor(cursor, vx, vy, dt));
    }
  }
}

void SnowSimulation::updateAmbientFlakes(const FlakeStepInputs& in) {
  snowfall_.update(in, clock_.seconds(), heightmaps_, rng_);
}

void SnowSimulation::spawnTimedEffects(const TimedEffectsFrame& frame) {
  const auto width = static_cast<float>(screenSize_.width);
  const auto height = static_cast<float>(screenSize_.height);
  for (std::size_t slot : frame.fireworks()) {
    const Float2 anchor = slot % 2 == 0 ? kLeftFireworkAnchor : kRightFireworkAnchor;
    spawnFirework(anchor.x * width, anchor.y * height);
    raise(WinterSoundEffect::sleighBells);
  }
  for (int i = 0; i < frame.heartRainBursts; ++i)
    spawnHeartRain(kHeartRainPerTick);
  for (int i = 0; i < frame.easterEggBursts; ++i)
    spawnEasterEggBurst(kEasterEggPerTick);
}

void SnowSimulation::updateSnowballs(float wind, float sdt, float dt, bool depositAllowed,
                                     float maxDepth) {
  // The icicles within this reach of a landing ball are knocked, with a share of its push.
  constexpr float kImpactIcicleReach = 110;
  constexpr float kImpactIciclePush = 0.4f;
  constexpr int kImpactParticles = 44;
  const SnowballImpacts impacts = particles_.updateSnowballs(
      heightmaps_, wind, sdt, dt, depositAllowed, maxDepth, static_cast<float>(screenSize_.width),
      static_cast<float>(screenSize_.height));
  for (const SnowballImpact& impact : impacts.list()) {
    spawnImpactBurst(kImpactParticles, impact.x, impact.y);
    icicles_.hit(impact.x, impact.y, kImpactIcicleReach, kImpactIciclePush * impact.vx);
    raise(WinterSoundEffect::snowballThump);
  }
}

SceneFrameView SnowSimulation::frameView() const {
  return SceneFrameView{settings_, clock_,       screenSize_,   snowfall_, particles_,
                        effects_,  frost_,       heightmaps_,   icicles_,  playMode_,
                        snowcat_,  santaSleigh_, christmasTree_};
}

// Particles.

bool SnowSimulation::spawnBurstParticle(const BurstParticle& particle) {
  particles_.write(particle);
  return particle.alive;
}

void SnowSimulation::emitBursts(std::span<const BurstEmitSpec> specs) {
  particles_.emitSpecs(specs, rng_);
}

void SnowSimulation::emitShedParticles(std::span<const ShedParticleSpec> specs) {
  if (specs.empty()) return;
  particles_.emitShed(specs, palette(settings_.theme).primaryFlake, rng_);
}

void SnowSimulation::spawnSnowball(float x, float y, float vx, float vy, float radius) {
  particles_.spawnSnowball(x, y, vx, vy, radius);
}

// Frame records.

std::size_t SnowSimulation::writeParticleInstances(std::span<ParticleInstance> destination) const {
  return mistvale::writeParticleInstances(frameView(), destination);
}

std::size_t SnowSimulation::writeDriftVertices(std::span<DriftVertex> destination) const {
  return mistvale::writeDriftVertices(frameView(), destination);
}

bool SnowSimulation::hasDriftGeometry() const {
  return settings_.accumulationEnabled && !heightmaps_.ledges().empty();
}

bool SnowSimulation::hasOverlayShapes() const {
  return mistvale::hasOverlayShapes(frameView());
}

std::size_t SnowSimulation::writeOverlayShapes(std::span<OverlayVertex> destination,
                                               SpriteKindSet availableSprites) {
  return mistvale::writeOverlayShapes(frameView(), stringLights_, destination, availableSprites);
}

bool SnowSimulation::hasSprites() const {
  return mistvale::hasSprites(frameView());
}

void SnowSimulation::collectSpriteCommands(std::vector<SpriteDrawCommand>& commands,
                                           SpriteKindSet availableSprites) const {
  mistvale::collectSpriteCommands(frameView(), commands, availableSprites);
}

FrostWipeUniforms SnowSimulation::frostWipeUniforms() const {
  return frost_.uniforms();
}

RenderUniforms SnowSimulation::renderUniforms() const {
  return RenderUniforms(
      {static_cast<float>(screenSize_.width), static_cast<float>(screenSize_.height)},
      clock_.wrapped(SceneClock::kShaderPeriod));
}

}  // namespace mistvale
