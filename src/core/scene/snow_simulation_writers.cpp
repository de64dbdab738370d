// The frame's hand-over to the renderer: particle instances, piled-snow triangles, overlay
// shapes, sprite commands and the frost-wipe uniforms. Every writer fills the caller's buffer
// in place, respects its capacity and allocates nothing.
#include <algorithm>
#include <cmath>

#include "core/scene/snow_simulation.h"

namespace mistvale {

namespace {

constexpr Float4 kAimingSnowballColor{0.94f, 0.98f, 1.0f, 0.95f};
constexpr Float4 kGestureSnowballColor{0.96f, 0.99f, 1.0f, 0.96f};
constexpr Float4 kThrownSnowballColor{0.97f, 0.99f, 1.0f, 0.98f};
// Indexed by depth layer: far, mid, near. The mid layer gets the softest edge.
constexpr float kFlakeSoftness[3] = {0.05f, 0.3f, 0.2f};

// Multiplies instead of replacing, so a translucent palette colour stays translucent: a colour
// alpha of 0.8 with a flake alpha of 0.5 gives 0.4.
Float4 withAlpha(Float4 color, float alpha) {
  color.w *= alpha;
  return color;
}

// The per-frame constants of the flake loop, computed once per call.
struct FlakeStyle {
  // The three limits below cut the range 0…1 of a flake's style sample into petals, sparkles,
  // primary and secondary flakes, in that order. They must not decrease, or a group disappears.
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

}  // namespace

// Fills the buffer group by group and returns how many instances were written. When room runs out
// the later groups lose first: the ambient flakes may take the whole buffer and leave nothing for
// bursts or snowballs.
std::size_t SnowSimulation::writeParticleInstances(std::span<ParticleInstance> destination) const {
  std::size_t count = 0;
  const std::size_t capacity = destination.size();
  const ThemePalette colors = palette(settings_.theme);

  FlakeStyle style;
  style.petalRatio = std::clamp(colors.petalRatio, 0.0f, 1.0f);
  const float s = std::max(colors.sparkleRatio, 0.0f);
  // The limits are cumulative. With a petal ratio of 0.2 and a sparkle ratio of 0.1, sparkles end
  // at 0.3 and primary flakes at 0.3 + 0.7 × 0.72 = 0.804; samples above that take the secondary
  // colour.
  style.sparkleEnd = std::min(s + style.petalRatio, 1.0f);
  style.primaryEnd = style.sparkleEnd + (1 - style.sparkleEnd) * 0.72f;
  style.sparkleValue = settings_.theme == SnowTheme::firstSnow ? 0.55f : 0.9f;
  // Phases grow with time; wrapping them keeps them exact however long the scene runs.
  style.flakePhase = clock_.angle(0.4);
  style.petalPhase = clock_.angle(1.4);
  style.lightsGlow = settings_.lightsEnabled;
  if (settings_.christmasTreeEnabled) {
    const ChristmasTreeSystem::Placement& tree = christmasTree_.currentPlacement();
    style.treeGlow = true;
    style.treeX = static_cast<float>(tree.baseX);
    // Screen y grows downwards, so subtracting half the height from the base gives the middle of
    // the tree, the centre of its glow.
    style.treeY = static_cast<float>(tree.baseY - 0.5 * tree.height);
    const float reach = 0.95f * static_cast<float>(tree.height);
    style.treeReachSquared = reach * reach;
    // Written as a negated comparison so that NaN is caught along with zero. Either would spoil
    // the division by this value in the flake loop.
    if (!(style.treeReachSquared > 0)) style.treeGlow = false;
  }
  // A strong gesture gust in either direction turns every plain mid and near flake along its path,
  // even those still moving slowly.
  style.windBlur = std::abs(gestureWindImpulseX_) > 120;

  // 1. Ambient flakes.
  const std::size_t flakeCount =
      std::min(static_cast<std::size_t>(std::max(activeAmbientCount_, 0)), capacity);
  // No capacity test is needed inside the loop, because the flake count is already limited to the
  // buffer's size. A negative active count was raised to zero before the cast, which would
  // otherwise have made it huge.
  for (std::size_t i = 0; i < flakeCount; ++i) {
    const AmbientFlake& f = ambient_[i];
    const float ss = f.styleSample;
    float kind = particle_kind::kFlake;
    float radius = f.radius;
    float phase = f.phase + style.flakePhase;
    float w = 0;
    Float4 color;
    // The sample is drawn once when the flake is made, so a flake keeps its look from frame to
    // frame. It changes only when the flake is recycled or the theme moves the limits.
    if (ss < style.petalRatio) {
      kind = particle_kind::kPetal;
      color = ss < 0.55f * style.petalRatio ? colors.accentFlake : colors.secondaryFlake;
      radius *= 1.35f;
      phase = f.phase + style.petalPhase;
      w = 0.15f;
    } else if (ss < style.sparkleEnd) {
      kind = particle_kind::kSparkle;
      color = colors.accentFlake;
      radius *= 1.25f;
      w = style.sparkleValue;
    } else {
      color = ss < style.primaryEnd ? colors.primaryFlake : colors.secondaryFlake;
      // Far flakes are dimmed with a shift towards blue, and they take neither the warm glow nor
      // the wind streak.
      if (f.layer == 0) {
        color.x *= 0.85f;
        color.y *= 0.91f;
        color.z = std::min(color.z * 1.02f, 1.0f);
      } else {
        float glow = 0;
        // The string lights' glow is 0.34 at the top edge and fades evenly to nothing at 148
        // points: a flake at y = 74 gets 0.17.
        if (style.lightsGlow && f.y < 148) glow = 0.34f * (1 - f.y / 148);
        if (style.treeGlow) {
          const float dx = f.x - style.treeX;
          const float dy = f.y - style.treeY;
          const float d2 = dx * dx + dy * dy;
          if (d2 < style.treeReachSquared) {
            // The stronger of the two glows wins; adding them would overheat flakes near both. The
            // falloff uses the squared distance and so needs no root: 0.38 at the centre, 0.285 at
            // half the reach.
            glow = std::max(glow, 0.38f * (1 - d2 / style.treeReachSquared));
          }
        }
        if (glow > 0.01f) {
          // Moves each channel part of the way towards the warm tint (1, 0.91, 0.68). A glow below
          // 1 can never overshoot it.
          color.x += (1 - color.x) * glow;
          color.y += (0.91f - color.y) * glow;
          color.z += (0.68f - color.z) * glow;
        }
        if (std::abs(f.vx) > 130 || style.windBlur) {
          // The streak grows with sideways speed: 0.05 at 130 points per second, and the cap of
          // 0.85 from 467 upwards. Below 110, possible only during a strong gust, it is zero, yet
          // the phase still becomes the direction of flight.
          w = std::clamp((std::abs(f.vx) - 110) / 420, 0.0f, 0.85f);
          phase = std::atan2(f.vy, f.vx);
        }
      }
    }
    const float softness = kFlakeSoftness[std::min<std::uint8_t>(f.layer, 2)];
    destination[count++] = ParticleInstance{{f.x, f.y},
                                            {radius, phase},
                                            withAlpha(color, f.alpha),
                                            {kind, static_cast<float>(f.layer), softness, w}};
  }

  // 2. Burst particles, in ring order.
  if (aliveBurstCount_ > 0) {
    for (const BurstParticle& p : bursts_) {
      if (count >= capacity) break;
      if (!p.alive) continue;
      // The factor 1.4 keeps a particle at full strength for the first 29 percent of its life,
      // then fades it evenly to zero; at half its life it stands at 0.7. The lower bound on the
      // lifetime prevents a division by zero.
      const float fade = std::clamp((1 - p.age / std::max(p.lifetime, 0.001f)) * 1.4f, 0.0f, 1.0f);
      destination[count++] = ParticleInstance{{p.x, p.y},
                                              {p.radius, p.phase},
                                              withAlpha(p.color, fade),
                                              {p.kind, 2, 0.25f, p.kind > 0.5f ? 0.9f : 0.2f}};
    }
  }

  // 3. The aimed snowball, pulsing.
  if (aimingSnowball_.active && count < capacity) {
    // Before the pulse the radius runs from 9.5 at no charge to 16 at full charge. The toss uses
    // its own formula, 13.5 to 21, so the ball grows at release; change the two together if they
    // should keep their relation.
    const float radius = (9.5f + 6.5f * aimingSnowball_.charge) * (1 + 0.08f * clock_.sine(10));
    destination[count++] = ParticleInstance{{aimingSnowball_.x, aimingSnowball_.y},
                                            {radius, clock_.angle(1)},
                                            kAimingSnowballColor,
                                            {particle_kind::kSnowball, 2, 0.3f, 0}};
  }

  // 4. Gesture snowballs, in ring order.
  if (aliveSnowballCount_ > 0) {
    for (const Snowball& b : snowballs_) {
      if (count >= capacity) break;
      if (!b.alive) continue;
      destination[count++] = ParticleInstance{{b.x, b.y},
                                              {b.radius, b.age},
                                              kGestureSnowballColor,
                                              {particle_kind::kSnowball, 2, 0.3f, 0}};
    }
  }

  // 5. Play-mode thrown snowballs, while room remains.
  for (const auto& b : playMode_.thrownSnowballs()) {
    if (count >= capacity) break;
    destination[count++] = ParticleInstance{{b.x, b.y},
                                            {b.radius, b.age},
                                            kThrownSnowballColor,
                                            {particle_kind::kSnowball, 2, 0.3f, 0}};
  }
  return count;
}

// Writes two triangles for each pair of neighbouring exposed buckets and returns the vertex count,
// which is a multiple of six.
std::size_t SnowSimulation::writeDriftVertices(std::span<DriftVertex> destination) const {
  if (!settings_.accumulationEnabled) return 0;
  const ThemePalette colors = palette(settings_.theme);
  const std::size_t capacity = destination.size();
  std::size_t count = 0;
  for (const LedgeHeightmap& ledge : heightmaps_.ledges()) {
    const int buckets = ledge.bucketCount();
    if (buckets < 2) continue;
    const std::vector<float>& h = ledge.heights;
    const std::vector<bool>& exposed = ledge.exposedMask;
    const auto exposedCount = static_cast<int>(exposed.size());
    for (int k = 0; k + 1 < buckets; ++k) {
      // Both ends must be exposed. Buckets beyond the end of the mask count as covered, which also
      // keeps the lookups inside it.
      if (k + 1 >= exposedCount || !exposed[static_cast<std::size_t>(k)] ||
          !exposed[static_cast<std::size_t>(k + 1)]) {
        continue;
      }
      const float h0 = h[static_cast<std::size_t>(k)];
      const float h1 = h[static_cast<std::size_t>(k + 1)];
      // One end with enough snow is sufficient, so a pile slopes down into a bare neighbour
      // instead of stopping at a vertical edge.
      if (h0 < 0.35f && h1 < 0.35f) continue;
      // Stops before a piece that does not fit whole, so the buffer never ends in half a quad. The
      // subtraction cannot wrap, since count never passes capacity.
      if (capacity - count < 6) return count;
      // Heights belong to bucket centres. With minX = 100 and a bucket width of 4, the first piece
      // spans 102 to 106, and the strip begins half a bucket inside the ledge.
      const float x0 = ledge.minX + (static_cast<float>(k) + 0.5f) * ledge.bucketWidth;
      const float x1 = ledge.minX + (static_cast<float>(k) + 1.5f) * ledge.bucketWidth;
      // Thin snow fades out at its edge instead of ending in a hard line.
      const float u0 = h0 < 0.6f ? h0 / 0.6f : 1;
      const float u1 = h1 < 0.6f ? h1 / 0.6f : 1;
      const DriftVertex bottom0{{x0, ledge.y + 1}, {u0, 0}, colors.driftBase};
      const DriftVertex top0{{x0, ledge.y - h0}, {u0, 1}, colors.driftTop};
      const DriftVertex bottom1{{x1, ledge.y + 1}, {u1, 0}, colors.driftBase};
      const DriftVertex top1{{x1, ledge.y - h1}, {u1, 1}, colors.driftTop};
      // The two triangles share the diagonal from top0 to bottom1 and have the same winding.
      destination[count++] = bottom0;
      destination[count++] = top0;
      destination[count++] = bottom1;
      destination[count++] = top0;
      destination[count++] = top1;
      destination[count++] = bottom1;
    }
  }
  return count;
}

// A quick test that may say yes when writeDriftVertices then writes nothing, for example while all
// the snow is still too thin.
bool SnowSimulation::hasDriftGeometry() const {
  return settings_.accumulationEnabled && !heightmaps_.ledges().empty();
}

// Mirrors the conditions in writeOverlayShapes. A shape added there needs its term here too, or
// this reports nothing to draw while that shape is present.
bool SnowSimulation::hasOverlayShapes() const {
  return settings_.lightsEnabled || settings_.frostVignetteEnabled ||
         settings_.christmasTreeEnabled || auroraRibbonRemaining_ > 0 || freezeCharge_ > 0.02f ||
         (settings_.accumulationEnabled && settings_.iciclesEnabled) ||
         icicles_.hasFallingIcicles() || playMode_.hasDrawableObjects() || snowcat_.isActive() ||
         santaSleigh_.hasActiveFlight() || santaSleigh_.hasGifts();
}

// The call order is the vertex order, so when drawn in sequence the frost lies at the back and the
// string lights in front. The sprite set tells each system whether its sprite is available.
std::size_t SnowSimulation::writeOverlayShapes(std::span<OverlayVertex> destination,
                                               SpriteKindSet availableSprites) {
  OverlayVertexWriter writer(destination);
  const float time = clock_.elapsedTime();
  if (settings_.frostVignetteEnabled) appendFrostVignette(writer);
  if (auroraRibbonRemaining_ > 0) appendAuroraRibbon(writer);
  if (freezeCharge_ > 0.02f) appendFreezeOverlay(writer);
  // Icicles already falling are still drawn after their setting is switched off.
  if ((settings_.accumulationEnabled && settings_.iciclesEnabled) || icicles_.hasFallingIcicles()) {
    icicles_.appendGeometry(writer, time);
  }
  if (settings_.christmasTreeEnabled) christmasTree_.appendGeometry(writer, time);
  // Play mode feels the steady wind without the slow gust swing.
  const float playWind = 95 * windSetting() + gestureWindImpulseX_;
  playMode_.appendGeometry(writer, availableSprites.contains(MistvaleSpriteKind::snowman), playWind,
                           time);
  if (snowcat_.isActive()) {
    snowcat_.appendGeometry(writer, availableSprites.contains(MistvaleSpriteKind::snowcat), time);
  }
  if (santaSleigh_.hasActiveFlight() || santaSleigh_.hasGifts()) {
    santaSleigh_.appendGeometry(writer, availableSprites.contains(MistvaleSpriteKind::santaSleigh),
                                availableSprites.contains(MistvaleSpriteKind::giftBox), time);
  }
  if (settings_.lightsEnabled) {
    stringLights_.appendGeometry(writer, true, settings_.lightStyle, settings_.lightEffect,
                                 static_cast<float>(settings_.lightBrightness), time);
  }
  return static_cast<std::size_t>(writer.count);
}

// Does not ask which sprites are available, so the command list can still come out empty after a
// yes.
bool SnowSimulation::hasSprites() const {
  return playMode_.hasSnowmen() || snowcat_.isActive() || santaSleigh_.hasActiveFlight() ||
         santaSleigh_.hasGifts();
}

// Rebuilds the list from scratch in drawing order. The sleigh system is called twice, so that the
// snowcat comes after the gifts but before the sleigh.
void SnowSimulation::collectSpriteCommands(std::vector<SpriteDrawCommand>& commands,
                                           SpriteKindSet availableSprites) const {
  commands.clear();
  if (playMode_.hasSnowmen() && availableSprites.contains(MistvaleSpriteKind::snowman)) {
    playMode_.appendSpriteCommands(commands);
  }
  if (santaSleigh_.hasGifts() && availableSprites.contains(MistvaleSpriteKind::giftBox)) {
    santaSleigh_.appendSpriteCommands(commands, false, true);
  }
  if (snowcat_.isActive() && availableSprites.contains(MistvaleSpriteKind::snowcat)) {
    snowcat_.appendSpriteCommand(commands);
  }
  if (santaSleigh_.hasActiveFlight() &&
      availableSprites.contains(MistvaleSpriteKind::santaSleigh)) {
    santaSleigh_.appendSpriteCommands(commands, true, false);
  }
}

FrostWipeUniforms SnowSimulation::frostWipeUniforms() const {
  FrostWipeUniforms uniforms;
  // Stamps beyond the shader's limit are left out, counted from the front of the list; unused
  // slots keep their default values.
  const std::size_t n = std::min(frostWipes_.size(), FrostWipeUniforms::kMaxWipes);
  for (std::size_t i = 0; i < n; ++i) {
    const FrostWipeStamp& stamp = frostWipes_[i];
    uniforms.wipes[i] = {stamp.x, stamp.y, stamp.radius, stamp.wipeStrength()};
  }
  return uniforms;
}

RenderUniforms SnowSimulation::renderUniforms() const {
  // Time is wrapped to keep its precision as a float, so shader motion must repeat over this
  // period or it jumps at the wrap.
  return RenderUniforms(
      {static_cast<float>(screenSize_.width), static_cast<float>(screenSize_.height)},
      clock_.wrapped(SceneClock::kShaderPeriod));
}

}  // namespace mistvale
