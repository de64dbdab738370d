// The animation and drawing half of StringLightsSystem: bulb colours and intensities under
// the four light effects, and the wire and bulb shapes of the four bulb styles. Everything
// here reads the caches that the layout half builds and allocates nothing per frame.

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "core/scene/string_lights_system.h"

namespace mistvale {

namespace {

// Bulb i takes entry i modulo the palette's length, so the order of entries is the order of
// colours along the string.
constexpr std::array<Float3, 4> kWarmFilamentPalette{{
    {1.0f, 0.722f, 0.302f},
    {0.988f, 0.788f, 0.424f},
    {1.0f, 0.855f, 0.569f},
    {0.965f, 0.741f, 0.353f},
}};
constexpr std::array<Float3, 4> kHearthVintagePalette{{
    {0.784f, 0.243f, 0.231f},
    {0.91f, 0.659f, 0.298f},
    {0.184f, 0.49f, 0.357f},
    {1.0f, 0.957f, 0.863f},
}};
constexpr std::array<Float3, 3> kMicroFairyPalette{{
    {1.0f, 0.945f, 0.835f},
    {1.0f, 0.898f, 0.718f},
    {0.992f, 0.957f, 0.878f},
}};
constexpr std::array<Float3, 3> kNordicFrostPalette{{
    {0.935f, 0.968f, 1.0f},
    {0.835f, 0.915f, 0.988f},
    {0.765f, 0.875f, 0.975f},
}};

// The span points at constants with static storage, so it stays valid after the call. A value
// outside the four named styles gets the warm filament colours.
std::span<const Float3> palette(LightBulbStyle style) {
  switch (style) {
    case LightBulbStyle::warmFilament: return kWarmFilamentPalette;
    case LightBulbStyle::hearthVintage: return kHearthVintagePalette;
    case LightBulbStyle::microFairy: return kMicroFairyPalette;
    case LightBulbStyle::nordicFrost: return kNordicFrostPalette;
  }
  return kWarmFilamentPalette;
}

// The width is counted from the wire's centre line, so 1.25 gives a wire 2.5 points thick.
struct WireLook {
  Float4 color;
  float halfWidth;
};

WireLook wireLook(LightBulbStyle style) {
  switch (style) {
    case LightBulbStyle::warmFilament:
    case LightBulbStyle::hearthVintage: return {{0.10f, 0.09f, 0.08f, 0.84f}, 1.25f};
    case LightBulbStyle::microFairy: return {{0.24f, 0.20f, 0.16f, 0.62f}, 0.65f};
    case LightBulbStyle::nordicFrost: return {{0.46f, 0.56f, 0.66f, 0.54f}, 0.85f};
  }
  return {{0.10f, 0.09f, 0.08f, 0.84f}, 1.25f};
}

constexpr float kWireSoftness = 0.35f;
constexpr Float4 kBrass{0.64f, 0.50f, 0.26f, 0.96f};

// The warm wave pulls every colour towards warm white, or towards icy white for frost bulbs.
constexpr Float3 kWarmWaveTarget{1.0f, 0.945f, 0.815f};
constexpr Float3 kFrostWaveTarget{0.98f, 0.99f, 1.0f};

// Distance of bulb i from a chase head around a string of n bulbs.
float chaseGlow(float i, float head, float n) {
  float d = fabsf(i - head);
  // Takes the shorter way round the string. With n = 20, a head at 18 and bulb 1, d falls from 17
  // to 3 and the glow is exp(-1.44), about 0.24.
  d = std::min(n - d, d);
  return expf(-0.16f * d * d);
}

}  // namespace

// The result depends on the arguments alone, so bulbs() and appendGeometry() agree whenever they
// pass the same ones. The count must cover the whole string, because the chase effect wraps around
// it.
StringLightBulbColor StringLightsSystem::bulbColor(int index, int count, LightBulbStyle style,
                                                   LightEffectMode effect, float brightness,
                                                   float time) {
  const float n = static_cast<float>(std::max(count, 1));
  const float b = clampTo(brightness, 0.2f, 1);
  const float i = static_cast<float>(index);
  const float t = time;
  const std::span<const Float3> colors = palette(style);
  const auto size = static_cast<int>(colors.size());
  // The second modulo keeps a negative index in range: with four colours, -1 leaves the remainder
  // -1, which becomes 3.
  Float3 rgb = colors[static_cast<std::size_t>(((index % size) + size) % size)];

  float level = 1;
  switch (effect) {
    case LightEffectMode::breathe:
      // Swings between 0.64 and 1; the index shifts the phase a little, so the breath drifts along
      // the string.
      level = 0.64f + 0.36f * (0.5f + 0.5f * sinf(0.16f * i + 1.45f * t));
      break;
    case LightEffectMode::twinkle: {
      // The two amplitudes add up to 0.5, so v stays within 0 and 1 apart from rounding, and the
      // level within 0.42 and 1.
      const float v =
          0.5f + 0.32f * sinf(2.39996f * i + 3.1f * t) + 0.18f * sinf(4.71239f * i + 5.3f * t);
      level = 0.42f + 0.58f * clamp01(v);
      break;
    }
    case LightEffectMode::chase: {
      // Two bright heads run along the string half a string apart.
      const float period = std::max(4.0f, n);
      // A head moves 6.5 bulbs per second, so a string of 20 is circled in about 3.1 seconds. The
      // period is at least 4, which slows the cycle on very short strings.
      const float head1 = fmodf(6.5f * t, period);
      // With 20 bulbs and the first head at 15, the sum of 25 wraps to 5.
      const float head2 = fmodf(0.5f * n + head1, period);
      level = 0.36f + 0.64f * std::max(chaseGlow(i, head1, n), chaseGlow(i, head2, n));
      break;
    }
    case LightEffectMode::warmWave: {
      // The opposite signs of t make the two waves run in opposite directions along the string.
      // Their weights below add up to 1, so v stays within 0 and 1.
      const float a = 0.5f + 0.5f * sinf(-2.2f * t + 0.38f * i);
      const float w = 0.5f + 0.5f * sinf(3.4f * t + 0.92f * i);
      const float v = 0.72f * a + 0.28f * w;
      const Float3 target =
          style == LightBulbStyle::nordicFrost ? kFrostWaveTarget : kWarmWaveTarget;
      // Even at the crest a colour moves only 42% of the way to the target, so the palette's
      // colours remain distinguishable.
      rgb = rgb + (target - rgb) * (0.42f * v);
      level = 0.55f + 0.45f * v;
      break;
    }
  }
  // The floor keeps dim bulbs visible: brightness 0.2 at the chase's lowest level of 0.36 gives
  // 0.072, which is raised to 0.12. Alpha stays 1 because the strength travels separately as the
  // intensity.
  return {withAlpha(rgb, 1), std::min(1.0f, std::max(0.12f, b * level))};
}

// Works in two passes, since the number of bulbs that bulbColor() needs is known only once every
// bulb has been placed. Earlier contents of the list are dropped.
void StringLightsSystem::bulbs(LightBulbStyle style, LightEffectMode effect, float brightness,
                               float time, std::vector<StringLightBulb>& out) const {
  out.clear();
  forEachBulb(bulbSpacing(style),
              [&](int index, int spanIndex, const StringLightSpan& span, float x) {
                out.push_back({index, spanIndex, {x, span.wireY(x)}, span.tilt(x), {}, 0});
              });
  const int total = static_cast<int>(out.size());
  for (StringLightBulb& bulb : out) {
    const StringLightBulbColor look = bulbColor(bulb.index, total, style, effect, brightness, time);
    bulb.color = look.color;
    bulb.intensity = look.intensity;
  }
}

namespace {

// Compares squares to avoid a root. Circles that meet at exactly one point do not count as
// overlapping.
bool overlap(Float2 centreA, float radiusA, Float2 centreB, float radiusB) {
  const Float2 d = centreA - centreB;
  const float reach = radiusA + radiusB;
  return d.x * d.x + d.y * d.y < reach * reach;
}

}  // namespace

// Bounds each shape that appendBulbLayer() draws with a circle. The offsets and sizes repeat the
// ones used there, so a change to either must be made in both, or appendGeometry() could batch
// bulbs whose shapes overlap.
StringLightsSystem::BulbReach StringLightsSystem::BulbReach::of(const CachedBulbAnchor& anchor,
                                                                LightBulbStyle style,
                                                                float intensity) {
  // Unit vector pointing away from the wire; with no tilt it is (0, 1), straight down the screen.
  const Float2 down{-anchor.sinTilt, anchor.cosTilt};
  const Float2 bulb = anchor.bulbPos;
  // Half the diagonal, so the circle holds the quad at any rotation: half sizes 5.4 and 7.6 give
  // about 9.3.
  const auto box = [](float halfAlong, float halfDown) {
    return std::sqrt(halfAlong * halfAlong + halfDown * halfDown);
  };
  BulbReach reach;
  switch (style) {
    case LightBulbStyle::warmFilament:
      // The wider of the two glows is enough, as the inner one shares its centre and has the
      // smaller radius.
      reach.glow = {bulb, 26 + 10 * intensity};
      reach.body = {{{anchor.wirePos + 1.4f * down, box(2.3f, 1.5f)},
                     {anchor.wirePos + 3.8f * down, box(2.7f, 2.2f)},
                     {bulb, box(5.4f, 7.6f)}}};
      reach.bodyCount = 3;
      break;
    case LightBulbStyle::hearthVintage:
      reach.glow = {bulb, 23 + 8 * intensity};
      reach.body = {{{anchor.socketPos, box(2.6f, 2.2f)}, {bulb, box(5.2f, 7.4f)}, {}}};
      reach.bodyCount = 2;
      break;
    case LightBulbStyle::microFairy:
      reach.glow = {bulb, 12.5f + 5 * intensity};
      reach.body = {{{bulb, box(2.1f, 2.3f)}, {}, {}}};
      reach.bodyCount = 1;
      break;
    case LightBulbStyle::nordicFrost: {
      // The stem is bounded by a circle about its midpoint. The glass sways with time, but its
      // circle covers every angle, so no time is needed here.
      const Float2 stem = bulb - anchor.wirePos;
      const float halfStem = 0.5f * std::sqrt(stem.x * stem.x + stem.y * stem.y);
      reach.glow = {bulb, 20 + 6.5f * intensity};
      reach.body = {
          {{anchor.wirePos + 0.5f * stem, box(halfStem, 0.55f)}, {bulb, box(7.5f, 7.5f)}, {}}};
      reach.bodyCount = 2;
      break;
    }
  }
  // A shape covers only pixel centres inside it, and the glow discards every fragment
  // outside its radius; the margin is for float rounding.
  constexpr float kMargin = 0.05f;
  reach.glow.radius += kMargin;
  // The horizontal extent takes in the glow and all body circles, which lets touches() dismiss
  // distant bulbs with two comparisons.
  reach.left = reach.glow.centre.x - reach.glow.radius;
  reach.right = reach.glow.centre.x + reach.glow.radius;
  for (int i = 0; i < reach.bodyCount; ++i) {
    ShapeBounds& shape = reach.body[static_cast<std::size_t>(i)];
    shape.radius += kMargin;
    reach.left = std::min(reach.left, shape.centre.x - shape.radius);
    reach.right = std::max(reach.right, shape.centre.x + shape.radius);
  }
  return reach;
}

// Not symmetric: call it on the earlier bulb. Batching moves a later bulb's glow beneath this
// one's body and may move its socket beneath this one's glass, so those overlaps matter. This
// bulb's own glow is left out, because it is drawn before the later bulb's shapes either way.
bool StringLightsSystem::BulbReach::touches(const BulbReach& later) const {
  if (later.left >= right || later.right <= left) return false;
  for (int i = 0; i < bodyCount; ++i) {
    const ShapeBounds& mine = body[static_cast<std::size_t>(i)];
    if (overlap(mine.centre, mine.radius, later.glow.centre, later.glow.radius)) return true;
    for (int j = 0; j < later.bodyCount; ++j) {
      const ShapeBounds& theirs = later.body[static_cast<std::size_t>(j)];
      if (overlap(mine.centre, mine.radius, theirs.centre, theirs.radius)) return true;
    }
  }
  return false;
}

void StringLightsSystem::appendGeometry(OverlayVertexWriter& writer, bool enabled,
                                        LightBulbStyle style, LightEffectMode effect,
                                        float brightness, float time) {
  if (!enabled) return;
  // Must come before the caches are read, since both the wire segments and the anchors below
  // depend on it.
  ensureBulbAnchors(style);

  const WireLook wire = wireLook(style);
  // The wire goes first, so that every bulb is painted over it.
  for (const CachedWireSegment& segment : cachedWireSegments_) {
    writer.appendLine(segment.a.x, segment.a.y, segment.b.x, segment.b.y, wire.halfWidth,
                      wire.color, kWireSoftness);
  }

  const int count = static_cast<int>(cachedAnchors_.size());
  // Sized with the anchors, so a steady frame allocates nothing.
  if (frameBulbs_.size() != cachedAnchors_.size()) frameBulbs_.resize(cachedAnchors_.size());
  // Looks and reaches are worked out for all bulbs up front, because forming a batch looks ahead
  // at bulbs not yet drawn.
  for (int i = 0; i < count; ++i) {
    const CachedBulbAnchor& anchor = cachedAnchors_[static_cast<std::size_t>(i)];
    FrameBulb& bulb = frameBulbs_[static_cast<std::size_t>(i)];
    bulb.look = bulbColor(anchor.index, count, style, effect, brightness, time);
    bulb.reach = BulbReach::of(anchor, style, bulb.look.intensity);
  }

  // A bulb is a glow, a crisp socket or stem over it and its glass over that. Each batch of
  // bulbs draws all its glows, then all its sockets, then all its glass, so that each layer
  // is one run of one style: the picture is the one drawn bulb after bulb as long as no
  // bulb's glow or body touches the body of an earlier bulb of its batch, and a bulb that
  // would starts the next batch.
  int first = 0;
  // Each batch covers the bulbs from first up to, but not including, end. It holds at least one
  // bulb, so the loop always advances. Without grouping it holds exactly one, which gives plain
  // bulb after bulb order.
  while (first < count) {
    int end = first + 1;
    if (groupShapesByStyle_) {
      while (end < count) {
        const BulbReach& next = frameBulbs_[static_cast<std::size_t>(end)].reach;
        bool touches = false;
        // The candidate is tested against the whole batch, not just its neighbour. If bulb 2
        // touches bulb 0 but not bulb 1, the batch ends after bulb 1 and bulb 2 opens the next.
        for (int i = first; i < end && !touches; ++i) {
          touches = frameBulbs_[static_cast<std::size_t>(i)].reach.touches(next);
        }
        if (touches) break;
        ++end;
      }
    }
    for (int layer = 0; layer < 3; ++layer) {
      for (int i = first; i < end; ++i) {
        appendBulbLayer(writer, style, layer, cachedAnchors_[static_cast<std::size_t>(i)],
                        frameBulbs_[static_cast<std::size_t>(i)].look, time);
      }
    }
    first = end;
  }
}

// Draws one layer of one bulb: 0 is the glow, 1 the socket or stem, 2 the glass. Shapes added or
// resized here must also be reflected in BulbReach::of().
void StringLightsSystem::appendBulbLayer(OverlayVertexWriter& writer, LightBulbStyle style,
                                         int layer, const CachedBulbAnchor& anchor,
                                         const StringLightBulbColor& look, float time) {
  const auto [color, intensity] = look;
  const Float3 c = color.rgb();
  const Float2 down{-anchor.sinTilt, anchor.cosTilt};
  const Float2 bulb = anchor.bulbPos;
  // Sockets and glass are laid along the wire (first half size) and down from it (second),
  // so the side of a bulb towards the wire has uv y = −1.
  const auto oriented = [&](Float2 centre, float halfAlong, float halfDown, Float4 shapeColor,
                            Float4 params) {
    writer.appendOrientedQuad(centre.x, centre.y, halfAlong, halfDown, anchor.cosTilt,
                              anchor.sinTilt, shapeColor, params);
  };

  switch (style) {
    case LightBulbStyle::warmFilament:
      if (layer == 0) {
        writer.appendGlow(bulb.x, bulb.y, 26 + 10 * intensity,
                          {1.0f, 0.72f, 0.30f, 0.16f + 0.18f * intensity}, 2.6f);
        // A smaller, stronger glow over the wide one brightens the centre: at full intensity the
        // radii are 36 and 17.5 and the alphas 0.34 and 0.5.
        writer.appendGlow(bulb.x, bulb.y, 13 + 4.5f * intensity,
                          {1.0f, 0.92f, 0.74f, 0.24f + 0.26f * intensity}, 2.4f);
      } else if (layer == 1) {
        oriented(anchor.wirePos + 1.4f * down, 2.3f, 1.5f, {0.18f, 0.14f, 0.10f, 0.95f},
                 overlayParams(OverlayStyle::crisp, 0, 0, 0.18f));
        oriented(anchor.wirePos + 3.8f * down, 2.7f, 2.2f, kBrass,
                 overlayParams(OverlayStyle::crisp, 0, 0, 0.14f));
      } else {
        oriented(bulb, 5.4f, 7.6f, withAlpha(c, 0.96f),
                 overlayParams(OverlayStyle::filamentBulb, intensity, 1.0f));
      }
      break;
    case LightBulbStyle::hearthVintage:
      if (layer == 0) {
        writer.appendGlow(bulb.x, bulb.y, 23 + 8 * intensity,
                          withAlpha(c, 0.16f + 0.18f * intensity), 2.6f);
        // Lifts the bulb's own colour towards a warm pale tone: the palette's red (0.784, 0.243,
        // 0.231) becomes about (0.827, 0.374, 0.305).
        const Float4 inner{std::min(0.8f * c.x + 0.2f, 1.0f), std::min(0.8f * c.y + 0.18f, 1.0f),
                           std::min(0.8f * c.z + 0.12f, 1.0f), 0.22f + 0.22f * intensity};
        writer.appendGlow(bulb.x, bulb.y, 11.5f + 4 * intensity, inner, 2.4f);
      } else if (layer == 1) {
        oriented(anchor.socketPos, 2.6f, 2.2f, kBrass,
                 overlayParams(OverlayStyle::crisp, 0, 0, 0.16f));
      } else {
        oriented(bulb, 5.2f, 7.4f, withAlpha(c, 0.95f),
                 overlayParams(OverlayStyle::filamentBulb, intensity, 0.65f));
      }
      break;
    case LightBulbStyle::microFairy:
      if (layer == 0) {
        // This style has no socket, so layer 1 draws nothing.
        writer.appendGlow(bulb.x, bulb.y, 12.5f + 5 * intensity,
                          {1.0f, 0.86f, 0.56f, 0.18f + 0.22f * intensity}, 2.7f);
      } else if (layer == 2) {
        // Intensities from 0.12 to 1 scale the colour by about 0.92 to 1.05, so a bright seed can
        // pass 1 and each channel is capped.
        const float k = 0.9f + 0.15f * intensity;
        const Float4 seed{std::min(k * c.x, 1.0f), std::min(k * c.y, 1.0f), std::min(k * c.z, 1.0f),
                          0.96f};
        writer.appendEllipse(bulb.x, bulb.y, 2.1f, 2.3f, seed, anchor.tilt, 0.1f, 0);
      }
      break;
    case LightBulbStyle::nordicFrost:
      if (layer == 0) {
        writer.appendGlow(bulb.x, bulb.y, 20 + 6.5f * intensity,
                          withAlpha(c, 0.16f + 0.20f * intensity), 2.7f);
      } else if (layer == 1) {
        writer.appendLine(anchor.wirePos.x, anchor.wirePos.y, bulb.x, bulb.y, 0.55f,
                          {0.80f, 0.89f, 0.98f, 0.48f}, 0.25f);
      } else {
        // Sways by up to 0.08 radians, about 4.6 degrees, either side of the tilt, with a cycle of
        // roughly 8.4 seconds. The index sets the phase, so neighbours do not swing in step.
        const float angle =
            anchor.tilt + 0.08f * sinf(static_cast<float>(anchor.index) + 0.75f * time);
        writer.appendRotatedQuad(bulb.x, bulb.y, 7.5f, 7.5f, angle, withAlpha(c, 0.92f),
                                 overlayParams(OverlayStyle::ornamentGlint, intensity, time));
      }
      break;
  }
}

}  // namespace mistvale
