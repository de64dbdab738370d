// The bursts of particles the scene spawns: fireworks, heart rain, the festive burst, snowball
// impacts, the gust's flakes, the freeze crystals, the blizzard, the frost crumbs and the
// pointer's trail. Each is a recipe below, spawned by spawnBurst from the scene's one
// generator; the recipe fixes which numbers each particle draws, in which order.
#include "core/scene/scene_effects.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/scene/burst_recipe.h"

namespace mistvale {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

using Motion = BurstRecipe::Motion;
using Pick = BurstRecipe::Pick;
using StyleColor = BurstStyle::Color;

constexpr Float4 kHeartPink{1.0f, 0.72f, 0.78f, 0.94f};
constexpr Float4 kHeartGold{1.0f, 0.85f, 0.44f, 0.96f};
constexpr Float4 kPetalPink{1.0f, 0.74f, 0.84f, 0.95f};
constexpr Float4 kGoldSparkle{1.0f, 0.85f, 0.38f, 0.98f};
constexpr Float4 kFireworkGold{1.0f, 0.85f, 0.38f, 0.98f};
constexpr Float4 kFireworkCream{1.0f, 0.96f, 0.84f, 0.96f};
constexpr Float4 kFireworkRose{0.98f, 0.46f, 0.54f, 0.94f};
constexpr Float4 kFreezeCrystalColor{0.8f, 0.94f, 1.0f, 0.92f};
constexpr Float4 kBlizzardGold{1.0f, 0.88f, 0.46f, 0.96f};
constexpr Float4 kBlizzardIce{0.78f, 0.94f, 1.0f, 0.94f};
constexpr Float4 kBlizzardSnow{0.96f, 0.99f, 1.0f, 0.92f};
constexpr Float4 kFrostCrumbColor{0.86f, 0.95f, 1.0f, 0.65f};

// One ring of a firework: sparks flying out evenly around the centre with a little jitter.
constexpr BurstRecipe fireworkRing(float lowSpeed, float highSpeed, Float4 color, float kind,
                                   float radiusBase, float radiusSpan) {
  BurstRecipe r;
  r.motion = Motion::radial;
  r.styles[0] = {{radiusBase, radiusSpan}, kind, StyleColor::fixed, color};
  r.evenAngles = true;
  r.angle = {0, 0.2f, 1, -0.1f};
  r.speed = {lowSpeed, highSpeed - lowSpeed};
  r.x = {-5, 10};
  r.y = {-5, 10};
  r.lift = 65;
  r.lifetime = {1.15f, 1};
  r.spin = {-5, 10};
  return r;
}

struct FireworkRing {
  int count;
  BurstRecipe recipe;
};

constexpr FireworkRing kFireworkRings[] = {
    {28, fireworkRing(175, 310, kFireworkGold, particle_kind::kSparkle, 5.5f, 5)},
    {20, fireworkRing(95, 195, kFireworkCream, particle_kind::kSparkle, 5.5f, 5)},
    {16, fireworkRing(130, 260, kFireworkRose, particle_kind::kConfetti, 4, 3)},
};

// Hearts over the top of the screen, pink and gold by turns. The area is the screen's.
constexpr BurstRecipe kHeartRain = [] {
  BurstRecipe r;
  r.cycle = {0, 1};
  r.cycleLength = 2;
  r.styles[0] = {{7, 5.5f}, particle_kind::kHeart, StyleColor::fixed, kHeartPink};
  r.styles[1] = {{7, 5.5f}, particle_kind::kHeart, StyleColor::fixed, kHeartGold};
  r.vx = {-48, 96};
  r.vy = {18, 74};
  r.lifetime = {2.1f, 1.5f};
  r.phase = {-0.35f, 0.7f};
  r.spin = {-1.4f, 2.8f};
  return r;
}();

// Snow thrown mostly upwards, from straight left over the top to a little below straight
// right; every fifth particle is a sparkle.
constexpr BurstRecipe kImpactBurst = [] {
  BurstRecipe r;
  r.motion = Motion::radial;
  r.cycle = {0, 1, 1, 1, 1};
  r.cycleLength = 5;
  r.styles[0] = {{5, 4}, particle_kind::kSparkle, StyleColor::themeAccent};
  r.styles[1] = {{2.4f, 2.8f}, particle_kind::kFlake, StyleColor::themePrimary};
  r.angle = {-kPi, kPi + 0.15f};
  r.speed = {65, 225};
  r.x = {-6, 12};
  r.y = {-4, 6};
  r.lift = 35;
  r.lifetime = {0.65f, 0.85f};
  r.spin = {-4, 8};
  return r;
}();

// Petals and gold sparkles over the top of the screen; the area is the screen's.
constexpr BurstRecipe kEasterEggBurst = [] {
  BurstRecipe r;
  r.pick = Pick::chance;
  r.chance = 0.38f;
  r.styles[0] = {{5.5f, 5}, particle_kind::kPetal, StyleColor::fixed, kPetalPink};
  r.styles[1] = {{6.5f, 6.5f}, particle_kind::kSparkle, StyleColor::fixed, kGoldSparkle};
  r.vx = {-80, 160};
  r.vy = {-30, 115};
  r.lifetime = {1.8f, 1.4f};
  r.spin = {-3.2f, 6.4f};
  return r;
}();

// Crumbs of ice flying off where a frost wipe starts; the area is around the wipe.
constexpr BurstRecipe kFrostCrumbs = [] {
  BurstRecipe r;
  r.styles[0] = {{2, 1.6f}, particle_kind::kIceShard, StyleColor::fixed, kFrostCrumbColor};
  r.vx = {-28, 56};
  r.vy = {-24, 42};
  r.lifetime = {0.28f, 0.27f};
  r.spin = {-3, 6};
  return r;
}();

// Flakes blown in from the side the gust comes from, every fourth a sparkle.
constexpr BurstRecipe kGustFlakes = [] {
  BurstRecipe r;
  r.cycle = {0, 1, 1, 1};
  r.cycleLength = 4;
  r.styles[0] = {{4.8f, 3.4f}, particle_kind::kSparkle, StyleColor::themeAccent};
  r.styles[1] = {{2.8f, 2.8f}, particle_kind::kFlake, StyleColor::themePrimary};
  r.vx = {1, 1};
  r.vy = {-75, 120};
  r.lifetime = {0.75f, 0.65f};
  r.spin = {-5, 10};
  return r;
}();

// A ring of shards and sparkles bursting from the middle of the screen.
constexpr BurstRecipe kFreezeCrystals = [] {
  BurstRecipe r;
  r.motion = Motion::radial;
  r.cycle = {0, 1};
  r.cycleLength = 2;
  r.styles[0] = {{4.2f, 3.4f}, particle_kind::kIceShard, StyleColor::fixed, kFreezeCrystalColor};
  r.styles[1] = {{4.2f, 3.4f}, particle_kind::kSparkle, StyleColor::fixed, kFreezeCrystalColor};
  r.evenAngles = true;
  r.angle = {0, 0, 1, 0, false};
  r.speed = {120, 140};
  r.ringRadius = 24;
  r.lift = 60;
  r.lifetime = {0.55f, 0.4f};
  r.phaseFromAngle = true;
  r.spin = {-3, 6};
  return r;
}();

// Every fifth particle a gold sparkle and the next an ice shard; the rest are flakes. The
// speed scales with the charge.
constexpr BurstRecipe kBlizzardBurst = [] {
  BurstRecipe r;
  r.motion = Motion::radial;
  r.cycle = {0, 1, 2, 2, 2};
  r.cycleLength = 5;
  r.styles[0] = {{5, 4.5f}, particle_kind::kSparkle, StyleColor::fixed, kBlizzardGold};
  r.styles[1] = {{5, 4.5f}, particle_kind::kIceShard, StyleColor::fixed, kBlizzardIce};
  r.styles[2] = {{3.2f, 3.6f}, particle_kind::kFlake, StyleColor::fixed, kBlizzardSnow};
  r.evenAngles = true;
  r.angle = {0, 0.16f, 1, -0.08f};
  r.speed = {220, 460};
  r.ringRadius = 14;
  r.lift = 40;
  r.lifetime = {0.95f, 1};
  r.phaseFromAngle = true;
  r.spin = {-6, 12};
  return r;
}();

// The pointer's trail: a sparkle now and then, else a flake, both faint.
constexpr BurstRecipe kCursorTrail = [] {
  BurstRecipe r;
  r.pick = Pick::chance;
  r.chance = 0.35f;
  r.styles[0] = {{2.8f, 1.6f}, particle_kind::kSparkle, StyleColor::themeAccent, {}, 0.5f};
  r.styles[1] = {{1.8f, 1.2f}, particle_kind::kFlake, StyleColor::themePrimary, {}, 0.4f};
  r.vy = {0, 34, 1, -12};
  r.lifetime = {0.32f, 0.26f};
  r.spin = {0, 5, 1, -2.5f};
  return r;
}();

}  // namespace

void SceneEffects::spawnBurst(const BurstRecipe& recipe, int count, Float2 origin) {
  mistvale::spawnBurst(parts_.particles, parts_.rng, recipe, count, origin,
                       palette(parts_.settings.theme));
}

void SceneEffects::spawnFirework(float x, float y) {
  for (const FireworkRing& ring : kFireworkRings)
    spawnBurst(ring.recipe, ring.count, {x, y});
}

void SceneEffects::spawnHeartRain(int count) {
  const auto w = static_cast<float>(parts_.screenSize.width);
  const auto h = static_cast<float>(parts_.screenSize.height);
  BurstRecipe recipe = kHeartRain;
  recipe.x = {28, std::max(w - 28, 30.0f) - 28};
  recipe.y = {-16, 0.3f * h + 16};
  spawnBurst(recipe, count, {});
}

void SceneEffects::spawnImpactBurst(int count, float x, float y) {
  spawnBurst(kImpactBurst, count, {x, y});
}

void SceneEffects::spawnEasterEggBurst(int count) {
  const auto w = static_cast<float>(parts_.screenSize.width);
  const auto h = static_cast<float>(parts_.screenSize.height);
  BurstRecipe recipe = kEasterEggBurst;
  // Under the petal theme every particle is a petal.
  recipe.forceFirst = parts_.settings.theme == SnowTheme::sakuraFrost;
  recipe.x = {20, std::max(w - 20, 21.0f) - 20};
  recipe.y = {-10, 0.35f * h + 10};
  spawnBurst(recipe, count, {});
}

void SceneEffects::spawnFrostCrumbs(float x, float y) {
  constexpr int kCrumbs = 2;
  BurstRecipe recipe = kFrostCrumbs;
  recipe.x = {x - 14, 28};
  recipe.y = {y - 14, 28};
  spawnBurst(recipe, kCrumbs, {});
}

void SceneEffects::spawnWindGustFlakes(float directionX, float strength) {
  constexpr int kFlakes = 44;
  const auto w = static_cast<float>(parts_.screenSize.width);
  const auto h = static_cast<float>(parts_.screenSize.height);
  BurstRecipe recipe = kGustFlakes;
  // The flakes start on the side the wind comes from.
  recipe.x = {directionX > 0 ? -10.0f : 0.55f * w, 0.45f * w + 10};
  recipe.y = {40, std::max(h - 40, 60.0f) - 40};
  recipe.vx.scale = 380 * directionX * std::max(strength, 0.8f);
  spawnBurst(recipe, kFlakes, {});
}

void SceneEffects::spawnFreezeCrystals() {
  constexpr int kCount = 36;
  const float cx = 0.5f * static_cast<float>(parts_.screenSize.width);
  const float cy = 0.45f * static_cast<float>(parts_.screenSize.height);
  spawnBurst(kFreezeCrystals, kCount, {cx, cy});
}

void SceneEffects::spawnBlizzardBurst(float charge) {
  constexpr int kCount = 96;
  const float cx = 0.5f * static_cast<float>(parts_.screenSize.width);
  const float cy = 0.44f * static_cast<float>(parts_.screenSize.height);
  BurstRecipe recipe = kBlizzardBurst;
  recipe.speed.scale = 0.85f + 0.65f * charge;
  spawnBurst(recipe, kCount, {cx, cy});
}

void SceneEffects::emitCursorTrail(float x, float y, float pointerVX) {
  BurstRecipe recipe = kCursorTrail;
  recipe.x = {x, 8, 1, -4};
  recipe.y = {y, 8, 1, -4};
  recipe.vx = {0.04f * pointerVX, 36, 1, -18};
  spawnBurst(recipe, 1, {});
}

bool SceneEffects::wipeFrost(double x, double y, float radius) {
  if (!parts_.settings.frostVignetteEnabled) return false;
  const CornerFrost::Wipe wiped = parts_.frost.wipe(parts_.screenSize, x, y, radius);
  if (wiped != CornerFrost::Wipe::stamped) return wiped == CornerFrost::Wipe::moved;
  // Crumbs of ice fly off where the wipe starts.
  spawnFrostCrumbs(static_cast<float>(x), static_cast<float>(y));
  return true;
}

bool SceneEffects::spawnBurstParticle(const BurstParticle& particle) {
  parts_.particles.write(particle);
  return particle.alive;
}

void SceneEffects::emitBursts(std::span<const BurstEmitSpec> specs) {
  parts_.particles.emitSpecs(specs, parts_.rng);
}

void SceneEffects::emitShedParticles(std::span<const ShedParticleSpec> specs) {
  parts_.emitShedParticles(specs);
}

void SceneEffects::spawnSnowball(float x, float y, float vx, float vy, float radius) {
  parts_.particles.spawnSnowball(x, y, vx, vy, radius);
}

}  // namespace mistvale
