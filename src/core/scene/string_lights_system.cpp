#include "core/scene/string_lights_system.h"

#include <algorithm>
#include <cmath>

namespace mistvale {

StringLightSpan::StringLightSpan(float startX, float endX, float baseY, float sag, int swagCount)
    : startX(startX), endX(endX), baseY(baseY), sag(sag), swagCount(std::max(swagCount, 1)) {}

float StringLightSpan::length() const {
  return std::max(endX - startX, 0.0f);
}

float StringLightSpan::wireY(float x) const {
  const float d = endX - startX;
  const float divisor = d >= 0 ? std::max(d, 1.0f) : 1.0f;
  const float t = clamp01((x - startX) / divisor);
  const float s = t * static_cast<float>(swagCount);
  const float f = s - std::floor(s);
  return baseY + 4 * sag * f * (1 - f);
}

float StringLightSpan::tilt(float x) const {
  const float x0 = std::max(x - 2, startX);
  const float x1 = std::min(x + 2, endX);
  return 0.5f * std::atan2(wireY(x1) - wireY(x0), std::max(x1 - x0, 0.5f));
}

// The lights are not built yet: the stubs below lay no spans, cache nothing and draw
// nothing.

StringLightsSystem::StringLightsSystem(const ScreenDescriptor& layout)
    : screenWidth_(static_cast<float>(layout.frame.absWidth())) {}

StringLightsSystem::StringLightsSystem(double width, double)
    : screenWidth_(static_cast<float>(std::max(width, 64.0))) {}

void StringLightsSystem::updateLayout(const ScreenDescriptor& descriptor) {
  screenWidth_ = static_cast<float>(descriptor.frame.absWidth());
}

void StringLightsSystem::resize(double, double) {}

std::vector<StringLightSpan> StringLightsSystem::makeSpans(const ScreenDescriptor&) {
  return {};
}

float StringLightsSystem::bulbSpacing(LightBulbStyle style) {
  switch (style) {
    case LightBulbStyle::warmFilament: return 46;
    case LightBulbStyle::hearthVintage: return 44;
    case LightBulbStyle::microFairy: return 24;
    case LightBulbStyle::nordicFrost: return 44;
  }
  return 46;
}

float StringLightsSystem::bulbDrop(LightBulbStyle style) {
  switch (style) {
    case LightBulbStyle::warmFilament: return 10.2f;
    case LightBulbStyle::hearthVintage: return 9.8f;
    case LightBulbStyle::microFairy: return 3.8f;
    case LightBulbStyle::nordicFrost: return 9.5f;
  }
  return 10.2f;
}

void StringLightsSystem::rebuildWireCache() {
  cachedStyle_.reset();
  cachedAnchors_.clear();
  cachedWireSegments_.clear();
}

void StringLightsSystem::ensureBulbAnchors(LightBulbStyle) {}

void StringLightsSystem::appendGeometry(OverlayVertexWriter&, bool, LightBulbStyle, LightEffectMode,
                                        float, float) {}

StringLightBulbColor StringLightsSystem::bulbColor(int, int, LightBulbStyle, LightEffectMode, float,
                                                   float) {
  return {};
}

void StringLightsSystem::bulbs(LightBulbStyle, LightEffectMode, float, float,
                               std::vector<StringLightBulb>& out) const {
  out.clear();
}

}  // namespace mistvale
