#include "core/scene/string_lights_system.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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

namespace {

// A screen without a description gets a 25-point top panel, and the lights hang under a bar of
// at least 24 points even where a screen reports a thinner one.
constexpr double kSyntheticTopPanel = 25;
constexpr float kMinimumBar = 24;
constexpr double kMinimumSide = 64;

// Two spans frame a camera housing: each keeps 8 points from the screen edge and 10 from the
// housing, each must be longer than 40 points, and the housing must leave a gap of more than
// 20 points between them. A swag spans about 250 points there and about 280 on a single span.
constexpr double kAreaMinimumWidth = 40;
constexpr float kEdgeInset = 8;
constexpr float kHousingInset = 10;
constexpr float kShortestSpan = 40;
constexpr float kHousingGap = 20;
constexpr float kPairedSwagLength = 250;
constexpr float kPairedSag = 8.5f;
constexpr float kSingleInset = 10;
constexpr float kSingleSwagLength = 280;
constexpr float kSingleSag = 9.5f;

// Spans shorter than this carry no bulbs; a bulb's socket sits this far below the wire.
constexpr float kShortestLitSpan = 20;
constexpr float kSocketDrop = 2.8f;

// Rounds half away from zero to a count of at least `minimum`. The value is clamped before
// the conversion, so a NaN or an absurd width can never reach the integer.
int roundedCount(float value, int minimum) {
  return static_cast<int>(std::round(clampTo(value, static_cast<float>(minimum), 100000.0f)));
}

ScreenDescriptor syntheticScreen(double width, double height) {
  return ScreenDescriptor(0, Rect{0, 0, width, height},
                          Rect{0, 0, width, std::max(height - kSyntheticTopPanel, 1.0)}, 2, true,
                          std::nullopt, std::nullopt);
}

}  // namespace

int StringLightsSystem::bulbCountFor(float length, float spacing) {
  if (!(length >= kShortestLitSpan)) return 0;
  // Bulbs hang at both ends and at most `spacing` apart; the clamp keeps the conversion
  // defined for any length.
  const float gaps = std::floor(clampTo(length / spacing, 0, 100000));
  return std::max(2, static_cast<int>(gaps) + 1);
}

StringLightsSystem::StringLightsSystem(const ScreenDescriptor& layout) {
  updateLayout(layout);
}

StringLightsSystem::StringLightsSystem(double width, double height) {
  width = std::max(width, kMinimumSide);
  height = std::max(height, kMinimumSide);
  screenWidth_ = static_cast<float>(width);
  spans_ = makeSpans(syntheticScreen(width, height));
  rebuildWireCache();
}

void StringLightsSystem::updateLayout(const ScreenDescriptor& descriptor) {
  screenWidth_ = static_cast<float>(descriptor.frame.width);
  spans_ = makeSpans(descriptor);
  rebuildWireCache();
}

void StringLightsSystem::resize(double width, double height) {
  width = std::max(width, kMinimumSide);
  height = std::max(height, kMinimumSide);
  // A layout made from the real screen (perhaps two spans around a camera housing) survives
  // a resize to the width it was made for.
  if (std::fabs(width - static_cast<double>(screenWidth_)) < 0.5 && !spans_.empty()) return;
  screenWidth_ = static_cast<float>(width);
  spans_ = makeSpans(syntheticScreen(width, height));
  rebuildWireCache();
}

std::vector<StringLightSpan> StringLightsSystem::makeSpans(const ScreenDescriptor& descriptor) {
  const double width = descriptor.frame.width;
  const double originX = descriptor.frame.minX();
  const auto bar = std::max(static_cast<float>(descriptor.topInset()), kMinimumBar);

  const std::optional<Rect>& leftArea = descriptor.auxiliaryTopLeftArea;
  const std::optional<Rect>& rightArea = descriptor.auxiliaryTopRightArea;
  if (leftArea && rightArea && leftArea->absWidth() > kAreaMinimumWidth &&
      rightArea->absWidth() > kAreaMinimumWidth) {
    const auto leftStart =
        static_cast<float>(std::max(leftArea->minX() - originX, 0.0)) + kEdgeInset;
    const auto leftEnd =
        static_cast<float>(std::min(leftArea->maxX() - originX, width)) - kHousingInset;
    const auto rightStart =
        static_cast<float>(std::max(rightArea->minX() - originX, 0.0)) + kHousingInset;
    const auto rightEnd =
        static_cast<float>(std::min(rightArea->maxX() - originX, width)) - kEdgeInset;
    if (leftEnd > leftStart + kShortestSpan && rightEnd > rightStart + kShortestSpan &&
        rightStart > leftEnd + kHousingGap) {
      const float baseY = std::max(bar, static_cast<float>(leftArea->absHeight())) + 2;
      return {
          StringLightSpan(leftStart, leftEnd, baseY, kPairedSag,
                          roundedCount((leftEnd - leftStart) / kPairedSwagLength, 1)),
          StringLightSpan(rightStart, rightEnd, baseY, kPairedSag,
                          roundedCount((rightEnd - rightStart) / kPairedSwagLength, 1)),
      };
    }
  }

  const auto endX =
      std::max(static_cast<float>(std::max(width, kMinimumSide)) - kSingleInset, 50.0f);
  return {StringLightSpan(kSingleInset, endX, bar + 2, kSingleSag,
                          roundedCount((endX - kSingleInset) / kSingleSwagLength, 2))};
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
  for (const StringLightSpan& span : spans_) {
    // Six straight pieces per swag, and never fewer than twelve per span.
    const std::int64_t segments = std::max<std::int64_t>(12, 6 * std::int64_t{span.swagCount});
    const float step = span.length() / static_cast<float>(segments);
    Float2 previous{span.startX, span.baseY};
    for (std::int64_t i = 1; i <= segments; ++i) {
      const float x = span.startX + static_cast<float>(i) * step;
      const Float2 next{x, span.wireY(x)};
      cachedWireSegments_.push_back({previous, next});
      previous = next;
    }
  }
}

void StringLightsSystem::ensureBulbAnchors(LightBulbStyle style) {
  if (cachedStyle_ == style && !cachedAnchors_.empty()) return;
  cachedStyle_ = style;
  cachedAnchors_.clear();
  ++anchorBuildCount_;
  const float drop = bulbDrop(style);
  forEachBulb(
      bulbSpacing(style), [&](int index, int spanIndex, const StringLightSpan& span, float x) {
        const Float2 wire{x, span.wireY(x)};
        const float tilt = span.tilt(x);
        const float s = std::sin(tilt);
        const float c = std::cos(tilt);
        // A bulb hangs square to the wire, turned by its tilt.
        const Float2 down{-s, c};
        cachedAnchors_.push_back(
            {index, spanIndex, wire, wire + kSocketDrop * down, wire + drop * down, tilt, c, s});
      });
}

}  // namespace mistvale
