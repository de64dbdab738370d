/*
 * Snowmen are damped springs: touches and gusts only add velocity to their wobble and squash, and
 * stepSnowmen turns that into motion and pulls it back to rest. Pokes, brushes, nudges and gusts
 * all go through kickSnowman, which also throws snow puffs into the caller's list. Snowmen hidden
 * with their Dock neither react nor draw, yet their springs keep running. The record forms at the
 * end restart the shared frameBursts_, run the overload that fills it, and then wrap the result
 * with a sound where one is due.
 */
#include <algorithm>
#include <cmath>

#include "core/scene/play_mode_system.h"

namespace mistvale {

// The snowmen of play mode: creating them, touching them, their spring step and their
// sprites. Their vector figure is drawn in play_mode_vector_snowman.cpp.

DesktopSnowman PlayModeSystem::addSnowman(float baseX, float baseY, std::optional<LedgeID> dock) {
  // New snowmen go to the back, so the front is the oldest and gives way. Erasing first keeps the
  // size within kMaxSnowmen, but it shifts the others, so no reference into snowmen_ survives this
  // call.
  if (snowmen_.size() >= static_cast<std::size_t>(kMaxSnowmen)) snowmen_.erase(snowmen_.begin());
  DesktopSnowman snowman;
  // Numbers are not reused, so a nudge that names an evicted snowman finds nothing instead of
  // hitting its successor.
  snowman.id = nextSnowmanID_++;
  snowman.baseX = baseX;
  snowman.baseY = baseY;
  snowman.scale = 1.12f;
  snowman.wobbleAngle = 0;
  // A new snowman pops in swaying and bouncing.
  snowman.wobbleVelocity = 3.2f;
  snowman.squash = -0.14f;
  snowman.squashVelocity = 1.8f;
  // A random start within about one full turn keeps the scarves from flapping in step.
  snowman.scarfPhase = 6.28f * nextRandom();
  snowman.spawnProgress = 0;
  snowman.dock = dock;
  snowmen_.push_back(snowman);
  // A copy, so the caller can read it without holding a reference into the vector.
  return snowman;
}

// Advances both springs by one step. Velocities change first and positions then use the new
// velocities, which keeps the springs steadier than the reverse order.
void PlayModeSystem::stepSnowmen(float dt, float wind) {
  for (DesktopSnowman& snowman : snowmen_) {
    // Stiffness 52 with damping 4.6 is well below critical damping, so the snowman sways about
    // once every 0.9 seconds while the swing dies down.
    snowman.wobbleVelocity += (-52 * snowman.wobbleAngle - 4.6f * snowman.wobbleVelocity) * dt;
    snowman.squashVelocity += (-68 * snowman.squash - 5.4f * snowman.squashVelocity) * dt;
    snowman.scarfPhase += (2.6f + 0.025f * std::fabs(wind)) * dt;
    // Reaches 1 after about 0.26 seconds and stays there.
    snowman.spawnProgress = std::min(1.0f, snowman.spawnProgress + 3.8f * dt);
    // Only the position is limited. The velocity is kept, so a hard kick holds the snowman at the
    // limit until the spring turns it round.
    snowman.squash = std::clamp(snowman.squash + snowman.squashVelocity * dt, -0.22f, 0.24f);
    snowman.wobbleAngle =
        std::clamp(snowman.wobbleAngle + snowman.wobbleVelocity * dt, -0.42f, 0.42f);
  }
}

DesktopSnowman PlayModeSystem::buildSnowman(std::optional<float> x,
                                            const SnowHeightmapManager& heightmaps,
                                            float screenWidth, float screenHeight,
                                            std::vector<BurstEmitSpec>& bursts) {
  // The floor of 160 keeps the clamp below valid: its bounds are then 56 and at least 104, never
  // crossed.
  const float w = std::max(160.0f, screenWidth);
  const float h = std::max(160.0f, screenHeight);
  float baseX = 0;
  if (x) {
    baseX = std::clamp(*x, 56.0f, w - 56);
  } else {
    // The first of five spots spread over the screen that no snowman stands near; with all
    // five taken, somewhere around the middle.
    const float spots[] = {0.22f * w, 0.78f * w, 0.5f * w, 0.35f * w, 0.65f * w};
    // The order of the spots decides. On a screen 1000 wide, a snowman at 250 blocks the spot at
    // 220, being 30 away, so the next one goes to 780.
    const float* freeSpot = std::find_if(std::begin(spots), std::end(spots), [&](float spot) {
      return std::none_of(snowmen_.begin(), snowmen_.end(), [&](const DesktopSnowman& snowman) {
        return std::fabs(snowman.baseX - spot) <= 90;
      });
    });
    baseX = freeSpot != std::end(spots) ? *freeSpot : 0.5f * w - 120 + 240 * nextRandom();
  }
  // Starting 20 above the bottom puts the point low enough for a Dock under baseX to catch it;
  // otherwise the snowman stands on the ground.
  const RestingSurface surface = restingSurface(heightmaps, baseX, h - 20, h);
  const DesktopSnowman snowman = addSnowman(baseX, surface.y, surface.dock);
  makeSnowPuffs(30, snowman.baseX, snowman.baseY - 46, bursts);
  return snowman;
}

// Scatters puffs over the body, from 18 to 76 points above the base before scaling. The sign of
// `direction` sets which way they fly.
void PlayModeSystem::makeSnowmanPuffs(const DesktopSnowman& snowman, int count, float direction,
                                      std::vector<BurstEmitSpec>& bursts) {
  for (int i = 0; i < count; ++i) {
    // The first puff and every fifth after it sparkle, so a poke's 22 puffs hold five sparkles.
    const bool sparkle = i % 5 == 0;
    BurstEmitSpec puff;
    puff.x = snowman.baseX + snowman.scale * (-20 + 40 * nextRandom());
    puff.y = snowman.baseY - snowman.scale * (18 + 58 * nextRandom());
    const float thrown = direction * (40 + 120 * nextRandom());
    // The scatter of 35 either way is smaller than the least throw of 40, so with a direction of 1
    // or −1 no puff flies backwards.
    puff.vx = thrown + (-35 + 70 * nextRandom());
    puff.vy = -125 + 105 * nextRandom();
    puff.radius = sparkle ? 4.5f + 2.7f * nextRandom() : 2.4f + 2.4f * nextRandom();
    puff.lifetime = 0.55f + 0.7f * nextRandom();
    puff.spin = -3.5f + 7 * nextRandom();
    puff.kind = sparkle ? 1 : 0;
    puff.color = {0.96f, 0.99f, 1.0f, 0.92f};
    bursts.push_back(puff);
  }
}

// Adds to the velocities instead of setting them, so kicks in quick succession build up or cancel.
// Nothing moves until the next stepSnowmen.
void PlayModeSystem::kickSnowman(DesktopSnowman& snowman, float direction, float wobbleKick,
                                 float squashKick, int puffCount,
                                 std::vector<BurstEmitSpec>& bursts) {
  snowman.wobbleVelocity += direction * wobbleKick;
  snowman.squashVelocity += squashKick;
  makeSnowmanPuffs(snowman, puffCount, direction, bursts);
}

namespace {

// How hard a nudge or a gust kicks: a strength outside 0.6…1.8, or one that is not a number,
// kicks like the nearest bound (the weakest for a missing number).
float gustKick(float strength) {
  // Written as a negated comparison because a value that is not a number fails every comparison
  // and so ends here. The results run from 3.48 to 10.44.
  if (!(strength >= 0.6f)) return 5.8f * 0.6f;
  return 5.8f * std::min(strength, 1.8f);
}

float sideOf(float direction) {
  return direction >= 0 ? 1.0f : -1.0f;
}

}  // namespace

// Only the first visible snowman under the point reacts, which is the oldest where several
// overlap. The result tells the caller whether anything was hit.
bool PlayModeSystem::pokeSnowman(float x, float y, std::vector<BurstEmitSpec>& bursts) {
  for (DesktopSnowman& snowman : snowmen_) {
    if (snowman.isHidden || !snowman.contains(x, y)) continue;
    // A click left of the centre line (or on it) tips the snowman clockwise, away from it.
    const float direction = x <= snowman.baseX ? 1.0f : -1.0f;
    kickSnowman(snowman, direction, 6.5f, 3.2f, 22, bursts);
    return true;
  }
  return false;
}

void PlayModeSystem::brushSnowmen(double x, double y, PointerPresence pointer, double vx, double vy,
                                  float time, std::vector<BurstEmitSpec>& bursts) {
  if (pointer == PointerPresence::absent) return;
  const double speed = std::sqrt(vx * vx + vy * vy);
  // This form also turns away a speed that is not a number.
  if (!(speed >= 150)) return;
  // One wobble per 0.35 seconds for the whole screen, so a pointer circling over the
  // snowmen does not keep them shaking.
  if (!(time - lastBrushWobbleTime_ >= 0.35f)) return;
  for (DesktopSnowman& snowman : snowmen_) {
    if (snowman.isHidden || !snowman.contains(static_cast<float>(x), static_cast<float>(y))) {
      continue;
    }
    // The kick grows from about 1.6 at speed 150 to its cap of 7 at 665.
    const auto kick = static_cast<float>(std::min(speed / 95, 7.0));
    kickSnowman(snowman, vx >= 0 ? 1.0f : -1.0f, kick, 2.2f, 14, bursts);
    // Stamped only on a hit, so a fast pass over empty desktop does not use up the waiting time.
    lastBrushWobbleTime_ = time;
    return;
  }
}

void PlayModeSystem::nudgeSnowman(int id, float direction, float strength,
                                  std::vector<BurstEmitSpec>& bursts) {
  for (DesktopSnowman& snowman : snowmen_) {
    if (snowman.id != id) continue;
    // Ids are unique, so the search can end here.
    if (snowman.isHidden) return;
    kickSnowman(snowman, sideOf(direction), gustKick(strength), 2.6f, 16, bursts);
    return;
  }
}

void PlayModeSystem::applyGust(float direction, float strength,
                               std::vector<BurstEmitSpec>& bursts) {
  for (DesktopSnowman& snowman : snowmen_) {
    // Unlike a brush, a gust reaches each visible snowman and has no waiting time.
    if (!snowman.isHidden) {
      kickSnowman(snowman, sideOf(direction), gustKick(strength), 2.6f, 16, bursts);
    }
  }
}

void PlayModeSystem::appendSpriteCommands(std::vector<SpriteDrawCommand>& commands) const {
  // The sprite image is 415 × 512 pixels; its feet sit 3 % above the bottom edge.
  constexpr float kSpriteAspect = 415.0f / 512.0f;
  for (const DesktopSnowman& snowman : snowmen_) {
    if (snowman.isHidden) continue;
    const float s = snowman.popFactor() * snowman.scale;
    SpriteDrawCommand command;
    command.kind = MistvaleSpriteKind::snowman;
    command.pivot = {snowman.baseX, snowman.baseY};
    // Squash widens the sprite as it shortens it: at 0.24 it is about 11 % wider and 9 % lower, so
    // its area hardly changes.
    command.size = {74 * s * kSpriteAspect * (1 + 0.45f * snowman.squash),
                    74 * s * (1 - 0.38f * snowman.squash)};
    command.anchor = {0.5f, 0.97f};
    command.rotation = snowman.wobbleAngle;
    command.flipX = false;
    command.tint = {1, 1, 1, 1};
    command.warmGlow = 0.02f;
    command.uvRange = {0, 1};
    commands.push_back(command);
  }
}

// The record forms.

FeatureFrame PlayModeSystem::buildSnowman(std::optional<float> x,
                                          const SnowHeightmapManager& heightmaps, float screenWidth,
                                          float screenHeight) {
  buildSnowman(x, heightmaps, screenWidth, screenHeight, frameBursts_.restart());
  return frameBursts_.frame(WinterSoundEffect::snowballThump);
}

FeatureFrame PlayModeSystem::pokeSnowman(float x, float y) {
  // A poke that hits nothing requests nothing.
  if (!pokeSnowman(x, y, frameBursts_.restart())) return FeatureBurstBuffer::nothing();
  return frameBursts_.frame(WinterSoundEffect::snowballThump);
}

FeatureFrame PlayModeSystem::brushSnowmen(double x, double y, PointerPresence pointer, double vx,
                                          double vy, float time) {
  brushSnowmen(x, y, pointer, vx, vy, time, frameBursts_.restart());
  return frameBursts_.frame();
}

FeatureFrame PlayModeSystem::applyGust(float direction, float strength) {
  applyGust(direction, strength, frameBursts_.restart());
  return frameBursts_.frame();
}

}  // namespace mistvale
