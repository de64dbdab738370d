#include "core/scene/snow_simulation.h"

#include <algorithm>
#include <cmath>

#include "core/scene/scene_wind.h"

namespace mistvale {

namespace {

constexpr float kMinSide = 64;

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
    : parts_(settings, seed, screen, clampedSize(width, height), onSoundEffect),
      effects_(parts_),
      commands_(parts_),
      gestures_(parts_, effects_, commands_) {}

SnowSimulation::~SnowSimulation() = default;

void SnowSimulation::setOnGiftPopped(GiftPoppedCallback callback) {
  parts_.onGiftPopped = std::move(callback);
  parts_.santaSleigh.onGiftPopped = parts_.onGiftPopped;
}

void SnowSimulation::resize(double width, double height) {
  const Size size = clampedSize(width, height);
  if (size == parts_.screenSize) return;
  const Size old = parts_.screenSize;
  parts_.screenSize = size;
  parts_.stringLights.resize(size.width, size.height);
  parts_.christmasTree.updatePlacement(size.width, size.height, parts_.lastDockLedge);
  parts_.snowfall.resize(old.width, old.height, size.width, size.height);
}

void SnowSimulation::updateScreenLayout(const ScreenDescriptor& screen) {
  resize(screen.frame.absWidth(), screen.frame.absHeight());
  parts_.stringLights.updateLayout(screen);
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
  parts_.clock.advance(dt);
  parts_.timedEffects.advanceClocks(dt);

  // Wind and pointer.
  const float w = windSetting(parts_.settings);
  const float gust = parts_.clock.sine(kGustFrequency) * (kGustPerWind * w + kGustBase);
  const auto speed = static_cast<float>(std::hypot(vx, vy));
  const double px = cursorAbsent ? -9999.0 : x;
  const double py = cursorAbsent ? -9999.0 : y;
  const float reach = std::min(kPointerReachBase + kPointerReachPerSpeed * speed, kPointerMaxReach);
  const bool sweeps = !cursorAbsent && speed > kSweepSpeed;
  const bool hasLedges = !parts_.heightmaps.ledges().empty();

  if (sweeps && parts_.settings.accumulationEnabled && hasLedges) {
    const float strength =
        std::min(std::max(speed / kCarveSpeedScale, kCarveMinStrength), kCarveMaxStrength);
    parts_.heightmaps.carve(static_cast<float>(x), static_cast<float>(y), kCarveReachFactor * reach,
                            static_cast<float>(vx) * kCarveThrowFactor,
                            static_cast<float>(vy) - kCarveLift, strength, parts_.shedScratch);
    parts_.emitShedScratch();
  }

  const float wind = kSteadyWindScale * w + gust + parts_.timedEffects.gestureWindImpulseX();
  const float sdt = parts_.timedEffects.timeScale() * dt;
  const float maxDepth = parts_.settings.maxSnowDepth();
  const bool depositAllowed = parts_.settings.accumulationEnabled && hasLedges;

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
  flakes.width = static_cast<float>(parts_.screenSize.width);
  flakes.height = static_cast<float>(parts_.screenSize.height);
  flakes.maxDepth = maxDepth;
  parts_.snowfall.update(flakes, parts_.clock.seconds(), parts_.heightmaps, parts_.rng);

  // Relaxation runs after the flakes have deposited, ten times a second.
  if (depositAllowed) {
    relaxAccumulator_ += dt;
    if (relaxAccumulator_ >= kRelaxInterval) {
      relaxAccumulator_ = 0;
      parts_.heightmaps.relaxAll(maxDepth);
    }
  }

  if (parts_.particles.aliveSnowballCount() > 0)
    updateSnowballs(wind, sdt, dt, depositAllowed, maxDepth);

  stepFeatureSystems(x, y, cursorAbsent, dt, sdt, wind, vx, vy);

  if (parts_.settings.cursorTrailEnabled && !cursorAbsent && speed > kTrailSpeed) {
    cursorTrailAccumulator_ += dt;
    if (cursorTrailAccumulator_ >= kTrailInterval) {
      cursorTrailAccumulator_ = 0;
      effects_.emitCursorTrail(static_cast<float>(x), static_cast<float>(y),
                               static_cast<float>(vx));
    }
  }

  if (parts_.settings.frostVignetteEnabled && !cursorAbsent && speed > kFrostWipeSpeed) {
    effects_.wipeFrost(x, y, kPointerWipeRadius);
  }
  parts_.frost.age(dt);
  spawnTimedEffects(parts_.timedEffects.advance(dt));

  if (parts_.particles.aliveBurstCount() > 0) {
    parts_.particles.update(wind, sdt, dt, static_cast<float>(parts_.screenSize.height));
  }
}

void SnowSimulation::stepFeatureSystems(double x, double y, bool cursorAbsent, float dt, float sdt,
                                        float wind, double vx, double vy) {
  const auto width = static_cast<float>(parts_.screenSize.width);
  const auto height = static_cast<float>(parts_.screenSize.height);
  const float time = parts_.clock.elapsedTime();
  const PointerPresence pointer = cursorAbsent ? PointerPresence::absent : PointerPresence::present;

  // Icicles. The falling ones test the piles, which they read in place rather than from a
  // per-frame copy.
  const IcicleGrowth icicleGrowth =
      parts_.settings.accumulationEnabled && parts_.settings.iciclesEnabled ? IcicleGrowth::enabled
                                                                            : IcicleGrowth::paused;
  const bool falling = parts_.icicles.hasFallingIcicles();
  if (icicleGrowth == IcicleGrowth::enabled || falling) {
    const std::span<const LedgeHeightmap> surfaces =
        falling ? parts_.heightmaps.ledges() : std::span<const LedgeHeightmap>{};
    parts_.play(parts_.icicles.step(icicleGrowth, surfaces, sdt, height));
  }

  // Play mode.
  if (parts_.playMode.hasActiveObjects()) {
    parts_.play(parts_.playMode.update(parts_.heightmaps, parts_.trackedWindowRects, parts_.icicles,
                                       sdt, wind, width, height));
    parts_.play(parts_.playMode.brushSnowmen(x, y, pointer, vx, vy, time));
  }

  // Snowcat.
  if (parts_.snowcat.isActive())
    parts_.play(parts_.snowcat.update(parts_.heightmaps, parts_.playMode, sdt));

  // Christmas tree; one standing on a hidden Dock waits for it unchanged.
  if (parts_.settings.christmasTreeEnabled && !parts_.christmasTree.isHidden()) {
    parts_.play(parts_.christmasTree.update({.pointerX = x,
                                             .pointerY = y,
                                             .pointerAbsent = cursorAbsent,
                                             .dt = sdt,
                                             .density = static_cast<float>(parts_.settings.density),
                                             .wind = wind,
                                             .pointerVX = vx,
                                             .pointerVY = vy,
                                             .time = time}));
  }

  // Santa's sleigh and its gifts.
  if (parts_.settings.santaAutoSurpriseEnabled || parts_.santaSleigh.hasActiveFlight() ||
      parts_.santaSleigh.hasGifts()) {
    parts_.play(parts_.santaSleigh.update(parts_.settings.santaAutoSurpriseEnabled,
                                          parts_.heightmaps, sdt, parts_.screenSize.width,
                                          parts_.screenSize.height));
    if (parts_.santaSleigh.hasGifts()) {
      const std::optional<Point> cursor =
          cursorAbsent ? std::nullopt : std::optional<Point>(Point{x, y});
      parts_.play(parts_.santaSleigh.handleCursor(cursor, vx, vy, dt));
    }
  }
}

void SnowSimulation::spawnTimedEffects(const TimedEffectsFrame& frame) {
  const auto width = static_cast<float>(parts_.screenSize.width);
  const auto height = static_cast<float>(parts_.screenSize.height);
  for (std::size_t slot : frame.fireworks()) {
    const Float2 anchor = slot % 2 == 0 ? kLeftFireworkAnchor : kRightFireworkAnchor;
    effects_.spawnFirework(anchor.x * width, anchor.y * height);
    parts_.raise(WinterSoundEffect::sleighBells);
  }
  for (int i = 0; i < frame.heartRainBursts; ++i)
    effects_.spawnHeartRain(kHeartRainPerTick);
  for (int i = 0; i < frame.easterEggBursts; ++i)
    effects_.spawnEasterEggBurst(kEasterEggPerTick);
}

void SnowSimulation::updateSnowballs(float wind, float sdt, float dt, bool depositAllowed,
                                     float maxDepth) {
  // The icicles within this reach of a landing ball are knocked, with a share of its push.
  constexpr float kImpactIcicleReach = 110;
  constexpr float kImpactIciclePush = 0.4f;
  constexpr int kImpactParticles = 44;
  const SnowballImpacts impacts = parts_.particles.updateSnowballs(
      parts_.heightmaps, wind, sdt, dt, depositAllowed, maxDepth,
      static_cast<float>(parts_.screenSize.width), static_cast<float>(parts_.screenSize.height));
  for (const SnowballImpact& impact : impacts.list()) {
    effects_.spawnImpactBurst(kImpactParticles, impact.x, impact.y);
    parts_.icicles.hit(impact.x, impact.y, kImpactIcicleReach, kImpactIciclePush * impact.vx);
    parts_.raise(WinterSoundEffect::snowballThump);
  }
}

// Frame records.

std::size_t SnowSimulation::writeParticleInstances(std::span<ParticleInstance> destination) const {
  return mistvale::writeParticleInstances(frameView(), destination);
}

std::size_t SnowSimulation::writeDriftVertices(std::span<DriftVertex> destination) const {
  return mistvale::writeDriftVertices(frameView(), destination);
}

bool SnowSimulation::hasDriftGeometry() const {
  return parts_.settings.accumulationEnabled && !parts_.heightmaps.ledges().empty();
}

bool SnowSimulation::hasOverlayShapes() const {
  return mistvale::hasOverlayShapes(frameView());
}

std::size_t SnowSimulation::writeOverlayShapes(std::span<OverlayVertex> destination,
                                               SpriteKindSet availableSprites) {
  return mistvale::writeOverlayShapes(frameView(), parts_.stringLights, destination,
                                      availableSprites);
}

bool SnowSimulation::hasSprites() const {
  return mistvale::hasSprites(frameView());
}

void SnowSimulation::collectSpriteCommands(std::vector<SpriteDrawCommand>& commands,
                                           SpriteKindSet availableSprites) const {
  mistvale::collectSpriteCommands(frameView(), commands, availableSprites);
}

FrostWipeUniforms SnowSimulation::frostWipeUniforms() const {
  return parts_.frost.uniforms();
}

RenderUniforms SnowSimulation::renderUniforms() const {
  return RenderUniforms(
      {static_cast<float>(parts_.screenSize.width), static_cast<float>(parts_.screenSize.height)},
      parts_.clock.wrapped(SceneClock::kShaderPeriod));
}

}  // namespace mistvale
