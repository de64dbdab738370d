/*
 * Expands one sprite request into the vertices of two textured triangles, measuring the corners
 * from the anchor, rotating them about the pivot and pairing them with texture coordinates.
 */
#include "core/scene/sprite_draw_command.h"

#include <cmath>
#include <utility>

#include "core/scene/quad_triangles.h"

namespace mistvale {

void SpriteDrawCommand::appendVertices(std::span<SpriteVertex, vertexCount> destination) const {
  const float s = std::sin(rotation);
  const float c = std::cos(rotation);
  // With size (40, 20) and anchor (0.5, 1), x runs from -20 to 20 and y from -20 to 0.
  const float left = -anchor.x * size.x;
  const float right = (1 - anchor.x) * size.x;
  const float top = -anchor.y * size.y;
  const float bottom = (1 - anchor.y) * size.y;
  const auto place = [&](float lx, float ly) {
    return Float2{pivot.x + lx * c - ly * s, pivot.y + lx * s + ly * c};
  };
  float uLeft = uvRange.x;
  float uRight = uvRange.y;
  // Only the u values trade places; the corners and the anchor stay put.
  if (flipX) std::swap(uLeft, uRight);
  const Float4 params{warmGlow, 0, 0, 0};
  const SpriteVertex topLeft{place(left, top), {uLeft, 0}, tint, params};
  const SpriteVertex topRight{place(right, top), {uRight, 0}, tint, params};
  const SpriteVertex bottomLeft{place(left, bottom), {uLeft, 1}, tint, params};
  const SpriteVertex bottomRight{place(right, bottom), {uRight, 1}, tint, params};
  writeQuadTriangles(destination.data(), topLeft, topRight, bottomLeft, bottomRight);
}

}  // namespace mistvale
