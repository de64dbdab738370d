/*
 * Tests the string of lights along the top of a screen, from layout to vertices. A screen
 * descriptor or a plain size gives one or two spans; the spans give the cached wire pieces and,
 * per style, the bulb anchors; appendGeometry then writes the wire followed by the bulbs into a
 * caller's buffer. The bulbs query reports positions and colours without touching the anchor
 * cache, so the drawing tests use it as the reference for what was drawn. Changing the layout
 * drops the anchors, and the next style request builds them again. Expected numbers are worked out
 * by hand, with y pointing down in everything drawn.
 */
#include "core/scene/string_lights_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "allocation_counter/allocation_counter.h"
#include "core/base/enum_cases.h"
#include "core/scene/overlay_vertex.h"

namespace mistvale {
namespace {

constexpr LightBulbStyle kStyles[] = {LightBulbStyle::warmFilament, LightBulbStyle::hearthVintage,
                                      LightBulbStyle::microFairy, LightBulbStyle::nordicFrost};
constexpr LightEffectMode kEffects[] = {LightEffectMode::breathe, LightEffectMode::twinkle,
                                        LightEffectMode::chase, LightEffectMode::warmWave};

// A screen in the desktop's global space (y up) with a menu bar of `bar` points, optionally
// with the usable strips beside a camera housing given as x ranges of height `areaHeight`.
ScreenDescriptor screen(double originX, double width, double height, double bar,
                        std::optional<std::pair<double, double>> left = std::nullopt,
                        std::optional<std::pair<double, double>> right = std::nullopt,
                        double areaHeight = 0) {
  // Strips hang from the top edge. With y up, that makes their lower edge height − areaHeight,
  // while the x range stays in global coordinates like the frame.
  const auto strip =
      [&](const std::optional<std::pair<double, double>>& range) -> std::optional<Rect> {
    if (!range) return std::nullopt;
    return Rect{range->first, height - areaHeight, range->second - range->first, areaHeight};
  };
  // The menu bar is not passed directly: it is the difference between the full frame's height and
  // that of the usable frame, which starts at the same bottom edge.
  return ScreenDescriptor(7, Rect{originX, 0, width, height}, Rect{originX, 0, width, height - bar},
                          2, true, strip(left), strip(right));
}

// Positions may differ by rounding, but the swag count is a whole number and has to match exactly,
// since one swag more or less changes the whole curve.
void expectSpan(const StringLightSpan& actual, const StringLightSpan& expected) {
  EXPECT_NEAR(actual.startX, expected.startX, 1e-3f);
  EXPECT_NEAR(actual.endX, expected.endX, 1e-3f);
  EXPECT_NEAR(actual.baseY, expected.baseY, 1e-3f);
  EXPECT_NEAR(actual.sag, expected.sag, 1e-3f);
  EXPECT_EQ(actual.swagCount, expected.swagCount);
}

// --- Spans -----------------------------------------------------------------------------------

TEST(StringLightSpan, EverySwagSagsAlikeAndBulbsTurnByHalfTheSlope) {
  // The wire is 980 points long, so each of the 4 swags spans 245. The joints fall at 10, 255,
  // 500, 745 and 990, and the lowest points halfway between them, the first at 132.5.
  const StringLightSpan span(10, 990, 27, 9.5f, 4);
  for (const float x : {255.0f, 500.0f, 745.0f, 990.0f})
    EXPECT_NEAR(span.wireY(x), 27, 1e-3f);
  for (const float x : {132.5f, 377.5f, 622.5f, 867.5f}) {
    // Y grows downwards, so the lowest point of a swag is baseY + sag = 27 + 9.5 = 36.5. The wire
    // is level there and a bulb hangs straight.
    EXPECT_NEAR(span.wireY(x), 36.5f, 1e-3f);
    EXPECT_NEAR(span.tilt(x), 0, 1e-6f);
  }
  // An x past the end gives the height of the end joint; the curve must not swing on beyond the
  // span.
  EXPECT_NEAR(span.wireY(2000), 27, 1e-3f);
  // The slope is measured between points 2 to either side of x, here 18 and 22, hence the run of
  // 4. At x = 10 nothing lies to the left, so only 10 to 12 remains and the run is 2.
  const float slope = std::atan2(span.wireY(22) - span.wireY(18), 4.0f);
  EXPECT_FLOAT_EQ(span.tilt(20), 0.5f * slope);
  // At the ends the slope is taken over the part of the wire that exists.
  const float endSlope = std::atan2(span.wireY(12) - span.wireY(10), 2.0f);
  EXPECT_FLOAT_EQ(span.tilt(10), 0.5f * endSlope);
}

struct LayoutCase {
  const char* name;
  ScreenDescriptor descriptor;
  std::vector<StringLightSpan> expected;
};

TEST(StringLightsSystem, SpanLayoutPerScreen) {
  // The wire hangs 2 points below the band, which is the tallest of the menu bar, the strips and
  // 24: a 10-point bar gives 24 + 2 = 26, and 45-point strips under a 37-point bar give 45 + 2 =
  // 47. A single span stops 10 points short of both screen edges. Split spans keep 8 points from
  // the screen edge and 10 from the housing, so strips 0–654 and 858–1512 give 8–644 and 868–1504.
  const std::vector<LayoutCase> cases = {
      {"1,440 wide, 24-point menu bar", screen(0, 1440, 900, 24), {{10, 1430, 26, 9.5f, 5}}},
      {"thin menu bar counts as 24", screen(0, 1440, 900, 10), {{10, 1430, 26, 9.5f, 5}}},
      {"1,000 wide, 25-point band: 3.5 rounds to 4 swags",
       screen(0, 1000, 700, 25),
       {{10, 990, 27, 9.5f, 4}}},
      {"secondary screen: positions are screen-local",
       screen(1440, 1000, 700, 25),
       {{10, 990, 27, 9.5f, 4}}},
      {"camera housing: two spans",
       screen(0, 1512, 982, 37, {{0, 654}}, {{858, 1512}}, 37),
       {{8, 644, 39, 8.5f, 3}, {868, 1504, 39, 8.5f, 3}}},
      {"camera housing on a screen to the right",
       screen(1440, 1512, 982, 37, {{1440, 2094}}, {{2298, 2952}}, 37),
       {{8, 644, 39, 8.5f, 3}, {868, 1504, 39, 8.5f, 3}}},
      {"strips taller than the menu bar set the height",
       screen(0, 1512, 982, 37, {{0, 654}}, {{858, 1512}}, 45),
       {{8, 644, 47, 8.5f, 3}, {868, 1504, 47, 8.5f, 3}}},
      {"strips only 40 points wide: one span",
       screen(0, 1512, 982, 37, {{0, 40}}, {{1472, 1512}}, 37),
       {{10, 1502, 39, 9.5f, 5}}},
      {"no gap between the strips: one span",
       screen(0, 1512, 982, 37, {{0, 756}}, {{756, 1512}}, 37),
       {{10, 1502, 39, 9.5f, 5}}},
      {"left span only 40 points long: one span",
       screen(0, 1512, 982, 37, {{0, 58}}, {{858, 1512}}, 37),
       {{10, 1502, 39, 9.5f, 5}}},
      {"only one strip: one span",
       screen(0, 1512, 982, 37, {{0, 654}}, std::nullopt, 37),
       {{10, 1502, 39, 9.5f, 5}}},
      {"short strips make single swags",
       screen(0, 800, 600, 30, {{0, 300}}, {{500, 800}}, 30),
       {{8, 290, 32, 8.5f, 1}, {510, 792, 32, 8.5f, 1}}},
  };
  // The three rejected split layouts with two strips test different limits. Strips of 40 points
  // leave only 40 − 8 − 10 = 22 for a span, a strip ending at 58 leaves exactly 40, which is still
  // too short, and strips that touch leave no housing to go around.
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<StringLightSpan> spans = StringLightsSystem::makeSpans(c.descriptor);
    ASSERT_EQ(spans.size(), c.expected.size());
    for (std::size_t i = 0; i < spans.size(); ++i)
      expectSpan(spans[i], c.expected[i]);

    // The constructor has to arrive at the same spans as the static function, compared exactly.
    // The width comes from the frame's size, not its right edge, so a screen that starts at x =
    // 1440 still reports its own width.
    const StringLightsSystem lights(c.descriptor);
    EXPECT_EQ(lights.spans(), spans);
    EXPECT_EQ(lights.screenWidth(), static_cast<float>(c.descriptor.frame.width));
  }
}

TEST(StringLightsSystem, SyntheticLayoutForASize) {
  struct Case {
    const char* name;
    double width;
    double height;
    StringLightSpan expected;
    float screenWidth;
  };
  // With only a size to go on, the band counts as 25 points high, which puts baseY at 27 for every
  // row. A width of 64 leaves 54 − 10 = 44 points of wire, and even that short a span gets 2
  // swags.
  const std::vector<Case> cases = {
      {"1,000 × 700", 1000, 700, {10, 990, 27, 9.5f, 4}, 1000},
      {"minimum 64 × 64", 64, 64, {10, 54, 27, 9.5f, 2}, 64},
      {"smaller sizes are raised to 64", 30, 20, {10, 54, 27, 9.5f, 2}, 64},
      {"1,440 × 900", 1440, 900, {10, 1430, 27, 9.5f, 5}, 1440},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StringLightsSystem lights(c.width, c.height);
    ASSERT_EQ(lights.spans().size(), 1u);
    expectSpan(lights.spans()[0], c.expected);
    EXPECT_EQ(lights.screenWidth(), c.screenWidth);
  }
}

TEST(StringLightsSystem, ResizeKeepsTheRealLayoutOnlyAtTheSameWidth) {
  const ScreenDescriptor notched = screen(0, 1512, 982, 37, {{0, 654}}, {{858, 1512}}, 37);
  struct Case {
    double width;
    std::size_t spans;
    float screenWidth;
  };
  // The real layout survives while the new width is less than half a point away from 1512, and the
  // reported width then stays 1512. At exactly 1512.5 the layout is replaced by a single synthetic
  // span, and a width of 10 is first raised to 64.
  const std::vector<Case> cases = {{1512, 2, 1512},      {1512.4, 2, 1512}, {1511.6, 2, 1512},
                                   {1512.5, 1, 1512.5f}, {1200, 1, 1200},   {10, 1, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    StringLightsSystem lights(notched);
    // Anchors are built before the resize so that a count of zero afterwards can only mean they
    // were dropped.
    lights.ensureBulbAnchors(LightBulbStyle::warmFilament);
    lights.resize(c.width, 982);
    EXPECT_EQ(lights.spans().size(), c.spans);
    EXPECT_EQ(lights.screenWidth(), c.screenWidth);
    // A replaced layout drops the anchors; a kept one keeps them.
    EXPECT_EQ(lights.cachedAnchorCount() > 0, c.spans == 2);
  }
  StringLightsSystem lights(notched);
  lights.resize(1600, 900);
  // The span is 1590 − 10 = 1580 points long. At the 280 points per swag implied by 980 points
  // counting as 3.5 swags, that is about 5.6, rounded to 6.
  expectSpan(lights.spans()[0], {10, 1590, 27, 9.5f, 6});
  // A synthetic layout is not final: passing the descriptor again brings back both spans around
  // the housing.
  lights.updateLayout(notched);
  EXPECT_EQ(lights.spans().size(), 2u);
}

// --- Wire and anchors ------------------------------------------------------------------------

TEST(StringLightsSystem, WireCacheHasSixPiecesPerSwagAndAtLeastTwelvePerSpan) {
  struct Case {
    const char* name;
    ScreenDescriptor descriptor;
    std::size_t segments;
  };
  // The minimum applies to each span, not to the total. Two single swags would need only 6 pieces
  // each, so each is raised to 12 and the sum is 24, while two spans of 3 swags get 18 + 18 = 36.
  const std::vector<Case> cases = {
      {"5 swags", screen(0, 1440, 900, 24), 30},
      {"4 swags", screen(0, 1000, 700, 25), 24},
      {"2 swags still get 12", screen(0, 64, 64, 25), 12},
      {"two spans of 3 swags", screen(0, 1512, 982, 37, {{0, 654}}, {{858, 1512}}, 37), 36},
      {"two single swags get 12 each", screen(0, 800, 600, 30, {{0, 300}}, {{500, 800}}, 30), 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StringLightsSystem lights(c.descriptor);
    EXPECT_EQ(lights.cachedWireSegmentCount(), c.segments);
  }
}

// The result depends on which corners are passed. In the six vertices of a shape, 0 and 4 are
// opposite corners and give its centre, 0 and 2 give the middle of the starting edge, and 1 and 4
// the middle of the far edge.
Float2 midpoint(const OverlayVertex& a, const OverlayVertex& b) {
  return {(a.position.x + b.position.x) / 2, (a.position.y + b.position.y) / 2};
}

TEST(StringLightsSystem, TheWireIsDrawnFirstAlongTheSpansInThePiecesOfTheCache) {
  struct Case {
    LightBulbStyle style;
    Float4 color;
    float halfWidth;
  };
  const std::vector<Case> cases = {
      {LightBulbStyle::warmFilament, {0.10f, 0.09f, 0.08f, 0.84f}, 1.25f},
      {LightBulbStyle::hearthVintage, {0.10f, 0.09f, 0.08f, 0.84f}, 1.25f},
      {LightBulbStyle::microFairy, {0.24f, 0.20f, 0.16f, 0.62f}, 0.65f},
      {LightBulbStyle::nordicFrost, {0.46f, 0.56f, 0.66f, 0.54f}, 0.85f},
  };
  StringLightsSystem lights(screen(0, 1512, 982, 37, {{0, 654}}, {{858, 1512}}, 37));
  for (const Case& c : cases) {
    std::vector<OverlayVertex> buffer(8192);
    OverlayVertexWriter writer(buffer);
    lights.appendGeometry(writer, true, c.style, LightEffectMode::breathe, 1, 0);
    // Each cached piece becomes one quad of 6 vertices. This layout has 36 pieces, so the first
    // 216 vertices belong to the wire and the bulbs start right after them.
    const std::size_t wireVertices = 6 * lights.cachedWireSegmentCount();
    for (std::size_t i = 0; i < wireVertices; ++i) {
      EXPECT_EQ(buffer[i].color, c.color);
      EXPECT_EQ(buffer[i].params, (Float4{0, 0, 0, 0.35f}));
    }
    // Each span's wire runs from its start at baseY to its end; 18 pieces per span here.
    for (std::size_t span = 0; span < 2; ++span) {
      const StringLightSpan& s = lights.spans()[span];
      // The second span's wire follows the first one directly. Its first piece is number 18, at
      // vertex 108, and its last is number 35, at vertex 210.
      const OverlayVertex* first = &buffer[span * 18 * 6];
      const OverlayVertex* last = &buffer[(span * 18 + 17) * 6];
      const Float2 start = midpoint(first[0], first[2]);
      const Float2 end = midpoint(last[4], last[1]);
      EXPECT_NEAR(start.x, s.startX, 1e-3f);
      EXPECT_NEAR(start.y, s.baseY, 1e-3f);
      EXPECT_NEAR(end.x, s.endX, 1e-3f);
      EXPECT_NEAR(end.y, s.baseY, 1e-2f);
      // Vertices 0 and 2 lie across the wire at its start, so their distance is the full
      // thickness, twice the half width of the style.
      EXPECT_NEAR(std::hypot(first[2].position.x - first[0].position.x,
                             first[2].position.y - first[0].position.y),
                  2 * c.halfWidth, 1e-3f);
    }
  }
}

TEST(StringLightsSystem, BulbCountsAndSpacingPerStyle) {
  struct Case {
    const char* name;
    float length;
    LightBulbStyle style;
    int bulbs;
  };
  // The count is the number of whole spacings plus one, and at least 2 once the span is long
  // enough. For warmFilament, with its spacing of 46, 980 / 46 is 21.3 and gives 21 + 1 = 22
  // bulbs, while 30 points hold no whole spacing but still light both ends.
  const std::vector<Case> cases = {
      {"warmFilament on 1,420", 1420, LightBulbStyle::warmFilament, 31},
      {"hearthVintage on 1,420", 1420, LightBulbStyle::hearthVintage, 33},
      {"microFairy on 1,420", 1420, LightBulbStyle::microFairy, 60},
      {"nordicFrost on 1,420", 1420, LightBulbStyle::nordicFrost, 33},
      {"warmFilament on 980", 980, LightBulbStyle::warmFilament, 22},
      {"microFairy on 980", 980, LightBulbStyle::microFairy, 41},
      {"warmFilament on 636", 636, LightBulbStyle::warmFilament, 14},
      {"exactly one spacing", 46, LightBulbStyle::warmFilament, 2},
      {"shorter than a spacing still gets both ends", 30, LightBulbStyle::warmFilament, 2},
      {"20 points is the shortest lit span", 20, LightBulbStyle::microFairy, 2},
      {"19.9 points gets no bulbs", 19.9f, LightBulbStyle::microFairy, 0},
      {"NaN length gets no bulbs", NAN, LightBulbStyle::microFairy, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StringLightsSystem::bulbCountFor(c.length, StringLightsSystem::bulbSpacing(c.style)),
              c.bulbs);
  }
}

TEST(StringLightsSystem, WarmFilamentBulbsSpreadEvenlyFromEndToEnd) {
  const StringLightsSystem lights(screen(0, 1440, 900, 24));
  std::vector<StringLightBulb> bulbs;
  lights.bulbs(LightBulbStyle::warmFilament, LightEffectMode::breathe, 1, 0, bulbs);
  // The spacing is only a lower bound on the real distance. The 31 bulbs leave 30 gaps, which are
  // stretched to 1420 / 30 = 47.33 points so that the first and last bulb sit exactly on the ends
  // of the span.
  ASSERT_EQ(bulbs.size(), 31u);
  EXPECT_FLOAT_EQ(bulbs.front().position.x, 10);
  EXPECT_FLOAT_EQ(bulbs.back().position.x, 1430);
  for (std::size_t i = 1; i < bulbs.size(); ++i) {
    EXPECT_NEAR(bulbs[i].position.x - bulbs[i - 1].position.x, 47.33f, 1e-2f);
  }
}

TEST(StringLightsSystem, BulbsAreNumberedAcrossSpansLeftSpanFirst) {
  StringLightsSystem lights(screen(0, 1512, 982, 37, {{0, 654}}, {{858, 1512}}, 37));
  std::vector<StringLightBulb> bulbs;
  lights.bulbs(LightBulbStyle::warmFilament, LightEffectMode::chase, 0.7f, 2.5f, bulbs);
  ASSERT_EQ(bulbs.size(), 28u);
  for (std::size_t i = 0; i < bulbs.size(); ++i) {
    const StringLightBulb& bulb = bulbs[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(bulb.index, static_cast<int>(i));
    // Each span is 636 points long and holds 14 bulbs, so numbers 0 to 13 are on the left and 14
    // to 27 on the right.
    EXPECT_EQ(bulb.spanIndex, i < 14 ? 0 : 1);
    const StringLightSpan& span = lights.spans()[static_cast<std::size_t>(bulb.spanIndex)];
    EXPECT_EQ(bulb.position.y, span.wireY(bulb.position.x));
    EXPECT_EQ(bulb.tilt, span.tilt(bulb.position.x));
    // The count passed here is that of the whole string, 28, not the 14 of one span. Effects such
    // as the chase therefore run on from the left span into the right one.
    const StringLightBulbColor look = StringLightsSystem::bulbColor(
        bulb.index, 28, LightBulbStyle::warmFilament, LightEffectMode::chase, 0.7f, 2.5f);
    EXPECT_EQ(bulb.color, look.color);
    EXPECT_EQ(bulb.intensity, look.intensity);
  }
  // The last bulb on the left and the first on the right sit on the ends next to the housing.
  // Neighbouring numbers are 224 points apart there, so code must not infer the distance between
  // bulbs from their numbers.
  EXPECT_FLOAT_EQ(bulbs[13].position.x, 644);
  EXPECT_FLOAT_EQ(bulbs[14].position.x, 868);
  // The query reads the spans only: no anchors are built for it.
  EXPECT_EQ(lights.cachedAnchorCount(), 0u);
  EXPECT_EQ(lights.anchorBuildCount(), 0);
}

TEST(StringLightsSystem, AnchorsAreBuiltOncePerStyleAndDroppedWithTheLayout) {
  StringLightsSystem lights(screen(0, 1440, 900, 24));
  EXPECT_EQ(lights.cachedStyle(), std::nullopt);
  lights.ensureBulbAnchors(LightBulbStyle::warmFilament);
  // The repeated request for the same style must find the cache filled, which the build count of 1
  // shows.
  lights.ensureBulbAnchors(LightBulbStyle::warmFilament);
  EXPECT_EQ(lights.anchorBuildCount(), 1);
  EXPECT_EQ(lights.cachedAnchorCount(), 31u);
  EXPECT_EQ(lights.cachedStyle(), LightBulbStyle::warmFilament);

  lights.ensureBulbAnchors(LightBulbStyle::microFairy);
  EXPECT_EQ(lights.anchorBuildCount(), 2);
  // The new style replaces the old anchors: 60 are cached, not 31 + 60.
  EXPECT_EQ(lights.cachedAnchorCount(), 60u);

  // Drawing uses the cache and builds only for another style.
  std::vector<OverlayVertex> buffer(16384);
  OverlayVertexWriter writer(buffer);
  lights.appendGeometry(writer, true, LightBulbStyle::microFairy, LightEffectMode::twinkle, 1, 0);
  EXPECT_EQ(lights.anchorBuildCount(), 2);

  // Replacing the layout clears the anchors and the cached style together. If the style stayed
  // set, the next request for microFairy would look satisfied and leave the string without bulbs.
  // The build count is not reset, so the rebuild makes it 3.
  lights.updateLayout(screen(0, 1000, 700, 25));
  EXPECT_EQ(lights.cachedAnchorCount(), 0u);
  EXPECT_EQ(lights.cachedStyle(), std::nullopt);
  lights.ensureBulbAnchors(LightBulbStyle::microFairy);
  EXPECT_EQ(lights.anchorBuildCount(), 3);
  EXPECT_EQ(lights.cachedAnchorCount(), 41u);
}

// --- Colour and intensity --------------------------------------------------------------------

TEST(StringLightsSystem, PalettesRepeatByBulbNumber) {
  struct Case {
    LightBulbStyle style;
    std::vector<Float3> entries;
  };
  const std::vector<Case> cases = {
      {LightBulbStyle::warmFilament,
       {{1.0f, 0.722f, 0.302f},
        {0.988f, 0.788f, 0.424f},
        {1.0f, 0.855f, 0.569f},
        {0.965f, 0.741f, 0.353f}}},
      {LightBulbStyle::hearthVintage,
       {{0.784f, 0.243f, 0.231f},
        {0.91f, 0.659f, 0.298f},
        {0.184f, 0.49f, 0.357f},
        {1.0f, 0.957f, 0.863f}}},
      {LightBulbStyle::microFairy,
       {{1.0f, 0.945f, 0.835f}, {1.0f, 0.898f, 0.718f}, {0.992f, 0.957f, 0.878f}}},
      {LightBulbStyle::nordicFrost,
       {{0.935f, 0.968f, 1.0f}, {0.835f, 0.915f, 0.988f}, {0.765f, 0.875f, 0.975f}}},
  };
  for (const Case& c : cases) {
    // Nine bulbs: a four-colour palette repeats from bulb 4 on, a three-colour one from 3.
    for (int i = 0; i < 9; ++i) {
      SCOPED_TRACE(i);
      // The warm wave is left out because it shifts the colours themselves. The other three
      // effects may change only the intensity, so the palette entry has to come back exactly, with
      // alpha 1.
      for (const LightEffectMode effect :
           {LightEffectMode::breathe, LightEffectMode::twinkle, LightEffectMode::chase}) {
        const StringLightBulbColor look =
            StringLightsSystem::bulbColor(i, 9, c.style, effect, 1, 3);
        // Bulb 7 takes entry 7 % 4 = 3 of a four-colour palette and entry 7 % 3 = 1 of a
        // three-colour one.
        EXPECT_EQ(look.color,
                  withAlpha(c.entries[static_cast<std::size_t>(i) % c.entries.size()], 1));
      }
    }
  }
}

TEST(StringLightsSystem, IntensityStaysWithinItsBoundsForEveryEffect) {
  struct Case {
    LightEffectMode effect;
    float lowestLevel;
  };
  const std::vector<Case> cases = {{LightEffectMode::breathe, 0.64f},
                                   {LightEffectMode::twinkle, 0.42f},
                                   {LightEffectMode::chase, 0.36f},
                                   {LightEffectMode::warmWave, 0.55f}};
  for (const Case& c : cases) {
    for (const float brightness : {-1.0f, 0.0f, 0.05f, 0.2f, 0.5f, 1.0f, 3.0f, NAN}) {
      // Brightness is taken as 0.2…1, NaN as 0.2.
      const float b = std::isnan(brightness) ? 0.2f : std::clamp(brightness, 0.2f, 1.0f);
      // These start at the opposite ends of the range, so the first sample replaces them. They
      // then collect the extremes over 4 styles, 40 bulbs and 200 moments up to about 7.4 seconds.
      float lowest = 1;
      float highest = 0;
      for (const LightBulbStyle style : kStyles) {
        for (int i = 0; i < 40; ++i) {
          for (int step = 0; step < 200; ++step) {
            const float time = 0.037f * static_cast<float>(step);
            const StringLightBulbColor look =
                StringLightsSystem::bulbColor(i, 40, style, c.effect, brightness, time);
            lowest = std::min(lowest, look.intensity);
            highest = std::max(highest, look.intensity);
            ASSERT_EQ(look.color.w, 1);
          }
        }
      }
      SCOPED_TRACE(brightness);
      // The floor of 0.12 is applied after the brightness. At brightness 0.2 the chase would fall
      // to 0.2 × 0.36 = 0.072 and is held at 0.12, while breathe reaches 0.2 × 0.64 = 0.128 and
      // stays above it.
      EXPECT_GE(lowest, std::max(0.12f, b * c.lowestLevel) - 1e-5f);
      EXPECT_LE(highest, std::min(1.0f, b) + 1e-5f);
      EXPECT_GE(lowest, 0.12f);
      EXPECT_LE(highest, 1);
    }
  }
}

TEST(StringLightsSystem, EffectLevelsAtKnownMoments) {
  struct Case {
    const char* name;
    LightEffectMode effect;
    int index;
    int count;
    float time;
    float brightness;
    float intensity;
  };
  // The chase fades with exp(−0.16 × d²), where d is the distance in bulbs to the nearest head.
  // Bulb 2 of 10 is 2 from the head at 0 and 3 from the head at 5, so only d = 2 counts. Bulb 9 is
  // 1 away from bulb 0 around the end of the string.
  const float chaseNeighbour = 0.36f + 0.64f * std::exp(-0.16f * 4);
  const float chaseWrapped = 0.36f + 0.64f * std::exp(-0.16f);
  // Two rows combine several rules. At 2 seconds the head has moved 6.5 × 2 = 13 bulbs and lights
  // bulb 13 fully. In the dim tail, bulb 5 of 20 is 5 away from both heads, which gives a level of
  // about 0.37; times 0.2 that is 0.074, so the floor of 0.12 takes over.
  const std::vector<Case> cases = {
      {"breathe at 0: 0.64 + 0.36 × 0.5", LightEffectMode::breathe, 0, 10, 0, 1, 0.82f},
      {"dim brightness scales it", LightEffectMode::breathe, 0, 10, 0, 0.5f, 0.41f},
      {"brightness 0.05 counts as 0.2", LightEffectMode::breathe, 0, 10, 0, 0.05f, 0.164f},
      {"twinkle at 0: 0.42 + 0.58 × 0.5", LightEffectMode::twinkle, 0, 10, 0, 1, 0.71f},
      {"chase head on bulb 0", LightEffectMode::chase, 0, 10, 0, 1, 1},
      {"second head half a string on", LightEffectMode::chase, 5, 10, 0, 1, 1},
      {"two bulbs from the head", LightEffectMode::chase, 2, 10, 0, 1, chaseNeighbour},
      {"distance wraps around the string", LightEffectMode::chase, 9, 10, 0, 1, chaseWrapped},
      {"head moves 6.5 bulbs per second", LightEffectMode::chase, 13, 20, 2, 1, 1},
      {"warm wave at 0: 0.55 + 0.45 × 0.5", LightEffectMode::warmWave, 0, 10, 0, 1, 0.775f},
      {"dim chase tail is held at 0.12", LightEffectMode::chase, 5, 20, 0, 0.2f, 0.12f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StringLightBulbColor look = StringLightsSystem::bulbColor(
        c.index, c.count, LightBulbStyle::warmFilament, c.effect, c.brightness, c.time);
    EXPECT_NEAR(look.intensity, c.intensity, 1e-5f);
  }
}

// Two bulbs are the shortest string that is lit, with the two heads just one bulb apart. The heads
// circle it many times during the test, so the wrapped distance has to stay valid on every lap.
TEST(StringLightsSystem, ChaseOnTwoBulbsStaysInRange) {
  for (int step = 0; step < 400; ++step) {
    const float time = 0.013f * static_cast<float>(step);
    for (int i = 0; i < 2; ++i) {
      const StringLightBulbColor look = StringLightsSystem::bulbColor(
          i, 2, LightBulbStyle::microFairy, LightEffectMode::chase, 1, time);
      EXPECT_GE(look.intensity, 0.36f - 1e-6f);
      EXPECT_LE(look.intensity, 1);
    }
  }
}

TEST(StringLightsSystem, WarmWaveMovesColoursTowardsItsTarget) {
  struct Case {
    LightBulbStyle style;
    Float3 target;
  };
  const std::vector<Case> cases = {{LightBulbStyle::warmFilament, {1.0f, 0.945f, 0.815f}},
                                   {LightBulbStyle::hearthVintage, {1.0f, 0.945f, 0.815f}},
                                   {LightBulbStyle::microFairy, {1.0f, 0.945f, 0.815f}},
                                   {LightBulbStyle::nordicFrost, {0.98f, 0.99f, 1.0f}}};
  for (const Case& c : cases) {
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      // Breathe leaves the palette colour alone, which makes it a way to read the colour that the
      // wave starts from.
      const Float3 base =
          StringLightsSystem::bulbColor(i, 6, c.style, LightEffectMode::breathe, 1, 0).color.rgb();
      // At time 0 bulb 0 is half way through both waves: v = 0.5, so the colour moves 21 %
      // of the way. Other bulbs move by their own share, always towards the target.
      const StringLightBulbColor look =
          StringLightsSystem::bulbColor(i, 6, c.style, LightEffectMode::warmWave, 1, 0);
      // Works back from the intensity to the wave. At brightness 1 the intensity is 0.55 + 0.45 v,
      // and the colour moves by 0.42 v. For bulb 0 that is (0.775 − 0.55) / 0.45 = 0.5, times 0.42
      // = 0.21. A lower brightness would scale the intensity and break this inversion.
      const float share = (look.intensity - 0.55f) / 0.45f * 0.42f;
      const Float3 expected = base + (c.target - base) * share;
      EXPECT_NEAR(look.color.x, expected.x, 1e-5f);
      EXPECT_NEAR(look.color.y, expected.y, 1e-5f);
      EXPECT_NEAR(look.color.z, expected.z, 1e-5f);
      EXPECT_EQ(look.color.w, 1);
      if (i == 0) {
        EXPECT_NEAR(share, 0.21f, 1e-5f);
      }
    }
  }
}

// --- Drawing ---------------------------------------------------------------------------------

TEST(StringLightsSystem, VertexCountsPerStyle) {
  // 30 wire pieces of 6 vertices, then per bulb 30, 24, 12 or 18 vertices.
  struct Case {
    LightBulbStyle style;
    int bulbs;
    int perBulb;
  };
  const std::vector<Case> cases = {{LightBulbStyle::warmFilament, 31, 30},
                                   {LightBulbStyle::hearthVintage, 33, 24},
                                   {LightBulbStyle::microFairy, 60, 12},
                                   {LightBulbStyle::nordicFrost, 33, 18}};
  StringLightsSystem lights(screen(0, 1440, 900, 24));
  for (const Case& c : cases) {
    for (const LightEffectMode effect : kEffects) {
      std::vector<OverlayVertex> buffer(8192);
      OverlayVertexWriter writer(buffer);
      lights.appendGeometry(writer, true, c.style, effect, 0.8f, 4.2f);
      // The 180 vertices are the wire. A warmFilament string adds 31 × 30 and comes to 1110, well
      // within the buffer, so nothing is cut off. The effect and the time must not change the
      // count.
      EXPECT_EQ(writer.count, 180 + c.bulbs * c.perBulb);
    }
  }
}

TEST(StringLightsSystem, DisabledDrawsNothing) {
  StringLightsSystem lights(screen(0, 1440, 900, 24));
  std::vector<OverlayVertex> buffer(8192);
  OverlayVertexWriter writer(buffer);
  // One glow is already in the writer, so the count of 6 below shows that a disabled string
  // neither adds vertices nor resets what others have drawn.
  writer.appendGlow(1, 1, 1, {1, 1, 1, 1}, 0);
  lights.appendGeometry(writer, false, LightBulbStyle::warmFilament, LightEffectMode::breathe, 1,
                        0);
  EXPECT_EQ(writer.count, 6);
  EXPECT_EQ(lights.anchorBuildCount(), 0);
}

// One frame of lights drawn into a roomy buffer, with the bulbs as the query reports them.
struct DrawnLights {
  std::vector<OverlayVertex> buffer = std::vector<OverlayVertex>(8192);
  std::vector<StringLightBulb> bulbs;
  // Offset of the first bulb's vertices in the buffer; tests add the style's vertices per bulb
  // times the bulb number to it.
  std::size_t wireVertices = 0;
};

DrawnLights draw(StringLightsSystem& lights, LightBulbStyle style, LightEffectMode effect,
                 float brightness, float time) {
  DrawnLights drawn;
  OverlayVertexWriter writer(drawn.buffer);
  // Bulb by bulb, each bulb's shapes follow one another; the layer-by-layer order of the
  // same shapes is checked against this one in the render tests.
  lights.setGroupShapesByStyle(false);
  lights.appendGeometry(writer, true, style, effect, brightness, time);
  // The query gets the same style, effect, brightness and time as the drawing, so entry b
  // describes the shapes at position b in the buffer.
  lights.bulbs(style, effect, brightness, time, drawn.bulbs);
  drawn.wireVertices = 6 * lights.cachedWireSegmentCount();
  return drawn;
}

TEST(StringLightsSystem, WarmFilamentBulbShapesHangBelowTheWire) {
  StringLightsSystem lights(screen(0, 1440, 900, 24));
  const DrawnLights drawn =
      draw(lights, LightBulbStyle::warmFilament, LightEffectMode::twinkle, 0.9f, 1.7f);
  const std::vector<StringLightBulb>& bulbs = drawn.bulbs;

  // The two ends and one bulb just past a joint, where the wire slopes, so that offsets along a
  // tilted direction are tested as well.
  for (const std::size_t b : {std::size_t{0}, std::size_t{7}, std::size_t{30}}) {
    SCOPED_TRACE(b);
    const StringLightBulb& bulb = bulbs[b];
    const float intensity = bulb.intensity;
    // Straight down, (0, 1), turned by the tilt. The parts of the bulb are placed along this
    // direction, so they lean together with it.
    const Float2 down{-std::sin(bulb.tilt), std::cos(bulb.tilt)};
    const Float2 centre = bulb.position + 10.2f * down;
    // Five shapes of 6 vertices per bulb: outer glow from 0, inner glow from 6, clip from 12,
    // socket from 18 and glass from 24.
    const OverlayVertex* v = &drawn.buffer[drawn.wireVertices + 30 * b];
    // Outer and inner glow, centred on the bulb.
    EXPECT_NEAR(midpoint(v[0], v[4]).x, centre.x, 1e-3f);
    EXPECT_NEAR(midpoint(v[0], v[4]).y, centre.y, 1e-3f);
    // The glow is not turned with the bulb, so the x distance between opposite corners is its full
    // width. The radius grows with the intensity, from 26 up to 36 points.
    EXPECT_NEAR(v[4].position.x - v[0].position.x, 2 * (26 + 10 * intensity), 1e-3f);
    EXPECT_EQ(v[0].params, (Float4{1, 2.6f, 0, 0}));
    EXPECT_NEAR(v[0].color.w, 0.16f + 0.18f * intensity, 1e-6f);
    EXPECT_NEAR(v[10].position.x - v[6].position.x, 2 * (13 + 4.5f * intensity), 1e-3f);
    EXPECT_EQ(v[6].params, (Float4{1, 2.4f, 0, 0}));
    // Wire clip, brass socket and glass along the wire's direction.
    const Float2 clip = bulb.position + 1.4f * down;
    EXPECT_NEAR(midpoint(v[12], v[16]).x, clip.x, 1e-3f);
    EXPECT_NEAR(midpoint(v[12], v[16]).y, clip.y, 1e-3f);
    EXPECT_EQ(v[12].params, (Float4{0, 0, 0, 0.18f}));
    const Float2 socket = bulb.position + 3.8f * down;
    EXPECT_NEAR(midpoint(v[18], v[22]).y, socket.y, 1e-3f);
    EXPECT_EQ(v[18].color, (Float4{0.64f, 0.50f, 0.26f, 0.96f}));
    EXPECT_NEAR(midpoint(v[24], v[28]).x, centre.x, 1e-3f);
    EXPECT_NEAR(midpoint(v[24], v[28]).y, centre.y, 1e-3f);
    EXPECT_EQ(v[24].params, (Float4{6, intensity, 1, 0}));
    EXPECT_EQ(v[24].color, withAlpha(bulb.color.rgb(), 0.96f));
    // The glass bulb's uv y = −1 side faces the wire.
    const Float2 towardsWire = midpoint(v[24], v[25]) - centre;
    // A negative product means that the edge between vertices 0 and 1 lies on the wire's side of
    // the centre. A shape turned upside down would have the same centre and pass the checks above.
    EXPECT_LT(dot(towardsWire, down), 0);
    EXPECT_NEAR(length(towardsWire), 7.6f, 1e-3f);
  }
}

TEST(StringLightsSystem, MicroFairySeedBulbsTurnOnlyWhenTilted) {
  // On a 1,000-point screen bulb 5 of 41 hangs at the bottom of the first swag.
  StringLightsSystem lights(screen(0, 1000, 700, 25));
  const DrawnLights drawn =
      draw(lights, LightBulbStyle::microFairy, LightEffectMode::breathe, 1, 0);
  const std::vector<StringLightBulb>& bulbs = drawn.bulbs;
  ASSERT_EQ(bulbs.size(), 41u);
  int straight = 0;
  for (std::size_t b = 0; b < bulbs.size(); ++b) {
    // Each bulb has 12 vertices, the glow first, so the seed bulb starts 6 further on.
    const OverlayVertex* seed = &drawn.buffer[drawn.wireVertices + 12 * b + 6];
    EXPECT_EQ(seed[0].params, (Float4{4, 0, 0.1f, 0.08f}));
    // An upright quad gives both upper corners the same y, so exact equality tells it apart from a
    // turned one, however small the angle. Tilts under 0.001 must take the upright form.
    const bool axisAligned = seed[0].position.y == seed[1].position.y;
    EXPECT_EQ(axisAligned, std::fabs(bulbs[b].tilt) < 0.001f) << b;
    if (axisAligned) {
      ++straight;
      EXPECT_NEAR(seed[1].position.x - seed[0].position.x, 4.2f, 1e-3f);
      EXPECT_NEAR(seed[2].position.y - seed[0].position.y, 4.6f, 1e-3f);
    }
  }
  // The bulbs are 24.5 points apart, ten to a swag, so bulbs 5, 15, 25 and 35 hang at the lowest
  // points and are level. The upper limit makes sure that turned bulbs were tested too.
  EXPECT_GE(straight, 4);
  EXPECT_LT(straight, 41);
}

TEST(StringLightsSystem, NordicFrostGlintSwingsAroundItsTilt) {
  StringLightsSystem lights(screen(0, 1440, 900, 24));
  const float time = 2.2f;
  const DrawnLights drawn =
      draw(lights, LightBulbStyle::nordicFrost, LightEffectMode::breathe, 1, time);
  const std::vector<StringLightBulb>& bulbs = drawn.bulbs;
  for (const std::size_t b : {std::size_t{0}, std::size_t{3}, std::size_t{20}}) {
    SCOPED_TRACE(b);
    const OverlayVertex* v = &drawn.buffer[drawn.wireVertices + 18 * b];
    // The thread runs from the wire to the bulb centre 9.5 points below it.
    EXPECT_EQ(v[6].params, (Float4{0, 0, 0, 0.25f}));
    EXPECT_EQ(v[6].color, (Float4{0.80f, 0.89f, 0.98f, 0.48f}));
    const OverlayVertex* glint = v + 12;
    EXPECT_EQ(glint[0].params, (Float4{7, bulbs[b].intensity, time, 0}));
    // The glint swings by at most 0.08 radians to either side of the tilt. Using the bulb number
    // as the phase keeps neighbours one radian apart, so the string does not swing in step.
    const float angle = bulbs[b].tilt + 0.08f * std::sin(static_cast<float>(b) + 0.75f * time);
    const Float2 edge = glint[1].position - glint[0].position;
    EXPECT_NEAR(std::atan2(edge.y, edge.x), angle, 1e-4f);
    EXPECT_NEAR(length(edge), 15, 1e-3f);
  }
}

TEST(StringLightsSystem, AFullWriterDrawsWhatFitsAndNeverWritesPastItsCapacity) {
  StringLightsSystem lights(screen(0, 1440, 900, 24));
  const int wire = 180;
  // With 12 places left after the wire, a microFairy bulb is drawn whole (glow and seed bulb)
  // and a warmFilament bulb draws only its two glows.
  struct Case {
    LightBulbStyle style;
    float secondShapeStyle;
  };
  // Written bulb by bulb. Layer by layer, the glows come first: both styles draw two glows.
  for (const bool grouped : {false, true}) {
    lights.setGroupShapesByStyle(grouped);
    for (const Case& c :
         {Case{LightBulbStyle::microFairy, 4}, Case{LightBulbStyle::warmFilament, 1}}) {
      // 192 places hold the 30 wire pieces and exactly two more shapes, which makes the order of
      // the first two bulb shapes visible.
      std::vector<OverlayVertex> buffer(wire + 12);
      OverlayVertexWriter writer(buffer);
      lights.appendGeometry(writer, true, c.style, LightEffectMode::breathe, 1, 0);
      EXPECT_EQ(writer.count, wire + 12);
      EXPECT_EQ(buffer[wire].params.x, 1);
      EXPECT_EQ(buffer[wire + 6].params.x, grouped ? 1 : c.secondShapeStyle);
    }
  }

  const OverlayVertex sentinel{{-7, -7}, {-7, -7}, {-7, -7, -7, -7}, {-7, -7, -7, -7}};
  for (const LightBulbStyle style : kStyles) {
    // Capacities that are not multiples of 6 must end on a whole shape: 100 allows at most 96
    // vertices, and 183 leaves 3 places after the wire that stay unused. The loop above left
    // grouping switched on, so these runs draw layer by layer.
    for (const std::int64_t capacity : {0, 5, 100, 183, 1000}) {
      SCOPED_TRACE(capacity);
      // The buffer is 16 vertices longer than the capacity given to the writer. A write past the
      // end then lands in memory the test owns and shows up as a changed sentinel.
      std::vector<OverlayVertex> buffer(static_cast<std::size_t>(capacity) + 16, sentinel);
      OverlayVertexWriter writer(buffer.data(), capacity);
      lights.appendGeometry(writer, true, style, LightEffectMode::chase, 1, 0.3f);
      EXPECT_LE(writer.count, capacity);
      EXPECT_EQ(writer.count % 6, 0);
      for (std::size_t i = static_cast<std::size_t>(capacity); i < buffer.size(); ++i) {
        EXPECT_EQ(buffer[i], sentinel);
      }
    }
  }
}

// --- Allocation ------------------------------------------------------------------------------

TEST(StringLightsSystem, FramesAllocateNothingAfterWarmUp) {
  StringLightsSystem lights(screen(0, 1512, 982, 37, {{0, 654}}, {{858, 1512}}, 37));
  std::vector<OverlayVertex> buffer(16384);
  const auto frame = [&](int i) {
    OverlayVertexWriter writer(buffer);
    // The style changes every 50 frames and the effect with every frame, so 200 frames pass
    // through all four styles, each with all four effects.
    const LightBulbStyle style = kStyles[(i / 50) % 4];
    const LightEffectMode effect = kEffects[i % 4];
    lights.appendGeometry(writer, true, style, effect, 0.75f, 0.016f * static_cast<float>(i));
  };
  // Warm-up is one full round of styles, which lets the internal storage grow to the largest
  // string, 60 or so bulbs in microFairy, before counting starts.
  for (int i = 0; i < 200; ++i)
    frame(i);
  const std::int64_t before = testing::allocationCount();
  // Ten more rounds include 40 changes of style. Each needs other anchors, so the rebuild has to
  // reuse the storage it already has instead of allocating.
  for (int i = 200; i < 2200; ++i)
    frame(i);
  EXPECT_EQ(testing::allocationCount(), before);
}

}  // namespace
}  // namespace mistvale
