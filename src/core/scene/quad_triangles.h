#pragma once

namespace mistvale {

// Writes a quad as the two triangles A-B-C and B-D-C, six vertices from `dst` on. The corners
// are A (left, top), B (right, top), C (left, bottom), D (right, bottom) in the shape's own
// axes; both the overlay and the sprite vertex programs expect this order.
template <typename Vertex>
constexpr void writeQuadTriangles(Vertex* dst, const Vertex& a, const Vertex& b, const Vertex& c,
                                  const Vertex& d) {
  dst[0] = a;
  dst[1] = b;
  dst[2] = c;
  dst[3] = b;
  dst[4] = d;
  dst[5] = c;
}

}  // namespace mistvale
