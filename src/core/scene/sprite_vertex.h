#pragma once

#include <cstddef>

#include "core/base/vector_types.h"

namespace mistvale {

// One vertex of a textured sprite quad, in the layout the sprite vertex program reads.
struct alignas(16) SpriteVertex {
  // Screen-local point (points, origin top-left, y down).
  Float2 position;
  // Texture coordinate; v = 0 is the image's top edge.
  Float2 uv;
  // Multiplied into the texture colour; alpha scales the sprite's opacity.
  Float4 tint;
  // x = warm golden rim lift (0 for none); y, z, w = 0.
  Float4 params;

  friend constexpr bool operator==(const SpriteVertex&, const SpriteVertex&) = default;
};

static_assert(sizeof(SpriteVertex) == 48, "SpriteVertex must match the shader's 48-byte layout");
static_assert(alignof(SpriteVertex) == 16, "SpriteVertex must be 16-byte aligned");
static_assert(offsetof(SpriteVertex, position) == 0);
static_assert(offsetof(SpriteVertex, uv) == 8);
static_assert(offsetof(SpriteVertex, tint) == 16);
static_assert(offsetof(SpriteVertex, params) == 32);

}  // namespace mistvale
