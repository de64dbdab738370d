#pragma once

#include <span>

#include "core/base/vector_types.h"
#include "core/scene/mistvale_sprite_kind.h"
#include "core/scene/sprite_vertex.h"

namespace mistvale {

// A feature system's request for one textured sprite quad this frame. The renderer expands
// it into six vertices and draws them with the texture of `kind` bound.
struct SpriteDrawCommand {
  static constexpr int vertexCount = 6;

  // Writes the six vertices of the quad: top-left, top-right, bottom-left, top-right,
  // bottom-right, bottom-left. The fixed extent puts the room check on the caller, which
  // stops filling its sprite buffer before it could overflow.
  void appendVertices(std::span<SpriteVertex, vertexCount> destination) const;

  friend bool operator==(const SpriteDrawCommand&, const SpriteDrawCommand&) = default;

  MistvaleSpriteKind kind = MistvaleSpriteKind::santaSleigh;
  // Screen-local point about which the sprite is placed and rotated.
  Float2 pivot;
  // Width and height in points.
  Float2 size;
  // The point of the sprite that sits on the pivot, as fractions of the size: (0, 0) the
  // top-left corner, (0.5, 1) the bottom centre.
  Float2 anchor;
  // Radians; with y down a positive angle turns clockwise.
  float rotation = 0;
  // Mirror the image horizontally.
  bool flipX = false;
  // Copied into every vertex.
  Float4 tint{1, 1, 1, 1};
  // Copied into params.x of every vertex.
  float warmGlow = 0;
  // Horizontal texture range (u at the left edge, u at the right edge) of the unflipped
  // sprite.
  Float2 uvRange{0, 1};
};

}  // namespace mistvale
