#include "core/scene/christmas_tree_system.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "core/base/vector_types.h"

namespace mistvale {

namespace {

// How the tree sways: a damped spring (stiffness 74, damping 6.2 per second) around a rest
// angle that the wind leans by 0.00018 radians per point per second, at most 0.08; the sway
// itself never exceeds 0.24 radians.
constexpr float kSwayStiffness = 74;
constexpr float kSwayDamping = 6.2f;
constexpr float kWindLean = 0.00018f;
constexpr float kMaxRestAngle = 0.08f;
constexpr float kMaxSway = 0.24f;
// The star's flare after a shake fades by this much per second.
constexpr float kFlareDecay = 1.25f;
// A pointer brushing across the tree shakes it when at least this fast (points per second),
// at most once per kBrushInterval seconds.
constexpr float kBrushSpeed = 115;
constexpr float kBrushInterval = 0.48f;

constexpr Float4 kGoldenSnowColor{1, 0.88f, 0.44f, 0.92f};
constexpr Float4 kSnowColor{0.95f, 0.98f, 1, 0.9f};
constexpr float kSparkleKind = 1;
constexpr float kFlakeKind = 0;

// One tier of branches: base and apex as fractions of the height above the ground line, half
// width as a fraction of the tree's, and the number of teeth along its lower edge.
struct Tier {
  float base;
  float apex;
  float halfWidth;
  int teeth;
};
constexpr std::array<Tier, 5> kTiers{{
    {0.11f, 0.41f, 1.0f, 5},
    {0.28f, 0.57f, 0.84f, 5},
    {0.46f, 0.72f, 0.67f, 4},
    {0.63f, 0.86f, 0.49f, 3},
    {0.78f, 0.99f, 0.30f, 3},
}};
constexpr Float4 kNeedlesLit{0.135f, 0.335f, 0.23f, 0.98f};
constexpr Float4 kNeedles{0.09f, 0.245f, 0.175f, 0.99f};
constexpr Float4 kNeedlesShade{0.055f, 0.155f, 0.115f, 0.99f};
constexpr Float4 kSnowLit{0.93f, 0.96f, 1, 1};
constexpr Float4 kSnowShade{0.78f, 0.87f, 0.97f, 1};

constexpr std::array<float, 4> kGarlandLevels{0.24f, 0.42f, 0.59f, 0.74f};
constexpr Float4 kGarlandColor{0.96f, 0.8f, 0.42f, 0.44f};

constexpr Float4 kRed{0.82f, 0.18f, 0.22f, 0.98f};
constexpr Float4 kDeepRed{0.84f, 0.20f, 0.24f, 0.98f};
constexpr Float4 kGold{0.98f, 0.82f, 0.38f, 0.98f};
constexpr Float4 kPearl{0.98f, 0.92f, 0.76f, 0.98f};
constexpr Float4 kTopGold{0.98f, 0.84f, 0.42f, 0.98f};

// A decoration on the branches: height fraction v, sideways position u as a fraction of the
// half width at that height.
struct Ornament {
  float v;
  float u;
  float radius;
  Float4 color;
};
constexpr std::array<Ornament, 12> kOrnaments{{
    {0.20f, -0.58f, 4.4f, kRed},
    {0.22f, -0.14f, 4.2f, kGold},
    {0.19f, 0.34f, 4.5f, kDeepRed},
    {0.25f, 0.64f, 3.8f, kPearl},
    {0.36f, -0.46f, 4.1f, kGold},
    {0.39f, 0.04f, 4.3f, kRed},
    {0.35f, 0.48f, 4.0f, kGold},
    {0.53f, -0.34f, 3.8f, kPearl},
    {0.55f, 0.18f, 4.0f, kDeepRed},
    {0.68f, -0.22f, 3.6f, kGold},
    {0.70f, 0.22f, 3.5f, kRed},
    {0.82f, -0.05f, 3.3f, kTopGold},
}};

struct TreeLight {
  float v;
  float u;
  float phase;
  bool golden;
};
constexpr std::array<TreeLight, 17> kTreeLights{{
    {0.17f, -0.74f, 0.4f, true},
    {0.24f, -0.36f, 1.8f, false},
    {0.27f, 0.10f, 3.1f, true},
    {0.22f, 0.52f, 4.5f, false},
    {0.33f, -0.62f, 2.2f, true},
    {0.41f, -0.22f, 5.0f, false},
    {0.38f, 0.26f, 0.9f, true},
    {0.44f, 0.54f, 3.8f, true},
    {0.50f, -0.48f, 1.3f, false},
    {0.57f, -0.08f, 4.1f, true},
    {0.52f, 0.38f, 2.6f, false},
    {0.64f, -0.32f, 5.5f, true},
    {0.66f, 0.08f, 1.0f, false},
    {0.73f, -0.18f, 3.3f, true},
    {0.75f, 0.24f, 0.2f, false},
    {0.84f, 0.10f, 2.8f, true},
    {0.88f, -0.08f, 4.9f, false},
}};

// The half width of the tree's outline at height fraction v, never below `floor` of the full
// half width: the tree narrows by 0.96 of its half width per unit of height from 0.1 up.
float outlineScale(float v, float floor) {
  return std::max(floor, 1 - 0.96f * (v - 0.1f));
}

OverlayVertex flatVertex(float x, float y, Float4 color, Float4 params) {
  return {{x, y}, {0, 0}, color, params};
}

}  // namespace

ChristmasTreeSystem::ChristmasTreeSystem(std::uint64_t seed, double screenWidth,
                                         double screenHeight)
    : currentPlacement_(placement(screenWidth, screenHeight, std::nullopt)),
      rng_(seed, scene_seeds::kChristmasTree) {}

ChristmasTreeSystem::Placement ChristmasTreeSystem::placement(
    double screenWidth, double screenHeight, const std::optional<DockLedge>& dock) {
  // Screens smaller than 320 points are treated as 320 so that the tree keeps a sane size.
  const float width = static_cast<float>(std::max(320.0, screenWidth));
  const float height = static_cast<float>(std::max(320.0, screenHeight));
  const float d = std::min(std::max(0.205f * height, 148.0f), 192.0f);
  const float m = 0.36f * d;

  if (!dock) return {width - m - 26, height - 8, d, m};
  switch (dock->placement) {
    case DockPlacement::left: return {width - m - 24, height - 8, d, m};
    case DockPlacement::right:
      return {std::max(m + 24, static_cast<float>(dock->minX) - m - 18), height - 8, d, m};
    case DockPlacement::bottom: break;
  }

  const float dockMinX = static_cast<float>(dock->minX);
  const float dockMaxX = static_cast<float>(dock->maxX);
  const float space = width - dockMaxX;
  if (space >= 2 * m + 18) {
    return {std::min(dockMaxX + m + 16, width - m - 18), height - 6, d, m};
  }
  if (space >= 76) {
    // Squeezed beside the Dock: the tree shrinks to the room there, down to 58 %, and its
    // half width never exceeds the room.
    const float room = std::max((space - 10) / 2, 24.0f);
    const float k = room >= m ? 1.0f : std::max(room / m, 0.58f);
    return {dockMaxX + space / 2, height - 6, d * k, std::min(m * k, room)};
  }
  // No room beside the Dock: the tree stands on it, shrunk to 82 %, 8 points in from its
  // right end, and never reaches higher than 48 points from the top of the screen.
  return {std::max(dockMinX + 0.82f * m + 8, dockMaxX - 0.82f * m - 8),
          std::max(0.82f * d + 48, static_cast<float>(dock->topY) - 1), 0.82f * d, 0.82f * m, true};
}

void ChristmasTreeSystem::updatePlacement(double screenWidth, double screenHeight,
                                          const std::optional<DockLedge>& dock) {
  currentPlacement_ = placement(screenWidth, screenHeight, dock);
}

bool ChristmasTreeSystem::contains(double x, double y) const {
  const Placement& p = currentPlacement_;
  const double top = static_cast<double>(p.baseY) - p.height - 14;
  if (!(top <= y && y <= static_cast<double>(p.baseY) + 4)) return false;
  const double t = p.height < 1 ? y - top : (y - top) / p.height;
  const double f = t < 1 ? 0.24 + 0.84 * std::max(t, 0.0) : 1.08;
  return std::fabs(x - static_cast<double>(p.baseX)) <= p.maxHalfWidth * f + 10;
}

void ChristmasTreeSystem::setBranchSnowDepth(float depth) {
  branchSnowDepth_ = clamp01(depth);
}

void ChristmasTreeSystem::update(const FrameInputs& in, std::vector<BurstEmitSpec>& bursts) {
  if (!in.enabled) return;
  const float dt = in.dt;
  const float density = in.density;

  // Snow gathers faster in denser snowfall: bare to full in 26 to 63 seconds.
  const float rate = density < 1 ? 0.016f + 0.022f * std::max(density, 0.0f) : 0.038f;
  branchSnowDepth_ = std::min(1.0f, branchSnowDepth_ + dt * rate);

  const float target = clampTo(in.wind * kWindLean, -kMaxRestAngle, kMaxRestAngle);
  rustleVelocity_ +=
      (-kSwayDamping * rustleVelocity_ - kSwayStiffness * (rustleAngle_ - target)) * dt;
  rustleAngle_ = clampTo(rustleAngle_ + rustleVelocity_ * dt, -kMaxSway, kMaxSway);

  if (starFlare_ > 0) starFlare_ = std::max(starFlare_ - kFlareDecay * dt, 0.0f);

  if (in.pointerAbsent) return;
  const double speed = std::hypot(in.pointerVX, in.pointerVY);
  if (!(speed >= kBrushSpeed) || !contains(in.pointerX, in.pointerY)) return;
  if (!(in.time - lastBrushShakeTime_ >= kBrushInterval)) return;
  lastBrushShakeTime_ = in.time;
  const float strength = clampTo(static_cast<float>(speed / 420), 0.55f, 1.5f);
  shake(in.pointerVX >= 0 ? 1.0f : -1.0f, strength, bursts);
}

void ChristmasTreeSystem::shake(float direction, float strength,
                                std::vector<BurstEmitSpec>& bursts) {
  const float s = clampTo(strength, 0.35f, 2);
  // A shake without a clear direction (or with a NaN one) pushes to the right.
  const float dir = !(std::fabs(direction) > 0.01f) ? 1.0f : (direction > 0 ? 1.0f : -1.0f);
  rustleVelocity_ += 1.45f * dir * s;
  starFlare_ = std::min(1.5f, std::max(starFlare_, 0.85f + 0.45f * s));
  const float shed = std::min(0.14f * s, branchSnowDepth_);
  branchSnowDepth_ -= shed;
  // Even a bare tree throws off a few flakes, so a shake is always visible.
  const int count = std::max(10, static_cast<int>((90 * shed + 14) * s));
  spawnBranchSnow(count, dir, s, bursts);
}

void ChristmasTreeSystem::dropAllSnow(std::vector<BurstEmitSpec>& bursts) {
  const float depth = branchSnowDepth_;
  branchSnowDepth_ = 0;
  if (depth > 0.05f) spawnBranchSnow(static_cast<int>(std::round(26 * depth)), 0, 0.7f, bursts);
}

void ChristmasTreeSystem::spawnBranchSnow(int n, float direction, float s,
                                          std::vector<BurstEmitSpec>& bursts) {
  const Placement& p = currentPlacement_;
  for (int i = 0; i < n; ++i) {
    // Every sixth particle is a golden sparkle from the lights.
    const bool golden = i % 6 == 0;
    const float u1 = rng_.nextFloat();
    const float u2 = rng_.nextFloat();
    const float u3 = rng_.nextFloat();
    const float u4 = rng_.nextFloat();
    const float u5 = rng_.nextFloat();
    const float u6 = rng_.nextFloat();
    const float u7 = rng_.nextFloat();
    const float u8 = rng_.nextFloat();
    const float v = 0.18f + 0.74f * u1;
    const float w = p.maxHalfWidth * std::max(0.22f, 1 - 0.95f * (v - 0.1f));
    bursts.push_back({p.baseX + (2 * u2 - 1) * w, p.baseY - p.height * v,
                      (110 * u4 - 55) + direction * s * (40 + 100 * u3), -85 + 110 * u5,
                      golden ? 3.6f + 2.8f * u6 : 2.4f + 2.4f * u6, 0.7f + 0.75f * u7,
                      9 * u8 - 4.5f, golden ? kSparkleKind : kFlakeKind,
                      golden ? kGoldenSnowColor : kSnowColor});
  }
}

void ChristmasTreeSystem::appendGeometry(OverlayVertexWriter& writer, float time) const {
  const Placement& p = currentPlacement_;
  const float bx = p.baseX;
  const float by = p.baseY;
  const float h = p.height;
  const float hw = p.maxHalfWidth;
  const float sway = std::sin(rustleAngle_);

  writer.appendQuad(bx, by + 1, 0.88f * hw, 6.5f, {0.02f, 0.04f, 0.08f, 0.46f},
                    overlayParams(OverlayStyle::smoothCircle, 0, 0, 0.08f));
  writer.appendQuad(bx, by - 0.42f * h, 0.68f * h, 0.68f * h,
                    {1, 0.82f, 0.42f, 0.1f + 0.06f * starFlare_},
                    overlayParams(OverlayStyle::glow, 2.8f));
  const Float4 bark = overlayParams(OverlayStyle::crisp, 0, 0, 0.12f);
  writer.appendQuad(bx, by - 0.0696f * h, 0.135f * hw, 0.0754f * h, {0.28f, 0.16f, 0.10f, 0.98f},
                    bark);
  writer.appendQuad(bx + 0.054f * hw, by - 0.0696f * h, 0.0648f * hw, 0.0725f * h,
                    {0.17f, 0.09f, 0.06f, 0.96f}, bark);

  for (int tier = 0; tier < static_cast<int>(kTiers.size()); ++tier) {
    appendTier(writer, tier, sway);
  }
  appendGarlands(writer, sway);
  appendOrnaments(writer, sway);
  appendLights(writer, sway, time);
  appendStar(writer, sway, time);
}

void ChristmasTreeSystem::appendTier(OverlayVertexWriter& writer, int tier, float sway) const {
  const Placement& p = currentPlacement_;
  const Tier& t = kTiers[static_cast<std::size_t>(tier)];
  const float h = p.height;
  const float yb = p.baseY - t.base * h;
  const float yt = p.baseY - t.apex * h;
  const float w = t.halfWidth * p.maxHalfWidth;
  // The top of the tree sways most: a point at height fraction v moves by 0.34 v² of the sway.
  const float cb = p.baseX + 0.34f * t.base * t.base * sway * h;
  const float ca = p.baseX + 0.34f * t.apex * t.apex * sway * h;
  const Float4 params = overlayParams(OverlayStyle::crisp, 0, 0, 0.04f);

  writer.appendTriangle(flatVertex(ca, yt, kNeedlesLit, params),
                        flatVertex(cb - w, yb, kNeedles, params),
                        flatVertex(cb, yb + 4.5f, kNeedles, params));
  writer.appendTriangle(flatVertex(ca, yt, kNeedles, params),
                        flatVertex(cb, yb + 4.5f, kNeedlesShade, params),
                        flatVertex(cb + w, yb, kNeedlesShade, params));

  const float n = static_cast<float>(t.teeth);
  for (int j = 0; j < t.teeth; ++j) {
    const float t0 = -0.94f + static_cast<float>(j) * 1.88f / n;
    const float t1 = t0 + 1.88f / n;
    const float tm = (t0 + t1) / 2;
    const Float4 color = tm < 0 ? kNeedles : kNeedlesShade;
    writer.appendTriangle(flatVertex(cb + t0 * w, yb - 3, color, params),
                          flatVertex(cb + t1 * w, yb - 3, color, params),
                          flatVertex(cb + tm * w, yb + 5.5f - 2.2f * std::fabs(tm), color, params));
  }

  const float depth = branchSnowDepth_;
  if (!(depth > 0.04f)) return;
  const float alpha = std::min(0.78f, 0.2f + 0.56f * depth);
  const float thickness = 1.6f + 2.5f * depth;
  const Float4 lit = withAlpha(kSnowLit.rgb(), alpha);
  const Float4 shade = withAlpha(kSnowShade.rgb(), 0.8f * alpha);
  const Float4 puffParams = overlayParams(OverlayStyle::smoothCircle, 0, 0.38f, 0.08f);
  const int q = t.teeth + 1 >= 3 ? t.teeth : 1;
  for (int k = 0; k <= t.teeth; ++k) {
    const float along = -0.9f + 1.8f * static_cast<float>(k) / static_cast<float>(q);
    const float edge = std::fabs(along);
    writer.appendQuad(cb + along * w, yb - 0.5f - 3 * (1 - edge),
                      0.15f * w * (0.68f + 0.3f * depth) * (0.58f + 0.42f * edge),
                      thickness * (k % 2 == 0 ? 0.7f : 0.58f), along < 0.15f ? lit : shade,
                      puffParams);
  }
  if (tier == 0) return;
  const float streakY = yt + 0.52f * (yb - yt);
  const Float4 streakParams = overlayParams(OverlayStyle::smoothCircle, 0, 0.3f, 0.08f);
  writer.appendRotatedQuad(ca - 0.48f * w, streakY, 0.17f * w, 0.4f * thickness, -0.58f, lit,
                           streakParams);
  writer.appendRotatedQuad(ca + 0.48f * w, streakY, 0.15f * w, 0.36f * thickness, 0.58f, shade,
                           streakParams);
}

void ChristmasTreeSystem::appendGarlands(OverlayVertexWriter& writer, float sway) const {
  const Placement& p = currentPlacement_;
  for (std::size_t r = 0; r < kGarlandLevels.size(); ++r) {
    const float v = kGarlandLevels[r];
    const float cx = p.baseX + 0.34f * v * v * sway * p.height;
    const float cy = p.baseY - v * p.height;
    const float span = 0.78f * p.maxHalfWidth * outlineScale(v, 0.24f);
    const float sag = 7 - 0.9f * static_cast<float>(r);
    // The garland hangs as a parabola through its two ends, cut into six straight bands.
    const auto point = [&](float tau) {
      return Float2{cx + span * tau, cy + sag * (1 - tau * tau)};
    };
    Float2 previous = point(-1);
    for (int k = 1; k <= 6; ++k) {
      const Float2 next = point(-1 + static_cast<float>(k) / 3);
      writer.appendLine(previous.x, previous.y, next.x, next.y, 0.85f, kGarlandColor, 0.25f);
      previous = next;
    }
  }
}

void ChristmasTreeSystem::appendOrnaments(OverlayVertexWriter& writer, float sway) const {
  const Placement& p = currentPlacement_;
  const Float4 params = overlayParams(OverlayStyle::smoothCircle, 0, 0.85f, 0.08f);
  for (const Ornament& o : kOrnaments) {
    const float x = p.baseX + 0.34f * o.v * o.v * sway * p.height +
                    o.u * p.maxHalfWidth * outlineScale(o.v, 0.18f);
    writer.appendQuad(x, p.baseY - o.v * p.height, o.radius, o.radius, o.color, params);
  }
}

void ChristmasTreeSystem::appendLights(OverlayVertexWriter& writer, float sway, float time) const {
  const Placement& p = currentPlacement_;
  const Float4 glowParams = overlayParams(OverlayStyle::glow, 2.6f);
  const Float4 bulbParams = overlayParams(OverlayStyle::smoothCircle, 0, 0, 0.08f);
  constexpr float kBulbHalf = 1.9f;
  struct Light {
    Float2 centre;
    float glow;
    Float4 glowColor;
    Float4 bulbColor;
  };
  std::array<Light, kTreeLights.size()> lights{};
  for (std::size_t i = 0; i < kTreeLights.size(); ++i) {
    const TreeLight& light = kTreeLights[i];
    const float x = p.baseX + 0.34f * light.v * light.v * sway * p.height +
                    light.u * p.maxHalfWidth * outlineScale(light.v, 0.16f);
    const float y = p.baseY - light.v * p.height;
    const float b =
        std::min(1.0f, 0.58f + 0.42f * std::sin(light.phase + 2.8f * time) + 0.3f * starFlare_);
    lights[i] = {
        {x, y},
        8.5f + 4.5f * b,
        light.golden ? Float4{1, 0.84f, 0.46f, 0.40f * b} : Float4{1, 0.95f, 0.82f, 0.36f * b},
        light.golden ? Float4{1, 0.94f, 0.72f, 0.96f * b} : Float4{1, 0.98f, 0.90f, 0.96f * b}};
  }
  // Each light is a glow under a small bulb. A batch of lights draws its glows, then its
  // bulbs, each a single run of one style; that is the picture drawn light by light as long
  // as no light's glow (nothing beyond its radius) reaches the bulb of an earlier light of
  // its batch, and a light whose glow would starts the next batch.
  const float bulbReach = std::sqrt(2.0f) * kBulbHalf;
  const auto touches = [&](const Light& earlier, const Light& later) {
    const Float2 d = later.centre - earlier.centre;
    const float reach = later.glow + bulbReach + 0.05f;
    return d.x * d.x + d.y * d.y < reach * reach;
  };
  const std::size_t count = lights.size();
  std::size_t first = 0;
  while (first < count) {
    std::size_t end = first + 1;
    while (groupShapesByStyle_ && end < count &&
           std::none_of(lights.begin() + static_cast<std::ptrdiff_t>(first),
                        lights.begin() + static_cast<std::ptrdiff_t>(end),
                        [&](const Light& earlier) { return touches(earlier, lights[end]); })) {
      ++end;
    }
    for (std::size_t i = first; i < end; ++i) {
      const Light& light = lights[i];
      writer.appendQuad(light.centre.x, light.centre.y, light.glow, light.glow, light.glowColor,
                        glowParams);
    }
    for (std::size_t i = first; i < end; ++i) {
      const Light& light = lights[i];
      writer.appendQuad(light.centre.x, light.centre.y, kBulbHalf, kBulbHalf, light.bulbColor,
                        bulbParams);
    }
    first = end;
  }
}

void ChristmasTreeSystem::appendStar(OverlayVertexWriter& writer, float sway, float time) const {
  const Placement& p = currentPlacement_;
  // The star leans with the sway as a point at 1.02 of the height would (1.02² = 1.0404).
  const Float2 centre{p.baseX + 0.34f * 1.0404f * sway * p.height, p.baseY - p.height - 5};
  const float flare = starFlare_;
  const float pulse = 0.86f + 0.14f * std::sin(3.2f * time) + 0.55f * flare;
  writer.appendQuad(centre.x, centre.y, 30 * pulse, 30 * pulse,
                    {1, 0.86f, 0.42f, std::min(0.85f, 0.42f * pulse)},
                    overlayParams(OverlayStyle::glow, 2.3f));
  writer.appendQuad(centre.x, centre.y, 14 * pulse, 14 * pulse,
                    {1, 0.96f, 0.78f, std::min(0.95f, 0.65f * pulse)},
                    overlayParams(OverlayStyle::glow, 2.2f));

  constexpr float kPi = std::numbers::pi_v<float>;
  const float outer = 11.5f * (1 + 0.14f * flare);
  const float inner = 0.44f * outer;
  const Float4 params = overlayParams(OverlayStyle::crisp, 0, 0, 0.04f);
  const Float4 heart{1, 0.97f, 0.84f, 0.99f};
  const Float4 gold{1, 0.87f, 0.38f, 0.99f};
  const auto at = [&](float angle, float radius) {
    return flatVertex(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle),
                      gold, params);
  };
  const OverlayVertex middle = flatVertex(centre.x, centre.y, heart, params);
  // The first point stands straight up and leans with the sway.
  const float first = 0.6f * rustleAngle_ - kPi / 2;
  for (int k = 0; k < 5; ++k) {
    const float a = first + static_cast<float>(k) * 2 * kPi / 5;
    const OverlayVertex tip = at(a, outer);
    writer.appendTriangle(middle, at(a - kPi / 5, inner), tip);
    writer.appendTriangle(middle, tip, at(a + kPi / 5, inner));
  }
}

// The record forms.

FeatureFrame ChristmasTreeSystem::update(const FrameInputs& in) {
  update(in, frameBursts_.restart());
  return frameBursts_.frame();
}

FeatureFrame ChristmasTreeSystem::shake(float direction, float strength) {
  shake(direction, strength, frameBursts_.restart());
  return frameBursts_.frame();
}

FeatureFrame ChristmasTreeSystem::dropAllSnow() {
  dropAllSnow(frameBursts_.restart());
  return frameBursts_.frame();
}

}  // namespace mistvale
