/*
 * Builds the complete set of OpenGL programs for a recipe, or nothing at all. create() first makes
 * one program per stage pair, then, if the recipe asks for it, one per overlay style and particle
 * look. Each program goes through the same path: compile both stages, link, attach the uniform
 * blocks to their fixed binding points, store. The finished set is handed out as const and
 * remembers its recipe, so that isMadeFrom() can tell whether another renderer may share it.
 */
#include "core/render/snow_program_set.h"

#include <optional>
#include <string>

#include "core/base/log.h"

namespace mistvale {

namespace {

void bindUniformBlock(const GlProgram& program, const char* name, GLuint binding) {
  // GLSL 3.30 cannot state a block's binding point in the shader text, so it is looked up by name
  // and set after linking. The text declares PointSpriteUniforms for the particle-point pair only,
  // so other programs have no index for it and are skipped.
  const GLuint index = glGetUniformBlockIndex(program.id(), name);
  // A stage pair that does not read the block has it optimised away.
  if (index != GL_INVALID_INDEX) glUniformBlockBinding(program.id(), index, binding);
}

void bindUniformBlocks(const GlProgram& program) {
  bindUniformBlock(program, "RenderUniforms", SnowProgramSet::kRenderUniformsBinding);
  bindUniformBlock(program, "FrostWipeUniforms", SnowProgramSet::kFrostWipeUniformsBinding);
  bindUniformBlock(program, "PointSpriteUniforms", SnowProgramSet::kPointSpriteUniformsBinding);
}

}  // namespace

std::shared_ptr<const SnowProgramSet> SnowProgramSet::create(const Recipe& recipe) {
  // std::make_shared could not reach the private constructor. On a failed build this pointer
  // releases the programs made so far.
  std::shared_ptr<SnowProgramSet> set(new SnowProgramSet());
  // A copy, because the recipe holds only a view and isMadeFrom() compares the text later.
  set->shaderSource_ = std::string(recipe.shaderSource);
  set->programPerLook_ = recipe.programPerLook;
  set->particlesAsPoints_ = recipe.particlesAsPoints;
  if (!set->makePairs(recipe.shaderSource)) return nullptr;
  if (set->programPerLook_) {
    // The particle looks' own programs are made for the shape that draws nearly every
    // particle.
    if (!makeLooks(recipe.shaderSource, SnowShaderPair::overlay, set->overlayStyles_) ||
        !makeLooks(
            recipe.shaderSource,
            set->particlesAsPoints_ ? SnowShaderPair::particlePoints : SnowShaderPair::particles,
            set->particleLooks_)) {
      return nullptr;
    }
  }
  return set;
}

bool SnowProgramSet::isMadeFrom(const Recipe& recipe) const {
  // The text is compared by content, so equal sources held in different buffers match; the cheap
  // flags are tested first.
  return programPerLook_ == recipe.programPerLook &&
         particlesAsPoints_ == recipe.particlesAsPoints && shaderSource_ == recipe.shaderSource;
}

bool SnowProgramSet::makePairs(std::string_view shaderSource) {
  // Every stage is compiled before any program is linked, as one shader library would be.
  struct CompiledPair {
    std::optional<GlShader> vertex;
    std::optional<GlShader> fragment;
  };
  std::array<CompiledPair, EnumCases<SnowShaderPair>::values.size()> compiled;
  for (SnowShaderPair pair : EnumCases<SnowShaderPair>::values) {
    CompiledPair& stages = compiled[static_cast<std::size_t>(pair)];
    for (ShaderStage stage : {ShaderStage::vertex, ShaderStage::fragment}) {
      const bool vertex = stage == ShaderStage::vertex;
      Result<GlShader> shader =
          GlShader::compile(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER,
                            SnowShaders::programSource(shaderSource, pair, stage));
      if (!shader) {
        const std::string_view entry =
            vertex ? SnowShaders::vertexEntryPoint(pair) : SnowShaders::fragmentEntryPoint(pair);
        logError("Mistvale OpenGL shader compilation failed: " + std::string(entry) + ": " +
                 shader.error().message);
        return false;
      }
      (vertex ? stages.vertex : stages.fragment) = std::move(*shader);
    }
  }
  for (SnowShaderPair pair : EnumCases<SnowShaderPair>::values) {
    const CompiledPair& stages = compiled[static_cast<std::size_t>(pair)];
    // Both optionals are filled here: the loop above returns at the first stage that fails to
    // compile.
    Result<GlProgram> program = linkProgram(*stages.vertex, *stages.fragment);
    if (!program) {
      logError("Mistvale OpenGL pipeline creation failed: " +
               std::string(SnowShaders::vertexEntryPoint(pair)) + " + " +
               std::string(SnowShaders::fragmentEntryPoint(pair)) + ": " + program.error().message);
      return false;
    }
    bindUniformBlocks(*program);
    if (pair == SnowShaderPair::sprites) {
      // glUniform1i writes to the program in use, so the program is made current for the call and
      // released again. The value stays with the program, and drawing need not set it.
      glUseProgram(program->id());
      glUniform1i(glGetUniformLocation(program->id(), "spriteTexture"), kSpriteTextureUnit);
      glUseProgram(0);
    }
    pairs_[static_cast<std::size_t>(pair)] = std::move(*program);
  }
  return true;
}

// The vertex stage is the same for every look, so it is compiled once and linked with each
// fragment stage. The span's length sets how many looks are made, and an index in it is the
// variant number passed to programSource(), so array order and variant numbering must agree.
bool SnowProgramSet::makeLooks(std::string_view shaderSource, SnowShaderPair pair,
                               std::span<GlProgram> programs) {
  Result<GlShader> vertex = GlShader::compile(
      GL_VERTEX_SHADER, SnowShaders::programSource(shaderSource, pair, ShaderStage::vertex));
  if (!vertex) {
    logError("Mistvale OpenGL shader compilation failed: " +
             std::string(SnowShaders::vertexEntryPoint(pair)) + ": " + vertex.error().message);
    return false;
  }
  for (std::size_t look = 0; look < programs.size(); ++look) {
    Result<GlShader> fragment = GlShader::compile(
        GL_FRAGMENT_SHADER, SnowShaders::programSource(shaderSource, pair, ShaderStage::fragment,
                                                       static_cast<int>(look)));
    if (!fragment) {
      logError("Mistvale OpenGL shader compilation failed: " +
               std::string(SnowShaders::fragmentEntryPoint(pair)) + " for look " +
               std::to_string(look) + ": " + fragment.error().message);
      return false;
    }
    Result<GlProgram> program = linkProgram(*vertex, *fragment);
    if (!program) {
      logError("Mistvale OpenGL pipeline creation failed: " +
               std::string(SnowShaders::vertexEntryPoint(pair)) + " + " +
               std::string(SnowShaders::fragmentEntryPoint(pair)) + " for look " +
               std::to_string(look) + ": " + program.error().message);
      return false;
    }
    bindUniformBlocks(*program);
    programs[look] = std::move(*program);
  }
  return true;
}

}  // namespace mistvale
