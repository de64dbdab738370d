/*
 * Turns one screen's scene into the records of a frame: particle instances, drift triangles,
 * overlay vertices and sprite commands. The particle writers share one running index: flakes start
 * at 0, bursts continue where they ended and snowballs come last, so a short buffer drops the
 * later sources first. With grouping on, flakes and bursts take two passes, one to count the looks
 * and one to write, and both passes must pick the same particles. The overlay and sprite writers
 * decide which features are shown and call them in paint order. The scene is only read; the string
 * lights system is the one part passed in as changeable.
 */
#include "core/scene/scene_frame_writers.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/scene/ambient_snowfall.h"
#include "core/scene/burst_particles.h"
#include "core/scene/christmas_tree_system.h"
#include "core/scene/corner_frost.h"
#include "core/scene/icicle_system.h"
#include "core/scene/play_mode_system.h"
#include "core/scene/santa_sleigh_system.h"
#include "core/scene/scene_clock.h"
#include "core/scene/scene_wind.h"
#include "core/scene/snow_heightmap_manager.h"
#include "core/scene/snowcat_system.h"
#include "core/scene/string_lights_system.h"
#include "core/scene/timed_effects.h"
#include "core/settings/snow_settings.h"

namespace mistvale {

namespace {

constexpr Float4 kAimingSnowballColor{0.94f, 0.98f, 1.0f, 0.95f};
constexpr Float4 kGestureSnowballColor{0.96f, 0.99f, 1.0f, 0.96f};
constexpr Float4 kThrownSnowballColor{0.97f, 0.99f, 1.0f, 0.98f};
// Indexed by flake layer: far, mid, near.
constexpr float kFlakeSoftness[3] = {0.05f, 0.3f, 0.2f};
// Burst particles are drawn as near flakes.
constexpr float kBurstLayer = 2;
// Below this charge the freeze glow is not drawn.
constexpr float kFreezeGlowFloor = 0.02f;

// Scales the colour's own alpha instead of replacing it, so a translucent palette colour stays
// translucent at full fade.
Float4 withAlpha(Float4 color, float alpha) {
  color.w *= alpha;
  return color;
}

// The per-frame constants of the flake loop, computed once per call.
struct FlakeStyle {
  // The first three are rising thresholds on a flake's style sample: petals lie below petalRatio,
  // sparkles below sparkleEnd, and plain flakes above that, split between two colours at
  // primaryEnd.
  float petalRatio = 0;
  float sparkleEnd = 0;
  float primaryEnd = 0;
  float sparkleValue = 0;
  float flakePhase = 0;
  float petalPhase = 0;
  bool lightsGlow = false;
  bool treeGlow = false;
  float treeX = 0;
  float treeY = 0;
  float treeReachSquared = 0;
  bool windBlur = false;
};

// Where each particle of one source goes when the source is written grouped by look: the
// flakes of the far, mid and near layers, then the other kinds in ascending order. Counted
// first, then handed out slot by slot. Lives on the stack.
class LookSlots {
public:
  static constexpr std::size_t kLooks = particle_look::kCount;

  // Must be called with the same kind and layer that next() gets later; a particle that was not
  // counted would take a slot of the following group.
  void count(float kind, float layer) { ++counts_[look(kind, layer)]; }
  // Lays the groups out one after another from `first`.
  void start(std::size_t first) {
    // A running sum. With counts 3, 0, 2 and first = 10 the groups start at 10, 13 and 13, so an
    // empty look takes no room.
    for (std::size_t k = 0; k < kLooks; ++k) {
      next_[k] = first;
      first += counts_[k];
    }
  }
  // The index for the next particle of this kind and layer.
  std::size_t next(float kind, float layer) { return next_[look(kind, layer)]++; }

private:
  // The result indexes both arrays without a check, so it has to stay below kLooks.
  static std::size_t look(float kind, float layer) {
    return static_cast<std::size_t>(particle_look::of(kind, layer));
  }

  std::array<std::size_t, kLooks> counts_{};
  std::array<std::size_t, kLooks> next_{};
};

// The glow a near or mid flake picks up from the string lights and the Christmas tree.
float flakeGlow(const AmbientFlake& f, const FlakeStyle& style) {
  float glow = 0;
  // Fades in a straight line down from the top edge: 0.34 at y = 0, 0.17 at y = 74 and nothing
  // from 148 on.
  if (style.lightsGlow && f.y < 148) glow = 0.34f * (1 - f.y / 148);
  if (style.treeGlow) {
    const float dx = f.x - style.treeX;
    const float dy = f.y - style.treeY;
    const float d2 = dx * dx + dy * dy;
    // Comparing squared distances avoids a square root and keeps the glow strong near the centre:
    // at half the reach it is 0.38 * 0.75 = 0.285. The stronger of the two glows wins; they do not
    // add up, so the tint stays moderate where lights and tree meet.
    if (d2 < style.treeReachSquared) {
      glow = std::max(glow, 0.38f * (1 - d2 / style.treeReachSquared));
    }
  }
  return glow;
}

// Gathers what is the same for all flakes of the frame. The counting and the writing pass both use
// this one result, which is what makes their kinds agree.
FlakeStyle flakeStyleOf(const SceneFrameView& scene, const ThemePalette& colors) {
  const SnowSettings& settings = scene.settings;
  const SceneClock& clock = scene.clock;
  FlakeStyle style;
  style.petalRatio = std::clamp(colors.petalRatio, 0.0f, 1.0f);
  const float s = std::max(colors.sparkleRatio, 0.0f);
  // Petals keep their share when the two ratios exceed 1 together; sparkles get what is left. With
  // petals 0.2 and sparkles 0.1, sparkleEnd is 0.3 and primaryEnd is 0.3 + 0.7 * 0.72 = 0.804.
  style.sparkleEnd = std::min(s + style.petalRatio, 1.0f);
  style.primaryEnd = style.sparkleEnd + (1 - style.sparkleEnd) * 0.72f;
  style.sparkleValue = settings.theme == SnowTheme::firstSnow ? 0.55f : 0.9f;
  // Phases grow with time; wrapping them keeps them exact however long the scene runs.
  style.flakePhase = clock.angle(0.4);
  style.petalPhase = clock.angle(1.4);
  style.lightsGlow = settings.lightsEnabled;
  // The same condition under which writeOverlayShapes draws the tree, so no glow comes from a tree
  // that is not there.
  if (settings.christmasTreeEnabled && !scene.christmasTree.isHidden()) {
    const ChristmasTreeSystem::Placement& tree = scene.christmasTree.currentPlacement();
    style.treeGlow = true;
    style.treeX = static_cast<float>(tree.baseX);
    // y grows downwards, so half the height is subtracted to put the glow's centre in the middle
    // of the tree.
    style.treeY = static_cast<float>(tree.baseY - 0.5 * tree.height);
    const float reach = 0.95f * static_cast<float>(tree.height);
    style.treeReachSquared = reach * reach;
    // Written as a negated comparison so that NaN switches the glow off as well as a height of
    // zero.
    if (!(style.treeReachSquared > 0)) style.treeGlow = false;
  }
  // A strong gust in either direction turns the blur path on for all mid and near plain flakes,
  // whatever their own speed.
  style.windBlur = std::abs(scene.effects.gestureWindImpulseX()) > 120;
  return style;
}

// The kind of a flake follows from its style sample alone.
float flakeKind(const FlakeStyle& style, float styleSample) {
  // Petals are tested first, so a petal ratio of 0 gives no petals for samples from 0 upwards.
  if (styleSample < style.petalRatio) return particle_kind::kPetal;
  if (styleSample < style.sparkleEnd) return particle_kind::kSparkle;
  return particle_kind::kFlake;
}

// Petals and sparkles keep their layer but get neither the far tint nor the glow or the wind blur;
// those belong to plain flakes. The last parameter, w, changes its meaning with the kind.
ParticleInstance flakeInstance(const AmbientFlake& f, float kind, const FlakeStyle& style,
                               const ThemePalette& colors) {
  const float ss = f.styleSample;
  float radius = f.radius;
  float phase = f.phase + style.flakePhase;
  float w = 0;
  Float4 color;
  if (kind == particle_kind::kPetal) {
    // Splits the petals 55 to 45 between two colours using the same sample that made them petals:
    // with a petal ratio of 0.2, samples below 0.11 take the accent colour.
    color = ss < 0.55f * style.petalRatio ? colors.accentFlake : colors.secondaryFlake;
    radius *= 1.35f;
    phase = f.phase + style.petalPhase;
    w = 0.15f;
  } else if (kind == particle_kind::kSparkle) {
    color = colors.accentFlake;
    radius *= 1.25f;
    w = style.sparkleValue;
  } else {
    color = ss < style.primaryEnd ? colors.primaryFlake : colors.secondaryFlake;
    // Far flakes are dimmed with a slight shift to blue. Blue is capped at 1 because it is the one
    // channel that is raised.
    if (f.layer == 0) {
      color.x *= 0.85f;
      color.y *= 0.91f;
      color.z = std::min(color.z * 1.02f, 1.0f);
    } else {
      const float glow = flakeGlow(f, style);
      // Moves the colour towards a warm tone by the glow's share: a blue channel of 1 with glow
      // 0.2 becomes 1 - 0.32 * 0.2 = 0.936. Alpha is left alone.
      if (glow > 0.01f) {
        color.x += (1 - color.x) * glow;
        color.y += (0.91f - color.y) * glow;
        color.z += (0.68f - color.z) * glow;
      }
      // A blurred flake gives up its spin: the phase now carries the direction of travel and w the
      // blur amount, about 0.05 at a sideways speed of 130 and the full 0.85 from 467 on. When
      // only the gust sets this off, a flake slower than 110 gets w = 0 but still points along its
      // path.
      if (std::abs(f.vx) > 130 || style.windBlur) {
        w = std::clamp((std::abs(f.vx) - 110) / 420, 0.0f, 0.85f);
        phase = std::atan2(f.vy, f.vx);
      }
    }
  }
  // The explicit template argument gives both operands one type; layers above 2 use the near
  // softness.
  const float softness = kFlakeSoftness[std::min<std::uint8_t>(f.layer, 2)];
  return ParticleInstance{{f.x, f.y},
                          {radius, phase},
                          withAlpha(color, f.alpha),
                          {kind, static_cast<float>(f.layer), softness, w}};
}

// Ambient flakes, from the start of `destination`. A first pass counts the looks and the
// second writes each flake straight to its look's place. Returns the number written.
std::size_t writeAmbientFlakes(const SceneFrameView& scene, std::span<ParticleInstance> destination,
                               bool grouped) {
  const ThemePalette colors = palette(scene.settings.theme);
  const FlakeStyle style = flakeStyleOf(scene, colors);
  // The count is raised to 0 before the cast, since a negative value would become a huge unsigned
  // one. It is then cut to the buffer, so flakes beyond the capacity are dropped from the end.
  const std::size_t flakeCount =
      std::min(static_cast<std::size_t>(std::max(scene.snowfall.activeAmbientCount(), 0)),
               destination.size());
  // Relies on the active flakes being the first ones in the ambient storage and on the active
  // count not exceeding its size.
  const std::span<const AmbientFlake> flakes(scene.snowfall.ambient().data(), flakeCount);
  LookSlots slots;
  if (grouped) {
    // Uses the same kind rule and the same flakes as the writing loop below, so the groups fill
    // exactly, without gaps or overlap.
    for (const AmbientFlake& f : flakes)
      slots.count(flakeKind(style, f.styleSample), f.layer);
    slots.start(0);
  }
  // In source order this is also the write index; when grouped it only counts, because the slots
  // choose the place.
  std::size_t count = 0;
  for (const AmbientFlake& f : flakes) {
    const float kind = flakeKind(style, f.styleSample);
    destination[grouped ? slots.next(kind, f.layer) : count] =
        flakeInstance(f, kind, style, colors);
    ++count;
  }
  return count;
}

// Burst particles, in ring order, from index `count`: the live ones that fit, grouped by look
// like the flakes (every burst particle is drawn as near). Returns the new count.
std::size_t writeBurstParticles(const SceneFrameView& scene,
                                std::span<ParticleInstance> destination, std::size_t count,
                                bool grouped) {
  if (scene.particles.aliveBurstCount() <= 0) return count;
  // Needs count to be at most the buffer size, which the flake writer guarantees; otherwise the
  // unsigned subtraction would wrap.
  const std::size_t room = destination.size() - count;
  LookSlots slots;
  if (grouped) {
    std::size_t fitting = 0;
    // Has to stop and skip just as the writing loop does. Counting a live particle that no longer
    // fits would leave an unwritten hole between two groups.
    for (const BurstParticle& p : scene.particles.bursts()) {
      if (fitting >= room) break;
      if (!p.alive) continue;
      slots.count(p.kind, kBurstLayer);
      ++fitting;
    }
    // The groups begin after the flakes, so bursts are grouped among themselves and never mixed
    // into the flakes' groups.
    slots.start(count);
  }
  std::size_t written = 0;
  for (const BurstParticle& p : scene.particles.bursts()) {
    if (written >= room) break;
    if (!p.alive) continue;
    // Full strength for roughly the first 29 percent of the lifetime, then a straight fade to 0 at
    // its end: age 1 of lifetime 2 gives 0.5 * 1.4 = 0.7. The floor under the lifetime prevents a
    // division by zero.
    const float fade = std::clamp((1 - p.age / std::max(p.lifetime, 0.001f)) * 1.4f, 0.0f, 1.0f);
    // In source order count is the index itself. The last parameter is 0.9 for kinds above 0.5 and
    // 0.2 for the rest.
    destination[grouped ? slots.next(p.kind, kBurstLayer) : count] =
        ParticleInstance{{p.x, p.y},
                         {p.radius, p.phase},
                         withAlpha(p.color, fade),
                         {p.kind, kBurstLayer, 0.25f, p.kind > 0.5f ? 0.9f : 0.2f}};
    ++count;
    // Kept apart from count, which already includes the flakes, because the limit here is the
    // remaining room.
    ++written;
  }
  return count;
}

// Snowballs all share one kind and one layer, so they form a single look and need no grouping.
ParticleInstance snowballInstance(float x, float y, float radius, float phase, Float4 color) {
  return ParticleInstance{{x, y}, {radius, phase}, color, {particle_kind::kSnowball, 2, 0.3f, 0}};
}

// The aimed snowball (pulsing), the gesture snowballs and the play-mode thrown snowballs, in
// that order, from index `count` while room remains. Returns the new count.
std::size_t writeSnowballs(const SceneFrameView& scene, std::span<ParticleInstance> destination,
                           std::size_t count) {
  const std::size_t capacity = destination.size();
  const SceneClock& clock = scene.clock;
  const AimingSnowball& aim = scene.particles.aimingSnowball();
  if (aim.active && count < capacity) {
    // The charge sets the size and the sine term adds a pulse of 8 percent: charge 0.5 gives 9.5 +
    // 3.25 = 12.75 before the pulse.
    const float radius = (9.5f + 6.5f * aim.charge) * (1 + 0.08f * clock.sine(10));
    destination[count++] =
        snowballInstance(aim.x, aim.y, radius, clock.angle(1), kAimingSnowballColor);
  }
  // Skips the walk over the ring when no snowball in it is alive.
  if (scene.particles.aliveSnowballCount() > 0) {
    for (const Snowball& b : scene.particles.snowballs()) {
      if (count >= capacity) break;
      if (!b.alive) continue;
      destination[count++] = snowballInstance(b.x, b.y, b.radius, b.age, kGestureSnowballColor);
    }
  }
  // Unlike the ring above, this list has no alive flag to test; what it holds is drawn while room
  // remains.
  for (const auto& b : scene.playMode.thrownSnowballs()) {
    if (count >= capacity) break;
    destination[count++] = snowballInstance(b.x, b.y, b.radius, b.age, kThrownSnowballColor);
  }
  return count;
}

}  // namespace

std::size_t writeParticleInstances(const SceneFrameView& scene,
                                   std::span<ParticleInstance> destination, ParticleOrder order) {
  const bool grouped = order == ParticleOrder::groupedByLook;
  // The order of these three calls is the order in the buffer, and the returned count is the next
  // writer's start index.
  std::size_t count = writeAmbientFlakes(scene, destination, grouped);
  count = writeBurstParticles(scene, destination, count, grouped);
  return writeSnowballs(scene, destination, count);
}

// Builds one quad of two triangles between the centres of neighbouring buckets, so the snow
// surface slopes from height to height instead of stepping.
std::size_t writeDriftVertices(const SceneFrameView& scene, std::span<DriftVertex> destination) {
  if (!scene.settings.accumulationEnabled) return 0;
  const ThemePalette colors = palette(scene.settings.theme);
  const std::size_t capacity = destination.size();
  std::size_t count = 0;
  for (const LedgeHeightmap& ledge : scene.piles.ledges()) {
    const int buckets = ledge.bucketCount();
    // One bucket has no neighbour to join to.
    if (buckets < 2) continue;
    const std::vector<float>& h = ledge.heights;
    const std::vector<bool>& exposed = ledge.exposedMask;
    const auto exposedCount = static_cast<int>(exposed.size());
    for (int k = 0; k + 1 < buckets; ++k) {
      // Both ends must be exposed. A mask shorter than the heights counts as covered past its end,
      // and the size test comes first so that the mask is not read out of range.
      if (k + 1 >= exposedCount || !exposed[static_cast<std::size_t>(k)] ||
          !exposed[static_cast<std::size_t>(k + 1)]) {
        continue;
      }
      const float h0 = h[static_cast<std::size_t>(k)];
      const float h1 = h[static_cast<std::size_t>(k + 1)];
      // Skipped only when both ends are thin; a tall bucket beside a bare one still gets its
      // slope.
      if (h0 < 0.35f && h1 < 0.35f) continue;
      // A quad is written whole or not at all, which keeps the result a multiple of 6. A full
      // buffer ends the whole function, not just this ledge.
      if (capacity - count < 6) return count;
      // Bucket centres: with minX 100, width 4 and k = 2 the quad runs from 110 to 114.
      const float x0 = ledge.minX + (static_cast<float>(k) + 0.5f) * ledge.bucketWidth;
      const float x1 = ledge.minX + (static_cast<float>(k) + 1.5f) * ledge.bucketWidth;
      // Thin snow fades out at its edge instead of ending in a hard line.
      const float u0 = h0 < 0.6f ? h0 / 0.6f : 1;
      // u rises to 1 at a height of 0.6, so a height of 0.3 gives 0.5.
      const float u1 = h1 < 0.6f ? h1 / 0.6f : 1;
      // The bottom lies 1 below the ledge line, so the snow overlaps the edge; heights are
      // subtracted because y grows downwards.
      const DriftVertex bottom0{{x0, ledge.y + 1}, {u0, 0}, colors.driftBase};
      const DriftVertex top0{{x0, ledge.y - h0}, {u0, 1}, colors.driftTop};
      const DriftVertex bottom1{{x1, ledge.y + 1}, {u1, 0}, colors.driftBase};
      const DriftVertex top1{{x1, ledge.y - h1}, {u1, 1}, colors.driftTop};
      destination[count++] = bottom0;
      destination[count++] = top0;
      destination[count++] = bottom1;
      // The second triangle reuses the diagonal from top0 to bottom1 and keeps the winding of the
      // first.
      destination[count++] = top0;
      destination[count++] = top1;
      destination[count++] = bottom1;
    }
  }
  return count;
}

// A cheap test that may say yes when nothing gets written: an enabled but hidden tree counts here,
// yet writeOverlayShapes leaves it out. Callers should go by the returned vertex count.
bool hasOverlayShapes(const SceneFrameView& scene) {
  const SnowSettings& settings = scene.settings;
  return settings.lightsEnabled || settings.frostVignetteEnabled || settings.christmasTreeEnabled ||
         scene.effects.auroraRibbonRemaining() > 0 ||
         scene.effects.freezeCharge() > kFreezeGlowFloor ||
         (settings.accumulationEnabled && settings.iciclesEnabled) ||
         scene.icicles.hasFallingIcicles() || scene.playMode.hasDrawableObjects() ||
         scene.snowcat.isActive() || scene.santaSleigh.hasActiveFlight() ||
         scene.santaSleigh.hasGifts();
}

std::size_t writeOverlayShapes(const SceneFrameView& scene, StringLightsSystem& stringLights,
                               std::span<OverlayVertex> destination,
                               SpriteKindSet availableSprites) {
  const SnowSettings& settings = scene.settings;
  const IcicleSystem& icicles = scene.icicles;
  const PlayModeSystem& playMode = scene.playMode;
  const SnowcatSystem& snowcat = scene.snowcat;
  const SantaSleighSystem& santaSleigh = scene.santaSleigh;
  // All producers append through this one writer, so its count carries on from one to the next and
  // its capacity limits them together.
  OverlayVertexWriter writer(destination);
  const float time = scene.clock.elapsedTime();
  // Later shapes paint over earlier ones: the frost lies at the back and the string lights in
  // front.
  if (settings.frostVignetteEnabled) appendFrostVignette(scene, writer);
  if (scene.effects.auroraRibbonRemaining() > 0) appendAuroraRibbon(scene, writer);
  if (scene.effects.freezeCharge() > kFreezeGlowFloor) appendFreezeOverlay(scene, writer);
  // Icicles already falling are still drawn after the setting is switched off, so they do not
  // vanish in mid-air.
  if ((settings.accumulationEnabled && settings.iciclesEnabled) || icicles.hasFallingIcicles()) {
    icicles.appendGeometry(writer, time);
  }
  if (settings.christmasTreeEnabled && !scene.christmasTree.isHidden()) {
    scene.christmasTree.appendGeometry(writer, time);
  }
  // Play mode feels the steady wind without the slow gust swing.
  const float playWind =
      kSteadyWindScale * windSetting(settings) + scene.effects.gestureWindImpulseX();
  // Called without a condition, unlike its neighbours. The availability flags come from the same
  // kind of set that collectSpriteCommands takes; pass both the same set within one frame so that
  // shapes and sprites agree.
  playMode.appendGeometry(writer, availableSprites.contains(MistvaleSpriteKind::snowman), playWind,
                          time);
  if (snowcat.isActive()) {
    snowcat.appendGeometry(writer, availableSprites.contains(MistvaleSpriteKind::snowcat), time);
  }
  // Gifts are tested separately because they can be present without an active flight.
  if (santaSleigh.hasActiveFlight() || santaSleigh.hasGifts()) {
    santaSleigh.appendGeometry(writer, availableSprites.contains(MistvaleSpriteKind::santaSleigh),
                               availableSprites.contains(MistvaleSpriteKind::giftBox), time);
  }
  if (settings.lightsEnabled) {
    stringLights.appendGeometry(writer, true, settings.lightStyle, settings.lightEffect,
                                static_cast<float>(settings.lightBrightness), time);
  }
  return static_cast<std::size_t>(writer.count);
}

// Looks only at the scene, not at which sprites are available, so the command list can still come
// out empty after a yes.
bool hasSprites(const SceneFrameView& scene) {
  const PlayModeSystem& playMode = scene.playMode;
  const SnowcatSystem& snowcat = scene.snowcat;
  const SantaSleighSystem& santaSleigh = scene.santaSleigh;
  return playMode.hasSnowmen() || snowcat.isActive() || santaSleigh.hasActiveFlight() ||
         santaSleigh.hasGifts();
}

void collectSpriteCommands(const SceneFrameView& scene, std::vector<SpriteDrawCommand>& commands,
                           SpriteKindSet availableSprites) {
  const PlayModeSystem& playMode = scene.playMode;
  const SnowcatSystem& snowcat = scene.snowcat;
  const SantaSleighSystem& santaSleigh = scene.santaSleigh;
  commands.clear();
  // A sprite is queued only when its object is present and its image is available; a missing kind
  // adds no command and does not hold up the others.
  if (playMode.hasSnowmen() && availableSprites.contains(MistvaleSpriteKind::snowman)) {
    playMode.appendSpriteCommands(commands);
  }
  // The sleigh system is asked twice so that the snowcat's command falls between its gifts and its
  // sleigh.
  if (santaSleigh.hasGifts() && availableSprites.contains(MistvaleSpriteKind::giftBox)) {
    santaSleigh.appendSpriteCommands(commands, SantaSleighSystem::SpriteParts::gifts);
  }
  if (snowcat.isActive() && availableSprites.contains(MistvaleSpriteKind::snowcat)) {
    snowcat.appendSpriteCommand(commands);
  }
  // Comes last, so the sleigh is drawn over the other sprites where they overlap.
  if (santaSleigh.hasActiveFlight() && availableSprites.contains(MistvaleSpriteKind::santaSleigh)) {
    santaSleigh.appendSpriteCommands(commands, SantaSleighSystem::SpriteParts::sleigh);
  }
}

void appendAuroraRibbon(const SceneFrameView& scene, OverlayVertexWriter& writer) {
  // Time left, not time passed, so the fade-out reads it directly and the fade-in subtracts it
  // from the duration. With 0.55 s left the level is 0.5 and alpha 0.36.
  const float r = scene.effects.auroraRibbonRemaining();
  // Fades in over the first 0.55 s and out over the last 1.1 s of its 5.6 s.
  const float level = std::min({1.0f, r / 1.1f, (TimedEffects::kAuroraDuration - r) / 0.55f});
  const float alpha = 0.72f * level;
  // Also catches a negative level, which the formula gives outside the effect's time span.
  if (alpha <= 0.01f) return;
  const auto w = static_cast<float>(scene.size.width);
  const auto h = static_cast<float>(scene.size.height);
  const float top = 42;
  // The lower edge follows the screen height up to a cap: a height of 700 gives 322, while 1080
  // would give 496.8 and is held at 360.
  const float bottom = std::min(0.46f * h, 360.0f);
  const Float4 color{0.24f, 0.96f, 0.76f, alpha};
  // The shader only needs the phase; wrapping it into the common period of its waves keeps it
  // exact however long the scene has run.
  const Float4 params{8, alpha, scene.clock.wrapped(SceneClock::kAuroraPeriod), 0};
  // One quad across the full width, with uv running from 0 to 1 both ways.
  writer.appendCornerQuad(
      OverlayCorner{{0, top}, {0, 0}, color}, OverlayCorner{{w, top}, {1, 0}, color},
      OverlayCorner{{0, bottom}, {0, 1}, color}, OverlayCorner{{w, bottom}, {1, 1}, color}, params);
}

void appendFreezeOverlay(const SceneFrameView& scene, OverlayVertexWriter& writer) {
  const float c = scene.effects.freezeCharge();
  const float cx = 0.5f * static_cast<float>(scene.size.width);
  const float cy = 0.44f * static_cast<float>(scene.size.height);
  // Size before the pulse grows from 38 at no charge to 100 at charge 1; the sine factor then
  // makes both glow quads breathe together.
  const float pulse = (38 + 62 * c) * (0.9f + 0.1f * scene.clock.sine(11));
  writer.appendQuad(cx, cy, pulse, pulse, {0.68f, 0.9f, 1.0f, 0.24f + 0.34f * c}, {1, 2.2f, 0, 0});
  // A warmer, smaller glow on the same centre, appended after the cold one so that it lies on top.
  writer.appendQuad(cx, cy, 0.48f * pulse, 0.48f * pulse, {1.0f, 0.92f, 0.66f, 0.3f + 0.48f * c},
                    {1, 2.0f, 0, 0});
  // The core grows with the charge but does not pulse, and its alpha is fixed, so it stays a
  // steady point inside the glow.
  const float core = 9 + 10 * c;
  writer.appendQuad(cx, cy, core, core, {0.95f, 0.99f, 1.0f, 0.85f}, {4, 0, 0.7f, 0.08f});
}

void appendFrostVignette(const SceneFrameView& scene, OverlayVertexWriter& writer) {
  const auto w = static_cast<float>(scene.size.width);
  const auto h = static_cast<float>(scene.size.height);
  const auto depth = static_cast<float>(scene.settings.accumulationDepth);
  // The frost grows with the snow depth but never covers more than a third of the short side.
  const float f =
      std::min(305 * (0.88f + 0.42f * depth), 0.34f * static_cast<float>(std::min(w, h)));
  // A slow breathing of the frost.
  const Float4 color{0.86f, 0.95f, 1.0f, 0.56f * (0.9f + 0.1f * scene.clock.sine(0.55))};
  // Passes the plain elapsed time, whereas the aurora passes a wrapped one.
  const Float4 params{3, 0, scene.clock.elapsedTime(), 0};

  // uv measures the distance from the screen corner of each square in units of f.
  auto corner = [&](float x, float y, float u, float v) {
    return OverlayCorner{{x, y}, {u, v}, color};
  };
  // Top-left, top-right, bottom-left, bottom-right; each square fits whole or is skipped.
  writer.appendCornerQuad(corner(0, 0, 0, 0), corner(f, 0, 1, 0), corner(0, f, 0, 1),
                          corner(f, f, 1, 1), params);
  // On the right side u runs backwards, so the screen corner is again (0, 0): with w = 1000 and f
  // = 300, x = 700 has u = 1 and x = 1000 has u = 0. The vertex order stays the same as for the
  // first square; only the uv values are mirrored.
  writer.appendCornerQuad(corner(w - f, 0, 1, 0), corner(w, 0, 0, 0), corner(w - f, f, 1, 1),
                          corner(w, f, 0, 1), params);
  writer.appendCornerQuad(corner(0, h - f, 0, 1), corner(f, h - f, 1, 1), corner(0, h, 0, 0),
                          corner(f, h, 1, 0), params);
  // Mirrored both ways. As f is at most 0.34 of the short side, the four squares cannot overlap
  // and double the frost.
  writer.appendCornerQuad(corner(w - f, h - f, 1, 1), corner(w, h - f, 0, 1),
                          corner(w - f, h, 1, 0), corner(w, h, 0, 0), params);
}

}  // namespace mistvale
