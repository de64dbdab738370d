#pragma once

namespace mistvale {

// Small single-precision vectors, laid out like the shading language's vec2 and vec4.
struct Float2 {
  float x = 0;
  float y = 0;

  friend constexpr bool operator==(const Float2&, const Float2&) = default;
};

struct Float4 {
  float x = 0;
  float y = 0;
  float z = 0;
  float w = 0;

  friend constexpr bool operator==(const Float4&, const Float4&) = default;
};

}  // namespace mistvale
