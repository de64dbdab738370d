#include "core/scene/ambient_snowfall.h"

#include <algorithm>
#include <cmath>

#include "core/scene/snow_heightmap_manager.h"

namespace mistvale {

namespace {

constexpr float kTwoPi = 6.2831855f;

// How one depth layer of the snowfall looks and moves. Ranges are base + range × u.
struct FlakeLayerParams {
  float radiusBase, radiusRange;
  float fallBase, fallRange;
  float alphaBase, alphaRange;
  float swayBase, swayRange;
  float windFactor;
  float pushFactor;
  float depositAmount;  // 0: the layer is too far away to land on a ledge
};

constexpr FlakeLayerParams kFlakeLayers[3] = {
    {1.6f, 1.5f, 24, 22, 0.26f, 0.20f, 8, 10, 0.55f, 0.35f, 0},       // far
    {2.7f, 2.0f, 48, 34, 0.46f, 0.26f, 14, 16, 0.9f, 0.75f, 0.95f},   // mid
    {4.8f, 3.4f, 78, 44, 0.32f, 0.26f, 20, 22, 1.25f, 0.75f, 1.45f},  // near
};

// Any layer beyond mid is drawn and moved as a near flake.
const FlakeLayerParams& layerParams(std::uint8_t layer) {
  return kFlakeLayers[std::min<std::uint8_t>(layer, 2)];
}

// The flake loop asks the piles about a flake only where it could reach one: the screen is cut
// into rows this high, from kLandingTop down to the same margin below the bottom, and a row is
// marked when some ledge's band, from its deepest possible snow surface to 2 points below
// its line, overlaps it. Coordinates beyond the rows count as the first or last row, so the
// test never misses a landing.
constexpr float kLandingRowHeight = 8;
constexpr float kLandingTop = -64;

// A triangle wave in −1…1 shaped towards a sine: sin(2π × cycles) without trigonometry.
// The cycle count is formed in double precision so that the sway keeps moving however long
// the scene has run.
float cheapSway(double cycles) {
  const auto q = static_cast<float>(cycles - std::floor(cycles)) * 4.0f;
  const float s = q < 1 ? q : (q < 3 ? 2 - q : q - 4);
  return s * (1.5f - 0.5f * s * s);
}

}  // namespace

AmbientSnowfall::AmbientSnowfall(int activeCount, FastRNG& generator, double width, double height) {
  setActiveCount(activeCount);
  ambient_.reserve(kMaxFlakes);
  for (int i = 0; i < kMaxFlakes; ++i) {
    const std::uint8_t layer = kLayerPattern[static_cast<std::size_t>(i) % kLayerPattern.size()];
    ambient_.push_back(makeFlake(layer, Placement::scattered, generator, width, height));
  }
  sizeLandingRows(height);
}

AmbientFlake AmbientSnowfall::makeFlake(std::uint8_t layer, Placement placement, FastRNG& generator,
                                        double width, double height) {
  const FlakeLayerParams& p = layerParams(layer);
  const auto w = static_cast<float>(width);
  const auto h = static_cast<float>(height);
  AmbientFlake flake;
  flake.radius = p.radiusBase + p.radiusRange * generator.nextFloat();
  const float fall = p.fallBase + p.fallRange * generator.nextFloat();
  flake.alpha = p.alphaBase + p.alphaRange * generator.nextFloat();
  flake.swayAmp = p.swayBase + p.swayRange * generator.nextFloat();
  flake.styleSample = generator.nextFloat();
  flake.x = generator.nextFloat() * (w + 20) - 10;
  const float u7 = generator.nextFloat();
  // A recycled flake starts between 28 and 4 points above the top edge.
  flake.y = placement == Placement::scattered ? u7 * h : u7 * 24 - 28;
  flake.phase = kTwoPi * generator.nextFloat();
  flake.swayFreq = 0.7f + 1.1f * generator.nextFloat();
  flake.vx = 0;
  flake.vy = fall;
  flake.baseFallSpeed = fall;
  flake.layer = layer;
  return flake;
}

void AmbientSnowfall::setActiveCount(int count) {
  activeAmbientCount_ = std::clamp(count, 0, kMaxFlakes);
}

void AmbientSnowfall::resize(double oldWidth, double oldHeight, double width, double height) {
  sizeLandingRows(height);
  const double sx = width / oldWidth;
  const double sy = height / oldHeight;
  for (AmbientFlake& f : ambient_) {
    f.x = static_cast<float>(static_cast<double>(f.x) * sx);
    f.y = static_cast<float>(static_cast<double>(f.y) * sy);
  }
}

std::size_t AmbientSnowfall::landingRow(float y) const {
  const float last = static_cast<float>(landingRows_.size() - 1);
  float row = std::floor((y - kLandingTop) / kLandingRowHeight);
  if (!(row >= 0)) row = 0;  // also a value that is not a number
  if (row > last) row = last;
  return static_cast<std::size_t>(row);
}

void AmbientSnowfall::sizeLandingRows(double height) {
  const double span = height - 2 * static_cast<double>(kLandingTop);
  landingRows_.assign(static_cast<std::size_t>(std::ceil(span / kLandingRowHeight)) + 1, 0);
}

void AmbientSnowfall::markLandingRows(const SnowHeightmapManager& heightmaps, float maxDepth) {
  std::fill(landingRows_.begin(), landingRows_.end(), std::uint8_t{0});
  // A deposit never raises a pile above maxDepth, so this bounds every surface of the frame.
  float deepest = maxDepth;
  for (const LedgeHeightmap& ledge : heightmaps.ledges()) {
    for (float h : ledge.heights) {
      deepest = std::max(deepest, h);
    }
  }
  for (const LedgeHeightmap& ledge : heightmaps.ledges()) {
    const std::size_t first = landingRow(ledge.y - deepest);
    const std::size_t last = landingRow(ledge.y + 2);
    for (std::size_t r = first; r <= last; ++r)
      landingRows_[r] = 1;
  }
}

bool AmbientSnowfall::mayLand(float yFrom, float yTo) const {
  const std::size_t last = landingRow(yTo);
  for (std::size_t r = landingRow(yFrom); r <= last; ++r) {
    if (landingRows_[r] != 0) return true;
  }
  return false;
}

void AmbientSnowfall::update(const FlakeStepInputs& in, double seconds,
                             SnowHeightmapManager& heightmaps, FastRNG& generator) {
  // Just above 1/(2π) in single precision; the sway cycle is (freq × t + phase) × kTurnsPerRadian
  // turns.
  constexpr double kTurnsPerRadian = static_cast<double>(0.15915495f);
  const double t = seconds;
  const float wrapWidth = in.width + 40;
  const int count = std::min(activeAmbientCount_, kMaxFlakes);
  if (in.depositAllowed) markLandingRows(heightmaps, in.maxDepth);
  for (int i = 0; i < count; ++i) {
    AmbientFlake& f = ambient_[static_cast<std::size_t>(i)];
    const FlakeLayerParams& p = layerParams(f.layer);

    const float sway =
        f.swayAmp * cheapSway((static_cast<double>(f.swayFreq) * t + f.phase) * kTurnsPerRadian);
    f.vx += (p.windFactor * in.wind + sway - f.vx) * in.horizontalEasing;
    f.vy += (f.baseFallSpeed - f.vy) * in.verticalEasing;

    if (in.pointerSweeps) {
      const float dx = f.x - in.pointerX;
      const float dy = f.y - in.pointerY;
      const float d2 = dx * dx + dy * dy;
      if (d2 < in.reachSquared && d2 > 0.01f) {
        const float d = std::sqrt(d2);
        const float near = 1 - d / in.reach;
        const float falloff = near * near * p.pushFactor * in.dt * 10;
        f.vx += falloff * (dx / d * 90 + 0.45f * in.pointerVX);
        f.vy += falloff * (dy / d * 70 + 0.35f * in.pointerVY);
      }
    }

    f.x += f.vx * in.sdt;
    if (f.x < -20) {
      f.x += wrapWidth;
    } else if (f.x > in.width + 20) {
      f.x -= wrapWidth;
    }
    const float oldY = f.y;
    f.y += f.vy * in.sdt;

    bool recycle = false;
    if (in.depositAllowed && p.depositAmount > 0 && f.vy > 0 && in.sdt > 0.0001f &&
        mayLand(oldY, f.y)) {
      recycle = heightmaps.deposit(f.x, oldY, f.y, p.depositAmount, in.maxDepth).has_value();
    }
    if (!recycle && f.y > in.height + 18) recycle = true;
    if (recycle) {
      f = makeFlake(f.layer, Placement::aboveTop, generator, static_cast<double>(in.width),
                    static_cast<double>(in.height));
    }
  }
}

AmbientSnowfall::LayerCounts AmbientSnowfall::activeLayerCounts() const {
  LayerCounts counts;
  const int count = std::min(activeAmbientCount_, kMaxFlakes);
  for (int i = 0; i < count; ++i) {
    switch (ambient_[static_cast<std::size_t>(i)].layer) {
      case 0: ++counts.far; break;
      case 1: ++counts.mid; break;
      default: ++counts.near; break;
    }
  }
  return counts;
}

}  // namespace mistvale
