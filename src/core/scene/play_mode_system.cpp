/*
 * Carries a snowball from the pointer to its end. Dragging grows the one rolling ball; releasing
 * it either throws it, sets it down, or turns it and its neighbours into a snowman. The update
 * flies thrown balls until they hit snow, a window or the ground, ages placed balls and steps the
 * snowmen, while appendGeometry only reads the state. Random values come from one stored generator
 * state, so the order of draws is part of the result. Each list drops its oldest entry when full.
 */
#include "core/scene/play_mode_system.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/scene/fast_rng.h"
#include "core/scene/icicle_system.h"

namespace mistvale {

namespace {

// Stands in for a zero seed and is also handed to the generator at each draw.
constexpr std::uint64_t kZeroSeedFallback = scene_seeds::kPlayMode;
// Room for the snow one drag can carve: three particles for each bucket under the ball.
constexpr std::size_t kShedScratchCapacity = 64;

// Flight velocity limits: a ball may leave upwards faster than it can be hurled downwards.
constexpr float kMaxFlightSpeedX = 1150;
// With y pointing down, this bounds the negative side of the vertical speed and
// kMaxFlightSpeedDown the positive side.
constexpr float kMaxFlightSpeedUp = 1050;
constexpr float kMaxFlightSpeedDown = 680;
// A placed ball melts away after this many seconds.
constexpr float kPlacedBallLifetime = 90;
// A thrown ball that has hit nothing for this long is dropped.
constexpr float kThrownBallLifetime = 5;
// Points per second squared, downwards. A ball leaving at the full upward speed of 1050 climbs for
// about 1.4 seconds.
constexpr float kGravity = 760;

constexpr Float4 kTrailColor{0.95f, 0.98f, 1.0f, 0.85f};
constexpr Float4 kPickedUpSnowColor{0.96f, 0.99f, 1.0f, 0.88f};
constexpr Float4 kPuffSparkleColor{1.0f, 0.88f, 0.45f, 0.95f};
constexpr Float4 kPuffSnowColor{0.96f, 0.99f, 1.0f, 0.92f};
constexpr Float4 kImpactSparkleColor{0.92f, 0.97f, 1.0f, 0.96f};
constexpr Float4 kImpactSnowColor{0.97f, 0.99f, 1.0f, 0.92f};

// A step below 4 ms would turn a tiny jitter of the pointer into a huge speed, and one above
// 100 ms into a crawl; a step that is not a number counts as the shortest.
float dragStep(float dt) {
  // A jitter of 2 points in 1 ms would read as 2000 points per second; with the floor it reads as
  // 500.
  if (!(dt >= 0.004f)) return 0.004f;
  return std::min(dt, 0.1f);
}

// Limits a count computed in floating point before it becomes an integer, so that an
// infinite or undefined value cannot reach the conversion.
int boundedCount(float value, float lowest, float highest) {
  // A value that is not a number fails the comparison and gives the lowest count; positive
  // infinity gives the highest.
  if (!(value >= lowest)) return static_cast<int>(lowest);
  return static_cast<int>(std::min(value, highest));
}

}  // namespace

// Reserves each ball and snowman list at its cap. Insertions evict before they push, so these
// lists do not reallocate during play.
PlayModeSystem::PlayModeSystem(std::uint64_t seed)
    : rngState_(seed != 0 ? seed : kZeroSeedFallback) {
  thrownSnowballs_.reserve(kMaxThrownSnowballs);
  placedSnowballs_.reserve(kMaxPlacedSnowballs);
  snowmen_.reserve(kMaxSnowmen);
  shedScratch_.reserve(kShedScratchCapacity);
}

// Rebuilds the generator from the stored state, draws once and stores the state back. An added,
// removed or reordered draw changes all values that follow for the same seed.
float PlayModeSystem::nextRandom() {
  FastRNG rng(rngState_, kZeroSeedFallback);
  const float u = rng.nextFloat();
  rngState_ = rng.state;
  return u;
}

// Returns whether this call switched play mode on or off. While Alt holds it on, the answer is
// false even though the switch itself may have changed.
bool PlayModeSystem::setStickyPlayMode(bool on) {
  if (isHoldOptionActive_) {
    // Alt keeps play mode on whatever the popover says.
    isStickyPlayMode_ = on;
    return false;
  }
  const bool wasSticky = isStickyPlayMode_;
  isStickyPlayMode_ = on;
  // Switching off in mid-drag throws the ball with the speed of its last drags, so it does not
  // just vanish.
  if (!on && rollingSnowball_) launchRollingSnowball();
  return wasSticky != on;
}

bool PlayModeSystem::setHoldOptionActive(bool on) {
  // Read before the flag changes, so that the return value compares the state before and after.
  const bool wasActive = isActive();
  isHoldOptionActive_ = on;
  // The ball is let go only when neither the switch nor Alt keeps play mode on.
  if (!on && !isStickyPlayMode_ && rollingSnowball_) launchRollingSnowball();
  return wasActive != isActive();
}

// Unlike the two setters, this discards the rolling ball without throwing it.
bool PlayModeSystem::deactivate() {
  const bool wasActive = isActive();
  isHoldOptionActive_ = false;
  isStickyPlayMode_ = false;
  rollingSnowball_.reset();
  return wasActive;
}

// Starts at rest, so the first movement's speed is blended with zero.
void PlayModeSystem::beginRolling(float x, float y) {
  rollingSnowball_ = RollingSnowball{x, y, kNewBallRadius, 0, 0};
}

// The caller must have checked that a ball is rolling, since an empty optional is dereferenced
// otherwise. The ball is thrown however slow it is; kThrowSpeed applies only to a release.
void PlayModeSystem::launchRollingSnowball() {
  const RollingSnowball ball = *rollingSnowball_;
  rollingSnowball_.reset();
  throwBall({ball.x, ball.y}, ball.vx, ball.vy, ball.radius);
}

// Gives up 5 % of the speed and adds an upward push of 90, so a ball let go at rest still hops.
// For example, (1400, 800) becomes (1330, 670) and is then limited to (1150, 670). The limited
// velocity is returned so that the caller can report the real flight.
Float2 PlayModeSystem::throwBall(Float2 origin, float vx, float vy, float radius) {
  const Float2 velocity{std::clamp(0.95f * vx, -kMaxFlightSpeedX, kMaxFlightSpeedX),
                        std::clamp(0.95f * vy - 90, -kMaxFlightSpeedUp, kMaxFlightSpeedDown)};
  if (thrownSnowballs_.size() >= static_cast<std::size_t>(kMaxThrownSnowballs)) {
    // The oldest flying ball makes room; it disappears without a burst.
    thrownSnowballs_.erase(thrownSnowballs_.begin());
  }
  thrownSnowballs_.push_back({origin.x, origin.y, velocity.x, velocity.y, radius, 0});
  return velocity;
}

void PlayModeSystem::dragRollingSnowball(SnowHeightmapManager& heightmaps, float x, float y,
                                         float dt, std::vector<BurstEmitSpec>& bursts) {
  // The first drag only places the ball: with no earlier position there is no speed, no carving
  // and no trail.
  if (!rollingSnowball_) {
    beginRolling(x, y);
    return;
  }
  // A copy, because the old position and speed are needed together with the new ones.
  const RollingSnowball ball = *rollingSnowball_;
  const float h = dragStep(dt);
  const float dx = x - ball.x;
  const float dy = y - ball.y;
  const float d = std::sqrt(dx * dx + dy * dy);
  // Blends 55 % of the new speed with 45 % of the old to smooth out uneven pointer events. Each
  // input is limited to 1400, so the blend stays within that too. A pointer that stops before
  // release loses speed quickly: 1000 falls to 450 and then to about 203.
  const float vx = 0.55f * std::clamp(dx / h, -1400.0f, 1400.0f) + 0.45f * ball.vx;
  const float vy = 0.55f * std::clamp(dy / h, -1400.0f, 1400.0f) + 0.45f * ball.vy;

  // Must be emptied first: whether it holds anything after the carving decides the growth, and
  // leftovers would also be emitted again as flakes.
  shedScratch_.clear();
  // Carves 14 points beyond the ball's edge and passes on 30 % of its speed.
  heightmaps.carve(x, y, ball.radius + 14, 0.3f * vx, 0.3f * vy, 0.75f, shedScratch_);
  // A ball rolled through piled snow grows about twice as fast as one rolled over bare
  // desktop.
  const float growth = shedScratch_.empty() ? 0.048f : 0.095f;
  // Growth follows the distance covered, not time: 100 points add 4.8 over bare desktop and 9.5
  // through snow, up to kLargestBallRadius.
  const float radius = std::min(kLargestBallRadius, ball.radius + growth * d);
  rollingSnowball_ = RollingSnowball{x, y, radius, vx, vy};

  // Movements under 3 points leave no trail, so a trembling hand sheds nothing.
  if (d >= 3) {
    // One puff for each 8 points, at least one and at most four: 3 points give one, 20 give two,
    // 32 or more give four.
    const int trailCount = boundedCount(std::trunc(d * 0.125f), 1, 4);
    for (int i = 0; i < trailCount; ++i) {
      BurstEmitSpec puff;
      puff.x = x + radius * (nextRandom() - 0.5f);
      puff.y = y + radius * (0.8f * nextRandom() - 0.3f);
      // The last term throws the puffs back against the movement: 10 points to the right add −14.
      puff.vx = -35 + 70 * nextRandom() - 1.4f * dx;
      puff.vy = -55 + 45 * nextRandom();
      puff.radius = 2 + 2.2f * nextRandom();
      puff.lifetime = 0.35f + 0.4f * nextRandom();
      puff.spin = -3 + 6 * nextRandom();
      puff.kind = 0;
      puff.color = kTrailColor;
      bursts.push_back(puff);
    }
  }
  // At most six of the carved particles become flakes, which bounds the burst however much snow
  // was cut.
  const std::size_t pickedUp = std::min<std::size_t>(6, shedScratch_.size());
  for (std::size_t i = 0; i < pickedUp; ++i) {
    const ShedParticleSpec& shed = shedScratch_[i];
    BurstEmitSpec flake;
    flake.x = shed.x;
    flake.y = shed.y;
    flake.vx = shed.vx;
    flake.vy = shed.vy;
    flake.radius = shed.size;
    flake.lifetime = 0.45f + 0.45f * nextRandom();
    flake.spin = -3 + 6 * nextRandom();
    flake.kind = 0;
    flake.color = kPickedUpSnowColor;
    bursts.push_back(flake);
  }
}

// A fast ball is thrown. A slow one becomes a snowman if at least two placed balls are near, and
// otherwise is set on the surface or on a neighbour. The rolling ball is gone in each case, and
// without one the result is empty.
PlayModeRelease PlayModeSystem::releaseRollingSnowball(const SnowHeightmapManager& heightmaps,
                                                       float x, float y, Size screenSize,
                                                       std::vector<BurstEmitSpec>& bursts) {
  if (!rollingSnowball_) return {};
  const RollingSnowball ball = *rollingSnowball_;
  rollingSnowball_.reset();
  const float r = ball.radius;

  // Compares the smoothed drag speed, before throwBall scales, lifts and limits it.
  if (std::sqrt(ball.vx * ball.vx + ball.vy * ball.vy) >= kThrowSpeed) {
    // The flight starts at the release point, which may differ from the last dragged position.
    // Throwing makes no burst or sound; the impact does that later.
    const Float2 velocity = throwBall({x, y}, ball.vx, ball.vy, r);
    return {ThrownOutcome{{x, y}, velocity, r}, std::nullopt};
  }

  const RestingSurface resting =
      restingSurface(heightmaps, x, y, static_cast<float>(screenSize.height));
  const float surface = resting.y;
  // A ball on a Dock hidden under a window is out of reach.
  const auto isNeighbour = [&](const PlacedSnowball& placed) {
    // The height is compared with the surface below the release point, not with the pointer, so a
    // ball let go in the air still finds those lying beneath it.
    return !placed.isHidden && std::fabs(placed.x - x) <= kNeighbourDistanceX &&
           std::fabs(placed.y - surface) <= kNeighbourDistanceY;
  };
  int neighbourCount = 0;
  float neighbourSumX = 0;
  const PlacedSnowball* firstNeighbour = nullptr;
  for (const PlacedSnowball& placed : placedSnowballs_) {
    if (!isNeighbour(placed)) continue;
    // The oldest neighbour is the one a new ball is set on, not the nearest. This points into
    // placedSnowballs_ and is valid only until that list changes.
    if (!firstNeighbour) firstNeighbour = &placed;
    ++neighbourCount;
    neighbourSumX += placed.x;
  }

  if (neighbourCount >= 2) {
    // The released ball becomes the head: the balls under it and the ball itself are
    // replaced by a snowman standing at their mean x.
    const float baseX = (neighbourSumX + x) / static_cast<float>(neighbourCount + 1);
    // Uses the same test as the count, so exactly the balls that were counted go.
    std::erase_if(placedSnowballs_, isNeighbour);
    // Passing the Dock on lets the snowman hide and reappear with it.
    const DesktopSnowman snowman = addSnowman(baseX, surface, resting.dock);
    makeSnowPuffs(32, snowman.baseX, snowman.baseY - 46, bursts);
    return {BuiltSnowmanOutcome{snowman.baseX, snowman.baseY}, WinterSoundEffect::snowballThump};
  }

  // A ball nestles a little into whatever it is set on: the snow along the Dock's edge, the
  // ground, or the ball below it, whose place it shares.
  float base = surface;
  float sink = 0.85f;
  std::optional<LedgeID> dock = resting.dock;
  // Must come before the eviction below, which can remove or shift the ball that firstNeighbour
  // points to.
  if (firstNeighbour) {
    base = firstNeighbour->y - 0.85f * firstNeighbour->radius;
    sink = 0.72f;
    dock = firstNeighbour->dock;
  }
  if (placedSnowballs_.size() >= static_cast<std::size_t>(kMaxPlacedSnowballs)) {
    placedSnowballs_.erase(placedSnowballs_.begin());
  }
  // With radius 20 on a surface at 590, the centre lies at 573 and the ball sinks 3 points. A
  // second ball of the same size takes its base at 556 and its centre at 541.6, so the two
  // overlap.
  const float ballY = base - sink * r;
  placedSnowballs_.push_back({x, ballY, r, 0, dock});
  makeSnowPuffs(10, x, ballY, bursts);
  // The count includes the new ball: 1 when it lies alone, 2 on a neighbour.
  return {StackedBallOutcome{{x, ballY}, neighbourCount + 1}, WinterSoundEffect::snowballThump};
}

// The first Dock ledge that spans x wins, both ends included. With its top at 700, any y from 540
// downwards lands on it, even below the top edge. Otherwise the ground is 10 points above the
// bottom of the screen and belongs to no ledge.
RestingSurface PlayModeSystem::restingSurface(const SnowHeightmapManager& heightmaps, float x,
                                              float y, float screenHeight) {
  // How far above the Dock's top edge a ball may be let go and still land on the Dock.
  constexpr float kDockCatchHeight = 160;
  for (const LedgeHeightmap& ledge : heightmaps.ledges()) {
    if (ledge.id.isDock() && ledge.minX <= x && x <= ledge.maxX &&
        y >= ledge.y - kDockCatchHeight) {
      return {ledge.y, ledge.id};
    }
  }
  return {screenHeight - 10, std::nullopt};
}

float PlayModeSystem::restingSurfaceY(const SnowHeightmapManager& heightmaps, float x, float y,
                                      float screenHeight) {
  return restingSurface(heightmaps, x, y, screenHeight).y;
}

// Works out each flag afresh from the ledges, so it has to run again after they change. Anything
// without a Dock is set visible.
void PlayModeSystem::followDockVisibility(const SnowHeightmapManager& heightmaps) {
  const auto hidden = [&](const std::optional<LedgeID>& dock) {
    return dock && heightmaps.isHidden(*dock);
  };
  for (PlacedSnowball& ball : placedSnowballs_)
    ball.isHidden = hidden(ball.dock);
  for (DesktopSnowman& snowman : snowmen_)
    snowman.isHidden = hidden(snowman.dock);
}

// Returns whether at least one thrown ball hit something, so that several impacts in one step
// share one thump.
bool PlayModeSystem::update(SnowHeightmapManager& heightmaps, std::span<const Rect> windowRects,
                            IcicleSystem& icicles, float dt, float wind, float screenWidth,
                            float screenHeight, std::vector<BurstEmitSpec>& bursts) {
  bool thump = false;
  // Survivors are moved to the front of the same vector. `kept` never passes `i`, so no unread
  // ball is overwritten, and the order stays oldest first, as throwBall's eviction needs.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < thrownSnowballs_.size(); ++i) {
    PlayThrownSnowball ball = thrownSnowballs_[i];
    // The position before the step is kept because the hit tests ask what the ball crossed, not
    // only where it is now; a fast ball could otherwise skip an edge.
    const float ox = ball.x;
    const float oy = ball.y;
    const float r = ball.radius;
    ball.vx += 0.16f * wind * dt;
    ball.vy += kGravity * dt;
    ball.x += ball.vx * dt;
    ball.y += ball.vy * dt;
    ball.age += dt;
    const float nx = ball.x;
    const float ny = ball.y;

    std::optional<Float2> hit;
    // Only a falling ball can land on snow. The deposit comes before the window tests, and a
    // surface found here rules them out.
    if (ball.vy > 0) {
      if (const std::optional<float> surface = heightmaps.deposit(nx, oy, ny, 6, 24)) {
        hit = Float2{nx, *surface};
      }
    }
    if (!hit) {
      // A hit needs the old centre outside an edge and the new rim touching or past it. With a
      // window top at 300, a ball of radius 10 falling from 285 to 295 reaches 305 and hits. A
      // ball thrown from inside a window's frame passes out of it freely.
      for (const Rect& rect : windowRects) {
        const auto minX = static_cast<float>(rect.minX());
        const auto maxX = static_cast<float>(rect.maxX());
        const auto minY = static_cast<float>(rect.minY());
        const auto maxY = static_cast<float>(rect.maxY());
        // The top takes precedence over a side when a ball reaches both in one frame.
        if (ball.vy > 0 && oy <= minY && ny + r >= minY && minX <= nx && nx <= maxX) {
          hit = Float2{nx, minY};
        } else if (minY - r <= ny && ny <= maxY + r) {
          if (ball.vx > 0 && ox < minX && nx + r >= minX) {
            hit = Float2{minX, ny};
          } else if (ball.vx < 0 && ox > maxX && nx - r <= maxX) {
            hit = Float2{maxX, ny};
          }
        }
        // The first window in the given order that is hit wins, even if another is closer.
        if (hit) break;
      }
    }
    // The floor is tested last, so snow or a window met in the same step takes the impact.
    if (!hit && ny + r >= screenHeight - 4) hit = Float2{nx, screenHeight - 4};

    if (hit) {
      // Larger balls splash more: radius 8 gives 42 particles, 20 gives 51, and 30 reaches the cap
      // of 58.
      const int count = boundedCount(std::trunc((r - 8) * 0.75f) + 42, 38, 58);
      makeImpactBurst(count, hit->x, hit->y, bursts);
      // Passes the impact on to the icicles with half of the ball's sideways speed.
      icicles.hit(hit->x, hit->y, 120, 0.5f * ball.vx);
      thump = true;
      // Skips the copy below, which is what removes the ball.
      continue;
    }
    // Above the screen there is no limit: a ball thrown high comes down again.
    if (nx >= -60 && nx <= screenWidth + 60 && ny <= screenHeight + 60 &&
        ball.age < kThrownBallLifetime) {
      // A position that is not a number fails the comparisons above, so such a ball is dropped as
      // well.
      thrownSnowballs_[kept++] = ball;
    }
  }
  thrownSnowballs_.resize(kept);

  // Hidden balls age too, so one may melt while its Dock is covered.
  for (PlacedSnowball& placed : placedSnowballs_)
    placed.age += dt;
  std::erase_if(placedSnowballs_,
                [](const PlacedSnowball& placed) { return placed.age > kPlacedBallLifetime; });

  stepSnowmen(dt, wind);
  return thump;
}

void PlayModeSystem::clearPlacedSnowballsAndSnowmen() {
  placedSnowballs_.clear();
  snowmen_.clear();
}

// Shared by puffs and impacts, which differ only in their style. Each range is a start and a
// width, not two ends: a speed of {45, 175} runs from 45 to 220. Each particle takes seven draws,
// and sparkleEvery must not be zero because it divides the index.
void PlayModeSystem::makeRadialBurst(const RadialBurstStyle& style, int count, float x, float y,
                                     std::vector<BurstEmitSpec>& bursts) {
  for (int i = 0; i < count; ++i) {
    const float angle = style.angle.from + style.angle.span * nextRandom();
    const float speed = style.speed.from + style.speed.span * nextRandom();
    const float jx = style.jitterX.from + style.jitterX.span * nextRandom();
    const float jy = style.jitterY.from + style.jitterY.span * nextRandom();
    // Index 0 always sparkles, so even the smallest burst holds one.
    const bool sparkle = i % style.sparkleEvery == 0;
    const RandomRange radius = sparkle ? style.sparkleRadius : style.snowRadius;
    BurstEmitSpec particle;
    particle.radius = radius.from + radius.span * nextRandom();
    particle.lifetime = style.lifetime.from + style.lifetime.span * nextRandom();
    particle.spin = style.spin.from + style.spin.span * nextRandom();
    particle.x = x + jx;
    particle.y = y + jy;
    particle.vx = speed * std::cos(angle);
    // With y pointing down, a negative sine already means upwards, and the lift tilts the whole
    // burst further up.
    particle.vy = speed * std::sin(angle) - style.lift;
    particle.kind = sparkle ? 1 : 0;
    particle.color = sparkle ? style.sparkleColor : style.snowColor;
    bursts.push_back(particle);
  }
}

void PlayModeSystem::makeSnowPuffs(int count, float x, float y,
                                   std::vector<BurstEmitSpec>& bursts) {
  // Thrown up from straight left over the top to a little below straight right.
  static constexpr RadialBurstStyle kPuffs{
      .angle = {-std::numbers::pi_v<float>, 3.2915926f},
      .speed = {45, 175},
      .jitterX = {-14, 28},
      .jitterY = {-14, 28},
      .sparkleEvery = 4,
      .sparkleRadius = {5, 3.5f},
      .snowRadius = {2.5f, 2.7f},
      .lifetime = {0.7f, 0.75f},
      .spin = {-4, 8},
      .lift = 35,
      .sparkleColor = kPuffSparkleColor,
      .snowColor = kPuffSnowColor,
  };
  // One in four sparkles, rounded up: the ten puffs of a placed ball hold three.
  makeRadialBurst(kPuffs, count, x, y, bursts);
}

void PlayModeSystem::makeImpactBurst(int count, float x, float y,
                                     std::vector<BurstEmitSpec>& bursts) {
  // Splashes out in every direction.
  static constexpr RadialBurstStyle kImpact{
      .angle = {0, 2 * std::numbers::pi_v<float>},
      .speed = {55, 265},
      .jitterX = {-6, 12},
      .jitterY = {-6, 10},
      .sparkleEvery = 6,
      .sparkleRadius = {4.8f, 3.4f},
      .snowRadius = {2.8f, 3.4f},
      .lifetime = {0.55f, 0.8f},
      .spin = {-4.5f, 9},
      .lift = 45,
      .sparkleColor = kImpactSparkleColor,
      .snowColor = kImpactSnowColor,
  };
  makeRadialBurst(kImpact, count, x, y, bursts);
}

// Later shapes cover earlier ones: placed balls first, then snowmen, then the ball in hand on top.
void PlayModeSystem::appendGeometry(OverlayVertexWriter& writer, bool hasSnowmanSprite, float wind,
                                    float time) const {
  for (const PlacedSnowball& ball : placedSnowballs_) {
    if (ball.isHidden) continue;
    const float r = ball.radius;
    // The shadow goes first so that the ball covers most of it. Its lower edge lies a full radius
    // below the centre and the ball's at 0.96, so a thin rim shows.
    writer.appendEllipse(ball.x, ball.y + 0.72f * r, 0.95f * r, 0.28f * r,
                         {0.18f, 0.28f, 0.42f, 0.22f}, 0, 0, 0);
    writer.appendEllipse(ball.x, ball.y, r, 0.96f * r, {0.95f, 0.98f, 1.0f, 0.97f}, 0, 0.92f, 0);
  }
  for (const DesktopSnowman& snowman : snowmen_) {
    if (snowman.isHidden) continue;
    if (hasSnowmanSprite) {
      const float s = snowman.popFactor() * snowman.scale;
      // With a sprite only the shadow is written here; the image comes from appendSpriteCommands.
      // The width uses the same squash factor as the sprite, so both spread together.
      writer.appendEllipse(snowman.baseX, snowman.baseY + 1.5f,
                           (1 + 0.45f * snowman.squash) * 22 * s, 5.4f * s,
                           {0.04f, 0.08f, 0.14f, 0.36f}, 0, 0, 0);
    } else {
      appendVectorSnowman(snowman, writer, wind, time);
    }
  }
  if (rollingSnowball_) {
    const RollingSnowball& ball = *rollingSnowball_;
    // Written before the ball, so the halo shows only around its rim.
    writer.appendGlow(ball.x, ball.y, 1.55f * ball.radius, {0.84f, 0.94f, 1.0f, 0.34f}, 2.6f);
    writer.appendEllipse(ball.x, ball.y, ball.radius, ball.radius, {0.97f, 0.99f, 1.0f, 0.98f}, 0,
                         0.95f, 0);
  }
}

// The record forms.

FeatureFrame PlayModeSystem::dragRollingSnowball(SnowHeightmapManager& heightmaps, float x, float y,
                                                 float dt) {
  dragRollingSnowball(heightmaps, x, y, dt, frameBursts_.restart());
  return frameBursts_.frame();
}

FeatureFrame PlayModeSystem::releaseRollingSnowball(const SnowHeightmapManager& heightmaps, float x,
                                                    float y, Size screenSize) {
  const PlayModeRelease release =
      releaseRollingSnowball(heightmaps, x, y, screenSize, frameBursts_.restart());
  // Only the bursts and the sound go into the frame; the outcome is left to callers of the other
  // overload.
  return frameBursts_.frame(release.sound);
}

FeatureFrame PlayModeSystem::update(SnowHeightmapManager& heightmaps,
                                    std::span<const Rect> windowRects, IcicleSystem& icicles,
                                    float dt, float wind, float screenWidth, float screenHeight) {
  // Has to finish before the frame is made, since it fills the buffer and decides the sound.
  const bool thump = update(heightmaps, windowRects, icicles, dt, wind, screenWidth, screenHeight,
                            frameBursts_.restart());
  return frameBursts_.frame(thump ? std::optional(WinterSoundEffect::snowballThump) : std::nullopt);
}

}  // namespace mistvale
