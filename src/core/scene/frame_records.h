#pragma once

#include <array>
#include <cstddef>

#include "core/base/vector_types.h"

namespace mistvale {

// The records the simulation writes into the GPU buffers of a frame slot. They mirror the
// shading language's declarations byte for byte: a 2-float vector takes 8 bytes, a 4-float
// vector 16 bytes with 16-byte alignment, little-endian. The static_asserts below pin every
// offset, because a silent layout change would only show as garbage on screen.

// One drawn particle of the instanced particle pass.
struct alignas(16) ParticleInstance {
  Float2 position;      // centre, screen-local points (y down)
  Float2 sizeAndPhase;  // x: radius in points; y: rotation or phase in radians
  Float4 color;         // straight RGBA, 0…1
  Float4 meta;          // x: kind; y: depth layer; z: edge softness; w: stretch or twinkle

  friend constexpr bool operator==(const ParticleInstance&, const ParticleInstance&) = default;
};

static_assert(sizeof(ParticleInstance) == 48);
static_assert(alignof(ParticleInstance) == 16);
static_assert(offsetof(ParticleInstance, position) == 0);
static_assert(offsetof(ParticleInstance, sizeAndPhase) == 8);
static_assert(offsetof(ParticleInstance, color) == 16);
static_assert(offsetof(ParticleInstance, meta) == 32);

// The particle kinds carried in ParticleInstance::meta.x, in burst particles and in burst
// requests, as the particle shader reads them.
namespace particle_kind {
inline constexpr float kFlake = 0;
inline constexpr float kSparkle = 1;
inline constexpr float kPetal = 2;
inline constexpr float kSnowball = 3;
inline constexpr float kIceShard = 4;
inline constexpr float kConfetti = 5;
inline constexpr float kSteamPuff = 6;
inline constexpr float kHeart = 7;
inline constexpr int kCount = 8;
}  // namespace particle_kind

// Which of `count` looks a float code (a particle kind, a flake layer, an overlay style)
// names, read as the shaders' chains of comparisons read it: below 0.5 is the first, below 1.5
// the second and so on; the last takes everything else, NaN included.
constexpr int shaderLook(float code, int count) {
  for (int look = 0; look + 1 < count; ++look) {
    if (code < static_cast<float>(look) + 0.5f) return look;
  }
  return count - 1;
}

// The looks a particle is drawn with, each by a program of its own: the flake in each of its
// depth layers (meta.y: far, mid, near), then the other kinds in their order.
namespace particle_look {
inline constexpr int kFlakeLayers = 3;
inline constexpr int kCount = particle_kind::kCount - 1 + kFlakeLayers;

// The look of a particle's kind and layer codes.
constexpr int of(float kind, float layer) {
  const int k = shaderLook(kind, particle_kind::kCount);
  return k == 0 ? shaderLook(layer, kFlakeLayers) : k - 1 + kFlakeLayers;
}
}  // namespace particle_look

// One vertex of the piled-snow triangles.
struct alignas(16) DriftVertex {
  Float2 position;  // screen-local points
  Float2 uv;        // u: edge fade 0…1; v: 0 at the bottom of the pile, 1 at its crest
  Float4 color;     // straight RGBA

  friend constexpr bool operator==(const DriftVertex&, const DriftVertex&) = default;
};

static_assert(sizeof(DriftVertex) == 32);
static_assert(offsetof(DriftVertex, position) == 0);
static_assert(offsetof(DriftVertex, uv) == 8);
static_assert(offsetof(DriftVertex, color) == 16);

// The uniforms every pass receives.
struct alignas(8) RenderUniforms {
  constexpr RenderUniforms() = default;
  constexpr RenderUniforms(Float2 viewportSize, float time)
      : viewportSize(viewportSize), time(time), padding(0) {}

  Float2 viewportSize;  // the simulation's size in points
  float time = 0;       // seconds; a phase the shaders feed to periodic functions only
  float padding = 0;

  friend constexpr bool operator==(const RenderUniforms&, const RenderUniforms&) = default;
};

static_assert(sizeof(RenderUniforms) == 16);
static_assert(offsetof(RenderUniforms, viewportSize) == 0);
static_assert(offsetof(RenderUniforms, time) == 8);
static_assert(offsetof(RenderUniforms, padding) == 12);

// The frost wipes of the overlay pass: per entry the centre (x, y) in screen-local points,
// the radius (z) and the clearing strength 0…1 (w). Unused entries are all zero.
struct alignas(16) FrostWipeUniforms {
  static constexpr std::size_t kMaxWipes = 16;

  std::array<Float4, kMaxWipes> wipes{};

  static const FrostWipeUniforms zero;

  friend constexpr bool operator==(const FrostWipeUniforms&, const FrostWipeUniforms&) = default;
};

inline constexpr FrostWipeUniforms FrostWipeUniforms::zero{};

static_assert(sizeof(FrostWipeUniforms) == 256);
static_assert(offsetof(FrostWipeUniforms, wipes) == 0);

}  // namespace mistvale
