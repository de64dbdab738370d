#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/render/gl_objects.h"
#include "core/render/snow_shaders.h"

namespace mistvale {

// Every program a renderer draws with, compiled and linked once: one per stage pair and, with
// programs per look, one per overlay style and one per particle look. The renderers of the
// monitors drawn in one context share one set, so each program and the driver's code built
// for it exist once however many monitors there are. Held through shared_ptr by the renderers
// that draw with it; the context it was made in must be current when the last of them lets
// go. Main thread only.
class SnowProgramSet {
public:
  // The uniform-buffer binding points every program reads its blocks at, numbered like the
  // buffer indices of the shared layout: RenderUniforms at 1 for every pass,
  // FrostWipeUniforms at 2 for the overlay pass, PointSpriteUniforms at 3 for particles
  // drawn as points; and the texture unit the sprites are sampled from.
  static constexpr unsigned kRenderUniformsBinding = 1;
  static constexpr unsigned kFrostWipeUniformsBinding = 2;
  static constexpr unsigned kPointSpriteUniformsBinding = 3;
  static constexpr int kSpriteTextureUnit = 0;

  // What a set is made from: the shading-language text, whether each overlay style and
  // particle look gets a program of its own, and the particle shape those look programs draw
  // (points, or instanced quads).
  struct Recipe {
    std::string_view shaderSource = SnowShaders::source;
    bool programPerLook = true;
    bool particlesAsPoints = true;
  };

  // Compiles and links every program of the recipe in the current context; none (after one
  // log line naming the stage or program that failed) when any of them fails.
  [[nodiscard]] static std::shared_ptr<const SnowProgramSet> create(const Recipe& recipe);

  SnowProgramSet(const SnowProgramSet&) = delete;
  SnowProgramSet& operator=(const SnowProgramSet&) = delete;

  // Whether this set is what `recipe` would make: a renderer asking for that recipe may draw
  // with it.
  [[nodiscard]] bool isMadeFrom(const Recipe& recipe) const;
  [[nodiscard]] bool programPerLook() const { return programPerLook_; }
  [[nodiscard]] bool particlesAsPoints() const { return particlesAsPoints_; }

  [[nodiscard]] const GlProgram& pair(SnowShaderPair which) const {
    return pairs_[static_cast<std::size_t>(which)];
  }
  // Empty without programs per look.
  [[nodiscard]] std::span<const GlProgram> overlayStyles() const {
    return programPerLook_ ? std::span<const GlProgram>(overlayStyles_)
                           : std::span<const GlProgram>();
  }
  [[nodiscard]] std::span<const GlProgram> particleLooks() const {
    return programPerLook_ ? std::span<const GlProgram>(particleLooks_)
                           : std::span<const GlProgram>();
  }

private:
  SnowProgramSet() = default;

  [[nodiscard]] bool makePairs(std::string_view shaderSource);
  [[nodiscard]] static bool makeLooks(std::string_view shaderSource, SnowShaderPair pair,
                                      std::span<GlProgram> programs);

  std::string shaderSource_;
  bool programPerLook_ = true;
  bool particlesAsPoints_ = true;
  std::array<GlProgram, EnumCases<SnowShaderPair>::values.size()> pairs_;
  std::array<GlProgram, SnowShaders::kOverlayStyleCount> overlayStyles_;
  std::array<GlProgram, SnowShaders::kParticleLookCount> particleLooks_;
};

}  // namespace mistvale
