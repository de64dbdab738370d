#pragma once

#include <cstddef>

#include "core/base/vector_types.h"

namespace mistvale {

// What the overlay fragment program draws for one triangle; carried as a float in
// `params.x` of every vertex. The comment of each code says what a writer puts in uv and in
// the other params (y = aux, z = phase or shade, w = softness).
enum class OverlayStyle : int {
  // Solid quad, line or polygon with anti-aliased edges; uv −1…1, edges fade near ±1; w is
  // the edge fade width (the shading applies at least 0.02).
  crisp = 0,
  // Circular halo, alpha falling as (1 − r²)³ inside the unit circle; uv −1…1; y is an aux
  // value the writers pass (2.4…2.7 for the string lights) that the shading ignores.
  glow = 1,
  // Faceted translucent icicle; uv x −1…1 across, y 0…1 from root to tip; y is tip glow.
  icicle = 2,
  // Corner frost vignette cut by the wipes; uv 0…1 from the corner to the clear boundary.
  cornerFrost = 3,
  // Disc or ellipse by signed distance; uv −1…1; z is the shade (above 0.01 adds highlight
  // and shadow); w the edge fade (at least 0.08 is applied).
  smoothCircle = 4,
  // Headlight beam cone; uv x 0…1 forward, y −1…1 sideways.
  headlightBeam = 5,
  // Glass bulb with a filament; uv −1…1, y −1 at the socket; y is intensity, z filament.
  filamentBulb = 6,
  // Six-armed crystal ornament glint; uv −1…1; y is the bulb intensity.
  ornamentGlint = 7,
  // Aurora ribbon; uv x 0…1 across the screen, y 0…1 down the curtain; y strength, z phase.
  auroraRibbon = 8,
};

// The style code as the vertex carries it.
constexpr float styleCode(OverlayStyle style) {
  return static_cast<float>(static_cast<int>(style));
}

// The params vector of a vertex: style code, aux, phase or shade, softness.
constexpr Float4 overlayParams(OverlayStyle style, float aux = 0, float z = 0, float softness = 0) {
  return {styleCode(style), aux, z, softness};
}

// One vertex of the procedural overlay shapes, in the layout the overlay vertex program
// reads: the buffer is filled on the CPU and handed to the GPU as is.
struct alignas(16) OverlayVertex {
  // Screen-local point (points, origin top-left, y down).
  Float2 position;
  // Shape coordinates; the writer's shapes put −1 or +1 on each axis at the corners.
  Float2 uv;
  // Straight (not premultiplied) RGBA, 0…1.
  Float4 color;
  // x style code, y aux, z phase or shade, w softness.
  Float4 params;

  friend constexpr bool operator==(const OverlayVertex&, const OverlayVertex&) = default;
};

static_assert(sizeof(OverlayVertex) == 48, "OverlayVertex must match the shader's 48-byte layout");
static_assert(alignof(OverlayVertex) == 16, "OverlayVertex must be 16-byte aligned");
static_assert(offsetof(OverlayVertex, position) == 0);
static_assert(offsetof(OverlayVertex, uv) == 8);
static_assert(offsetof(OverlayVertex, color) == 16);
static_assert(offsetof(OverlayVertex, params) == 32);

}  // namespace mistvale
