#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/base/enum_cases.h"

namespace mistvale {

// The vertex/fragment pairs of the scene. The particles have two: instanced quads of two
// triangles, and one point sprite per particle, which draws the same picture for less on a
// software rasterizer.
enum class SnowShaderPair { particles, drift, overlay, sprites, particlePoints };

template <>
struct EnumCases<SnowShaderPair> {
  static constexpr std::array values{SnowShaderPair::particles, SnowShaderPair::drift,
                                     SnowShaderPair::overlay, SnowShaderPair::sprites,
                                     SnowShaderPair::particlePoints};
};

enum class ShaderStage { vertex, fragment };

// The scene's GPU programs as one GLSL 3.30 text, compiled when a renderer is made. The text
// declares the records and all ten entry points; a program for one pair and stage is the
// text behind a short header that selects them by defines (`programSource`).
//
// The overlay and particle fragment stages draw many looks chosen per vertex (the overlay
// style; the particle kind, and for flakes the depth layer). A software rasterizer pays for
// every look's branch at every pixel, so the renderer also builds one fragment stage per look
// (a variant), in which the look is a constant and the other looks' code folds away.
struct SnowShaders {
  // The variant that chooses the look per vertex, for every pair.
  static constexpr int kAnyVariant = -1;
  // Looks numbered 0 to count - 1. The overlay's are its styles. The particles' are the
  // flake (kind 0) in each depth layer, far to near, then the other kinds in their order.
  static constexpr int kOverlayStyleCount = 9;
  static constexpr int kParticleKindCount = 8;
  static constexpr int kFlakeLayerCount = 3;
  static constexpr int kParticleLookCount = kParticleKindCount - 1 + kFlakeLayerCount;

  // The shared source text, without a #version line.
  static const std::string_view source;

  // The names of the pair's vertex and fragment entry points.
  [[nodiscard]] static std::string_view vertexEntryPoint(SnowShaderPair pair);
  [[nodiscard]] static std::string_view fragmentEntryPoint(SnowShaderPair pair);

  // The complete text of one stage of one pair, built from `text` (normally `source`). A
  // `variant` other than kAnyVariant makes the overlay or particle (quad or point) fragment
  // stage of that one look; the other stages ignore it.
  [[nodiscard]] static std::string programSource(std::string_view text, SnowShaderPair pair,
                                                 ShaderStage stage, int variant = kAnyVariant);
};

}  // namespace mistvale
