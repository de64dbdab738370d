// The particle spawners and overlay shapes of the timed effects that the frame step keeps
// running: fireworks, heart rain, the festive burst, snowball impacts, the aurora ribbon and
// the freeze glow. Every particle draws its random numbers in a fixed order from the scene's
// generator, which is shared by the whole scene: the fields of a braced initializer are
// evaluated in the order written, which is the order of the draws.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/scene/snow_simulation.h"

namespace mistvale {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;

struct FireworkRing {
  int count;
  float lowSpeed;
  float highSpeed;
  Float4 color;
  float kind;
  float radiusBase;
  float radiusRange;
};

constexpr FireworkRing kFireworkRings[] = {
    {28, 175, 310, {1.0f, 0.85f, 0.38f, 0.98f}, particle_kind::kSparkle, 5.5f, 5},
    {20, 95, 195, {1.0f, 0.96f, 0.84f, 0.96f}, particle_kind::kSparkle, 5.5f, 5},
    {16, 130, 260, {0.98f, 0.46f, 0.54f, 0.94f}, particle_kind::kConfetti, 4, 3},
};

constexpr Float4 kHeartPink{1.0f, 0.72f, 0.78f, 0.94f};
constexpr Float4 kHeartGold{1.0f, 0.85f, 0.44f, 0.96f};
constexpr Float4 kPetalPink{1.0f, 0.74f, 0.84f, 0.95f};
constexpr Float4 kGoldSparkle{1.0f, 0.85f, 0.38f, 0.98f};

}  // namespace

void SnowSimulation::spawnFirework(float x, float y) {
  for (const FireworkRing& ring : kFireworkRings) {
    for (int j = 0; j < ring.count; ++j) {
      const float theta =
          kTwoPi * static_cast<float>(j) / static_cast<float>(ring.count) + 0.2f * draw() - 0.1f;
      const float v = ring.lowSpeed + (ring.highSpeed - ring.lowSpeed) * draw();
      spawnBurstParticle({.x = x - 5 + 10 * draw(),
                          .y = y - 5 + 10 * draw(),
                          .vx = v * std::cos(theta),
                          .vy = v * std::sin(theta) - 65,
                          .radius = ring.radiusBase + ring.radiusRange * draw(),
                          .lifetime = 1.15f + draw(),
                          .phase = 6.28f * draw(),
                          .spin = -5 + 10 * draw(),
                          .kind = ring.kind,
                          .color = ring.color,
                          .alive = true});
    }
  }
}

void SnowSimulation::spawnHeartRain(int count) {
  const auto w = static_cast<float>(screenSize_.width);
  const auto h = static_cast<float>(screenSize_.height);
  for (int i = 0; i < count; ++i) {
    spawnBurstParticle({.x = 28 + (std::max(w - 28, 30.0f) - 28) * draw(),
                        .y = -16 + (0.3f * h + 16) * draw(),
                        .vx = -48 + 96 * draw(),
                        .vy = 18 + 74 * draw(),
                        .radius = 7 + 5.5f * draw(),
                        .lifetime = 2.1f + 1.5f * draw(),
                        .phase = -0.35f + 0.7f * draw(),
                        .spin = -1.4f + 2.8f * draw(),
                        .kind = particle_kind::kHeart,
                        .color = i % 2 == 0 ? kHeartPink : kHeartGold,
                        .alive = true});
  }
}

void SnowSimulation::spawnImpactBurst(int count, float x, float y) {
  if (count <= 0) return;
  const ThemePalette colors = palette(settings_.theme);
  for (int i = 0; i < count; ++i) {
    const bool sparkle = i % 5 == 0;
    // Mostly upwards: from straight left over the top to a little below straight right.
    const float theta = -kPi + (kPi + 0.15f) * draw();
    const float v = 65 + 225 * draw();
    spawnBurstParticle({.x = x - 6 + 12 * draw(),
                        .y = y - 4 + 6 * draw(),
                        .vx = v * std::cos(theta),
                        .vy = v * std::sin(theta) - 35,
                        .radius = sparkle ? 5 + 4 * draw() : 2.4f + 2.8f * draw(),
                        .lifetime = 0.65f + 0.85f * draw(),
                        .phase = 6.28f * draw(),
                        .spin = -4 + 8 * draw(),
                        .kind = sparkle ? particle_kind::kSparkle : particle_kind::kFlake,
                        .color = sparkle ? colors.accentFlake : colors.primaryFlake,
                        .alive = true});
  }
}

void SnowSimulation::spawnEasterEggBurst(int count) {
  const auto w = static_cast<float>(screenSize_.width);
  const auto h = static_cast<float>(screenSize_.height);
  const bool onlyPetals = settings_.theme == SnowTheme::sakuraFrost;
  for (int i = 0; i < count; ++i) {
    // Under the petal theme the choice needs no draw.
    const bool petal = onlyPetals || draw() < 0.38f;
    spawnBurstParticle({.x = 20 + (std::max(w - 20, 21.0f) - 20) * draw(),
                        .y = -10 + (0.35f * h + 10) * draw(),
                        .vx = -80 + 160 * draw(),
                        .vy = -30 + 115 * draw(),
                        .radius = petal ? 5.5f + 5 * draw() : 6.5f + 6.5f * draw(),
                        .lifetime = 1.8f + 1.4f * draw(),
                        .phase = 6.28f * draw(),
                        .spin = -3.2f + 6.4f * draw(),
                        .kind = petal ? particle_kind::kPetal : particle_kind::kSparkle,
                        .color = petal ? kPetalPink : kGoldSparkle,
                        .alive = true});
  }
}

void SnowSimulation::appendAuroraRibbon(OverlayVertexWriter& writer) const {
  const float r = auroraRibbonRemaining_;
  // Fades in over the first 0.55 s and out over the last 1.1 s of its 5.6 s.
  const float level = std::min({1.0f, r / 1.1f, (5.6f - r) / 0.55f});
  const float alpha = 0.72f * level;
  if (alpha <= 0.01f) return;
  const auto w = static_cast<float>(screenSize_.width);
  const auto h = static_cast<float>(screenSize_.height);
  const float top = 42;
  const float bottom = std::min(0.46f * h, 360.0f);
  const Float4 color{0.24f, 0.96f, 0.76f, alpha};
  // The shader only needs the phase; wrapping it into the common period of its waves keeps it
  // exact however long the scene has run.
  const Float4 params{8, alpha, clock_.wrapped(SceneClock::kAuroraPeriod), 0};
  writer.appendCornerQuad(
      OverlayCorner{{0, top}, {0, 0}, color}, OverlayCorner{{w, top}, {1, 0}, color},
      OverlayCorner{{0, bottom}, {0, 1}, color}, OverlayCorner{{w, bottom}, {1, 1}, color}, params);
}

void SnowSimulation::appendFreezeOverlay(OverlayVertexWriter& writer) const {
  const float c = freezeCharge_;
  const float cx = 0.5f * static_cast<float>(screenSize_.width);
  const float cy = 0.44f * static_cast<float>(screenSize_.height);
  const float pulse = (38 + 62 * c) * (0.9f + 0.1f * clock_.sine(11));
  writer.appendQuad(cx, cy, pulse, pulse, {0.68f, 0.9f, 1.0f, 0.24f + 0.34f * c}, {1, 2.2f, 0, 0});
  writer.appendQuad(cx, cy, 0.48f * pulse, 0.48f * pulse, {1.0f, 0.92f, 0.66f, 0.3f + 0.48f * c},
                    {1, 2.0f, 0, 0});
  const float core = 9 + 10 * c;
  writer.appendQuad(cx, cy, core, core, {0.95f, 0.99f, 1.0f, 0.85f}, {4, 0, 0.7f, 0.08f});
}

}  // namespace mistvale
