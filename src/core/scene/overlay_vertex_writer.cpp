/*
 * Appends overlay shapes as triangles to a vertex buffer given by the caller. The line, glow,
 * ellipse and rectangle functions work out corners and style parameters, and their quads all end
 * in appendCornerQuad; appendTriangle takes finished vertices. Both reserve their space through
 * claim, which moves the shared count. A shape that does not fit is left out whole and leaves
 * count unchanged.
 */
#include "core/scene/overlay_vertex_writer.h"

#include <cmath>

#include "core/base/assert.h"
#include "core/scene/quad_triangles.h"

namespace mistvale {

namespace {

// The corners go row by row, not around the outline: A and B share uv y -1, C and D share +1.
// Positions passed to writeQuad must come in this order, or the shape coordinates no longer match
// the corners.
constexpr Float2 kUvA{-1, -1};
constexpr Float2 kUvB{1, -1};
constexpr Float2 kUvC{-1, 1};
constexpr Float2 kUvD{1, 1};

bool isAxisAligned(float rotation) {
  return std::fabs(rotation) < OverlayVertexWriter::kAxisAlignedRotation;
}

}  // namespace

OverlayVertexWriter::OverlayVertexWriter(OverlayVertex* dst, std::int64_t capacity)
    : dst(dst), capacity(capacity < 0 ? 0 : capacity) {
  // Checks the corrected capacity, so a null buffer is accepted with a zero or negative one.
  MV_ASSERT(dst != nullptr || this->capacity == 0,
            "OverlayVertexWriter: a non-empty capacity needs a buffer");
}

// The returned vertices already count as written, so the caller has to fill all n of them.
OverlayVertex* OverlayVertexWriter::claim(std::int64_t n) {
  if (!hasRoom(n)) return nullptr;
  OverlayVertex* start = dst + count;
  count += n;
  return start;
}

void OverlayVertexWriter::writeQuad(Float2 a, Float2 b, Float2 c, Float2 d, Float4 color,
                                    Float4 params) {
  appendCornerQuad({a, kUvA, color}, {b, kUvB, color}, {c, kUvC, color}, {d, kUvD, color}, params);
}

void OverlayVertexWriter::writeTurnedQuad(float centerX, float centerY, float halfX, float halfY,
                                          float cosine, float sine, Float4 color, Float4 params) {
  const auto corner = [&](float lx, float ly) {
    // Turns a local point by the axis (cosine, sine) and then moves it to the centre. With centre
    // (10, 10) and axis (0, 1), the local corner (4, 2) lands at (8, 14).
    return Float2{centerX + lx * cosine - ly * sine, centerY + lx * sine + ly * cosine};
  };
  writeQuad(corner(-halfX, -halfY), corner(halfX, -halfY), corner(-halfX, halfY),
            corner(halfX, halfY), color, params);
}

void OverlayVertexWriter::appendQuad(float centerX, float centerY, float halfWidth,
                                     float halfHeight, Float4 color, Float4 params) {
  const float x0 = centerX - halfWidth;
  const float x1 = centerX + halfWidth;
  const float y0 = centerY - halfHeight;
  const float y1 = centerY + halfHeight;
  writeQuad({x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}, color, params);
}

void OverlayVertexWriter::appendRotatedQuad(float centerX, float centerY, float halfWidth,
                                            float halfHeight, float angle, Float4 color,
                                            Float4 params) {
  // Skip the trigonometry for a shape that cannot fit anyway.
  if (!hasRoom(kQuadVertexCount)) return;
  writeTurnedQuad(centerX, centerY, halfWidth, halfHeight, std::cos(angle), std::sin(angle), color,
                  params);
}

void OverlayVertexWriter::appendOrientedQuad(float centerX, float centerY, float halfLength,
                                             float halfWidth, float axisX, float axisY,
                                             Float4 color, Float4 params) {
  // The axis serves as cosine and sine without being normalised, so it must have length 1 to keep
  // the given size; (2, 0) would double both sides.
  writeTurnedQuad(centerX, centerY, halfLength, halfWidth, axisX, axisY, color, params);
}

void OverlayVertexWriter::appendCornerQuad(const OverlayCorner& a, const OverlayCorner& b,
                                           const OverlayCorner& c, const OverlayCorner& d,
                                           Float4 params) {
  // Space for the whole quad is taken at once, so a full buffer never ends in half a quad.
  OverlayVertex* v = claim(kQuadVertexCount);
  if (v == nullptr) return;
  const OverlayVertex va{a.position, a.uv, a.color, params};
  const OverlayVertex vb{b.position, b.uv, b.color, params};
  const OverlayVertex vc{c.position, c.uv, c.color, params};
  const OverlayVertex vd{d.position, d.uv, d.color, params};
  writeQuadTriangles(v, va, vb, vc, vd);
}

void OverlayVertexWriter::appendTriangle(const OverlayVertex& a, const OverlayVertex& b,
                                         const OverlayVertex& c) {
  OverlayVertex* v = claim(3);
  if (v == nullptr) return;
  v[0] = a;
  v[1] = b;
  v[2] = c;
}

void OverlayVertexWriter::appendLine(float x0, float y0, float x1, float y1, float halfWidth,
                                     Float4 color, float softness) {
  const float dx = x1 - x0;
  const float dy = y1 - y0;
  const float length = std::sqrt(dx * dx + dy * dy);
  // A segment with a non-finite end has no usable direction either and is skipped too.
  if (!(length > kDegenerateLineLength) || !std::isfinite(length)) return;
  // The offset is perpendicular to the segment, and uv x runs along it. From (0, 0) to (10, 0)
  // with halfWidth 2 it is (0, 2), so the line covers y from -2 to 2. The ends are flat and do not
  // reach past the end points.
  const Float2 offset = Float2{-dy / length, dx / length} * halfWidth;
  const Float2 p0{x0, y0};
  const Float2 p1{x1, y1};
  writeQuad(p0 - offset, p1 - offset, p0 + offset, p1 + offset, color,
            overlayParams(OverlayStyle::crisp, 0, 0, softness));
}

void OverlayVertexWriter::appendGlow(float centerX, float centerY, float radius, Float4 color,
                                     float aux) {
  // The halo touches the middle of each side of the quad; the corners lie outside the unit circle.
  appendQuad(centerX, centerY, radius, radius, color, overlayParams(OverlayStyle::glow, aux));
}

void OverlayVertexWriter::appendEllipse(float centerX, float centerY, float radiusX, float radiusY,
                                        Float4 color, float rotation, float shade, float aux) {
  // Here aux comes before shade, the reverse of this function's own parameters; swapping the two
  // would shade the disc by the wrong value.
  const Float4 params = overlayParams(OverlayStyle::smoothCircle, aux, shade, 0.08f);
  if (isAxisAligned(rotation)) {
    appendQuad(centerX, centerY, radiusX, radiusY, color, params);
  } else {
    appendRotatedQuad(centerX, centerY, radiusX, radiusY, rotation, color, params);
  }
}

void OverlayVertexWriter::appendSoftRect(float centerX, float centerY, float halfWidth,
                                         float halfHeight, float rotation, Float4 color,
                                         float softness) {
  const Float4 params = overlayParams(OverlayStyle::crisp, 0, 0, softness);
  // A rotation under the limit is drawn as none, which saves the cosine and sine.
  if (isAxisAligned(rotation)) {
    appendQuad(centerX, centerY, halfWidth, halfHeight, color, params);
  } else {
    appendRotatedQuad(centerX, centerY, halfWidth, halfHeight, rotation, color, params);
  }
}

}  // namespace mistvale
