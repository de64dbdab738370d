#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "core/base/vector_types.h"
#include "core/desktop/screen_descriptor.h"
#include "core/scene/overlay_vertex_writer.h"
#include "core/settings/light_bulb_style.h"
#include "core/settings/light_effect_mode.h"

namespace mistvale {

// One run of wire below the top panel, sagging in `swagCount` equal parabolic swags.
// Screen-local points, y down: a larger y hangs lower.
struct StringLightSpan {
  // Raises a swag count below 1 to 1.
  StringLightSpan(float startX, float endX, float baseY, float sag, int swagCount);

  // max(endX − startX, 0).
  [[nodiscard]] float length() const;
  // The wire's y at x: baseY at both ends and at every swag boundary, sag lower in the middle
  // of each swag.
  [[nodiscard]] float wireY(float x) const;
  // Half the angle of the wire's local slope at x, radians: how far a bulb hanging there
  // turns.
  [[nodiscard]] float tilt(float x) const;

  friend constexpr bool operator==(const StringLightSpan&, const StringLightSpan&) = default;

  float startX;
  float endX;
  float baseY;
  float sag;
  int swagCount;
};

// One bulb as the lights query reports it.
struct StringLightBulb {
  // Bulb number over all spans, from 0, left span first.
  int index = 0;
  int spanIndex = 0;
  // The point on the wire where it hangs.
  Float2 position;
  float tilt = 0;
  // RGBA, alpha 1.
  Float4 color;
  // 0.12…1.
  float intensity = 0;

  friend constexpr bool operator==(const StringLightBulb&, const StringLightBulb&) = default;
};

// The colour and intensity of one bulb at one moment.
struct StringLightBulbColor {
  // RGBA, alpha 1.
  Float4 color;
  // 0.12…1.
  float intensity = 0;

  friend constexpr bool operator==(const StringLightBulbColor&,
                                   const StringLightBulbColor&) = default;
};

// The string of lights below the top panel of one screen: one span across the screen, or two
// on either side of a camera housing. It caches the wire as a polyline and the bulb anchors
// for the bulb style last drawn; the drawing reads only these caches and allocates nothing.
// Owned by the screen's simulation; main thread only.
class StringLightsSystem {
public:
  // Lays the lights out for a known screen.
  explicit StringLightsSystem(const ScreenDescriptor& layout);
  // Lays the lights out for a screen of this size (points) with a 25-point top panel and no
  // camera housing.
  StringLightsSystem(double width, double height);

  // Lays the lights out again for the screen as it is now.
  void updateLayout(const ScreenDescriptor& descriptor);
  // Follows a change of the drawing size; a size within half a point of the current width
  // keeps the layout made from the real screen.
  void resize(double width, double height);

  // The spans for a screen, left to right.
  [[nodiscard]] static std::vector<StringLightSpan> makeSpans(const ScreenDescriptor& descriptor);
  // Distance between bulbs and from the wire to a bulb's centre, points, per style.
  [[nodiscard]] static float bulbSpacing(LightBulbStyle style);
  [[nodiscard]] static float bulbDrop(LightBulbStyle style);
  // How many bulbs a span of this length carries at this spacing: none below 20 points,
  // else one at each end and evenly between them, never further apart than the spacing
  // allows.
  [[nodiscard]] static int bulbCountFor(float length, float spacing);

  // Rebuilds the wire polyline from the spans and drops the bulb anchors.
  void rebuildWireCache();
  // Builds the bulb anchors for a style unless they are cached for it.
  void ensureBulbAnchors(LightBulbStyle style);

  // Appends this frame's wire and bulbs; nothing when not enabled. Brightness is a 0.2…1
  // fraction, time the simulation's elapsed time in seconds.
  void appendGeometry(OverlayVertexWriter& writer, bool enabled, LightBulbStyle style,
                      LightEffectMode effect, float brightness, float time);

  // The colour and intensity of bulb `index` of `count` under the given animation.
  [[nodiscard]] static StringLightBulbColor bulbColor(int index, int count, LightBulbStyle style,
                                                      LightEffectMode effect, float brightness,
                                                      float time);

  // Replaces the contents of `out` with every bulb of the current spans; reads the spans only
  // and leaves the caches alone.
  void bulbs(LightBulbStyle style, LightEffectMode effect, float brightness, float time,
             std::vector<StringLightBulb>& out) const;

  [[nodiscard]] const std::vector<StringLightSpan>& spans() const { return spans_; }
  [[nodiscard]] float screenWidth() const { return screenWidth_; }
  // The caches, for tests and diagnostics: the wire's pieces and the anchors' style.
  [[nodiscard]] std::size_t cachedWireSegmentCount() const { return cachedWireSegments_.size(); }
  [[nodiscard]] std::size_t cachedAnchorCount() const { return cachedAnchors_.size(); }
  [[nodiscard]] std::optional<LightBulbStyle> cachedStyle() const { return cachedStyle_; }
  // How many times the anchors have been built since the system was made.
  [[nodiscard]] int anchorBuildCount() const { return anchorBuildCount_; }
  // On (the default), the bulbs' glows, sockets and glass are written layer by layer over as
  // many bulbs as keep the picture the same, so that each layer is one run of one style. Off,
  // each bulb is written whole before the next: the same picture in many more runs, kept for
  // the tests that compare the two.
  void setGroupShapesByStyle(bool grouped) { groupShapesByStyle_ = grouped; }

private:
  struct CachedBulbAnchor {
    int index = 0;
    int spanIndex = 0;
    Float2 wirePos;
    Float2 socketPos;
    Float2 bulbPos;
    float tilt = 0;
    float cosTilt = 1;
    float sinTilt = 0;
  };

  struct CachedWireSegment {
    Float2 a;
    Float2 b;
  };

  // A circle that holds one shape of a bulb: the shape draws nothing outside it.
  struct ShapeBounds {
    Float2 centre;
    float radius = 0;
  };
  // Where one bulb's shapes reach: its glow (the largest halo, which is drawn nowhere beyond
  // its radius), and the socket, stem and glass shapes drawn over the glow.
  struct BulbReach {
    ShapeBounds glow;
    std::array<ShapeBounds, 3> body{};
    int bodyCount = 0;
    // The horizontal extent of all of them, to pass over far bulbs cheaply.
    float left = 0;
    float right = 0;

    [[nodiscard]] static BulbReach of(const CachedBulbAnchor& anchor, LightBulbStyle style,
                                      float intensity);
    // Whether drawing `later`'s glow under this bulb's body, or `later`'s socket before this
    // bulb's glass, could change a pixel.
    [[nodiscard]] bool touches(const BulbReach& later) const;
  };
  // One bulb's look this frame and where its shapes reach.
  struct FrameBulb {
    StringLightBulbColor look;
    BulbReach reach;
  };

  // Layer 0 of a bulb is its glow, 1 its socket or stem, 2 its glass.
  static void appendBulbLayer(OverlayVertexWriter& writer, LightBulbStyle style, int layer,
                              const CachedBulbAnchor& anchor, const StringLightBulbColor& look,
                              float time);

  // Calls visit(index, spanIndex, span, x) for every bulb that the spans carry at this
  // spacing, numbering the bulbs over all spans, left span first. Both the anchor cache and
  // the bulb query place their bulbs through it, so the two always agree.
  template <typename Visit>
  void forEachBulb(float spacing, Visit&& visit) const;

  std::vector<StringLightSpan> spans_;
  float screenWidth_ = 0;
  std::vector<CachedWireSegment> cachedWireSegments_;
  std::optional<LightBulbStyle> cachedStyle_;
  std::vector<CachedBulbAnchor> cachedAnchors_;
  std::vector<FrameBulb> frameBulbs_;
  int anchorBuildCount_ = 0;
  bool groupShapesByStyle_ = true;
};

template <typename Visit>
void StringLightsSystem::forEachBulb(float spacing, Visit&& visit) const {
  int running = 0;
  for (int spanIndex = 0; spanIndex < static_cast<int>(spans_.size()); ++spanIndex) {
    const StringLightSpan& span = spans_[static_cast<std::size_t>(spanIndex)];
    const float length = span.endX - span.startX;
    const int n = bulbCountFor(length, spacing);
    if (n == 0) continue;
    // The first and last bulbs hang exactly at the span's ends.
    const float step = length / static_cast<float>(n - 1);
    for (int i = 0; i < n; ++i) {
      visit(running + i, spanIndex, span, span.startX + static_cast<float>(i) * step);
    }
    running += n;
  }
}

}  // namespace mistvale
