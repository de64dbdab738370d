#include "core/render/gl_snow_renderer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/base/log.h"
#include "core/scene/snow_simulation.h"

namespace mistvale {

namespace {

// The uniform-buffer binding points, numbered like the buffer indices of the shared layout:
// RenderUniforms at 1 for every pass, FrostWipeUniforms at 2 for the overlay pass.
constexpr GLuint kRenderUniformsBinding = 1;
constexpr GLuint kFrostWipeUniformsBinding = 2;
constexpr GLint kSpriteTextureUnit = 0;

std::size_t pipelineIndex(SnowShaderPair pair) {
  return static_cast<std::size_t>(pair);
}

struct Attribute {
  GLuint location;
  GLint components;
  std::size_t offset;
};

// Points the vertex array's attributes at `buffer`, one record of `stride` bytes per vertex,
// or per instance when `divisor` is 1, starting `start` bytes into the buffer.
void describeRecords(const GlVertexArray& array, const GlBuffer& buffer, std::size_t stride,
                     std::span<const Attribute> attributes, GLuint divisor, std::size_t start = 0) {
  glBindVertexArray(array.id());
  glBindBuffer(GL_ARRAY_BUFFER, buffer.id());
  for (const Attribute& attribute : attributes) {
    glEnableVertexAttribArray(attribute.location);
    glVertexAttribPointer(attribute.location, attribute.components, GL_FLOAT, GL_FALSE,
                          static_cast<GLsizei>(stride),
                          reinterpret_cast<const void*>(start + attribute.offset));
    glVertexAttribDivisor(attribute.location, divisor);
  }
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// The look a program variant is made for, read from a record's code exactly as the any-look
// program's chain of comparisons reads it: below 0.5 is the first look, below 1.5 the second
// and so on; the last look takes everything else, NaN included.
int lookVariant(float code, int lookCount) {
  for (int look = 0; look + 1 < lookCount; ++look) {
    if (code < static_cast<float>(look) + 0.5f) return look;
  }
  return lookCount - 1;
}

// A run of particles of one kind shorter than this is drawn by the any-look program together
// with its neighbours. Each run of instances needs its records pointed at anew, which costs
// the software rasterizer more than the run's pixels save unless the run is long: a
// sprinkling of sparkles among the flakes (runs of some twenty-five) measured 89 ms of CPU
// per frame split into runs against 33 ms drawn in one call.
constexpr int kShortestParticleRun = 64;

// Maps the first `capacity` records of `buffer` for writing, lets `fill` write into them and
// returns how many it wrote. The slot's fence guarantees that the GPU no longer reads the
// buffer, so the mapping skips the driver's synchronisation; only the written bytes are
// flushed. A buffer that cannot be mapped, or whose contents were lost while mapped, counts
// as empty for the frame.
template <typename Record, typename Fill>
int writeMapped(const GlBuffer& buffer, int capacity, Fill&& fill) {
  glBindBuffer(GL_ARRAY_BUFFER, buffer.id());
  void* mapped =
      glMapBufferRange(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(sizeof(Record)) * capacity,
                       GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_FLUSH_EXPLICIT_BIT |
                           GL_MAP_INVALIDATE_RANGE_BIT);
  int count = 0;
  if (mapped != nullptr) {
    if (reinterpret_cast<std::uintptr_t>(mapped) % alignof(Record) == 0) {
      count = std::clamp(
          fill(std::span<Record>(static_cast<Record*>(mapped), static_cast<std::size_t>(capacity))),
          0, capacity);
      if (count > 0) {
        glFlushMappedBufferRange(GL_ARRAY_BUFFER, 0,
                                 static_cast<GLsizeiptr>(sizeof(Record)) * count);
      }
    }
    if (glUnmapBuffer(GL_ARRAY_BUFFER) != GL_TRUE) count = 0;
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return count;
}

[[nodiscard]] bool allocate(GlBuffer& buffer, GLenum target, std::size_t bytes) {
  buffer = GlBuffer::create();
  if (!buffer) return false;
  glBindBuffer(target, buffer.id());
  glBufferData(target, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_DRAW);
  glBindBuffer(target, 0);
  return true;
}

template <typename Value>
void upload(const GlBuffer& buffer, const Value& value, GLuint binding) {
  glBindBuffer(GL_UNIFORM_BUFFER, buffer.id());
  glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(Value), &value);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);
  glBindBufferBase(GL_UNIFORM_BUFFER, binding, buffer.id());
}

void bindUniformBlock(const GlProgram& program, const char* name, GLuint binding) {
  const GLuint index = glGetUniformBlockIndex(program.id(), name);
  // A stage pair that does not read the block has it optimised away.
  if (index != GL_INVALID_INDEX) glUniformBlockBinding(program.id(), index, binding);
}

constexpr Attribute kParticleAttributes[] = {
    {0, 2, offsetof(ParticleInstance, position)},
    {1, 2, offsetof(ParticleInstance, sizeAndPhase)},
    {2, 4, offsetof(ParticleInstance, color)},
    {3, 4, offsetof(ParticleInstance, meta)},
};
constexpr Attribute kDriftAttributes[] = {
    {0, 2, offsetof(DriftVertex, position)},
    {1, 2, offsetof(DriftVertex, uv)},
    {2, 4, offsetof(DriftVertex, color)},
};
constexpr Attribute kOverlayAttributes[] = {
    {0, 2, offsetof(OverlayVertex, position)},
    {1, 2, offsetof(OverlayVertex, uv)},
    {2, 4, offsetof(OverlayVertex, color)},
    {3, 4, offsetof(OverlayVertex, params)},
};
constexpr Attribute kSpriteAttributes[] = {
    {0, 2, offsetof(SpriteVertex, position)},
    {1, 2, offsetof(SpriteVertex, uv)},
    {2, 4, offsetof(SpriteVertex, tint)},
    {3, 4, offsetof(SpriteVertex, params)},
};

// The scene's writers fill the records up to the buffers' sizes.
static_assert(SnowSimulation::maxParticleInstances == GLSnowRenderer::kMaxParticleInstances);
static_assert(SnowSimulation::kMaxDriftVertices == GLSnowRenderer::kMaxDriftVertices);
static_assert(SnowSimulation::kMaxOverlayVertices == GLSnowRenderer::kMaxOverlayVertices);

}  // namespace

GLSnowRenderer::~GLSnowRenderer() = default;

std::unique_ptr<GLSnowRenderer> GLSnowRenderer::create(GLSnowRendererOptions options) {
  std::unique_ptr<GLSnowRenderer> renderer(new GLSnowRenderer());
  renderer->programPerLook_ = options.programPerLook;
  renderer->particleRuns_.runs.resize(kMaxParticleInstances);
  renderer->overlayRuns_.runs.resize(kMaxOverlayVertices / 3);
  renderer->inFlightFences_ =
      options.fences ? std::move(options.fences) : std::make_unique<GlFrameSlotFences>();

  // Every stage is compiled before any program is linked, as one shader library would be.
  struct CompiledPair {
    std::optional<GlShader> vertex;
    std::optional<GlShader> fragment;
  };
  std::array<CompiledPair, 4> compiled;
  for (SnowShaderPair pair : EnumCases<SnowShaderPair>::values) {
    for (ShaderStage stage : {ShaderStage::vertex, ShaderStage::fragment}) {
      const bool vertex = stage == ShaderStage::vertex;
      Result<GlShader> shader =
          GlShader::compile(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER,
                            SnowShaders::programSource(options.shaderSource, pair, stage));
      if (!shader) {
        const std::string_view entry =
            vertex ? SnowShaders::vertexEntryPoint(pair) : SnowShaders::fragmentEntryPoint(pair);
        logError("Mistvale OpenGL shader compilation failed: " + std::string(entry) + ": " +
                 shader.error().message);
        return nullptr;
      }
      (vertex ? compiled[pipelineIndex(pair)].vertex : compiled[pipelineIndex(pair)].fragment) =
          std::move(*shader);
    }
  }
  for (SnowShaderPair pair : EnumCases<SnowShaderPair>::values) {
    const CompiledPair& stages = compiled[pipelineIndex(pair)];
    Result<GlProgram> program = linkProgram(*stages.vertex, *stages.fragment);
    if (!program) {
      logError("Mistvale OpenGL pipeline creation failed: " +
               std::string(SnowShaders::vertexEntryPoint(pair)) + " + " +
               std::string(SnowShaders::fragmentEntryPoint(pair)) + ": " + program.error().message);
      return nullptr;
    }
    bindUniformBlock(*program, "RenderUniforms", kRenderUniformsBinding);
    bindUniformBlock(*program, "FrostWipeUniforms", kFrostWipeUniformsBinding);
    if (pair == SnowShaderPair::sprites) {
      glUseProgram(program->id());
      glUniform1i(glGetUniformLocation(program->id(), "spriteTexture"), kSpriteTextureUnit);
      glUseProgram(0);
    }
    renderer->pipelines_[pipelineIndex(pair)].program = std::move(*program);
  }
  if (renderer->programPerLook_ && !renderer->makeLookPrograms(options.shaderSource)) {
    return nullptr;
  }

  if (!renderer->makeBuffers()) return nullptr;
  renderer->spriteAtlas_ = std::make_unique<SpriteTextureAtlas>(options.spriteDirectory);
  return renderer;
}

bool GLSnowRenderer::makeLookPrograms(std::string_view shaderSource) {
  const auto make = [&](SnowShaderPair pair, std::span<GlProgram> programs) {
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
      bindUniformBlock(*program, "RenderUniforms", kRenderUniformsBinding);
      bindUniformBlock(*program, "FrostWipeUniforms", kFrostWipeUniformsBinding);
      programs[look] = std::move(*program);
    }
    return true;
  };
  return make(SnowShaderPair::overlay, overlayStylePrograms_) &&
         make(SnowShaderPair::particles, particleKindPrograms_);
}

void GLSnowRenderer::LookRuns::add(int variant, int first, int count) {
  if (size > 0) {
    LookRun& last = runs[static_cast<std::size_t>(size - 1)];
    if (last.variant == variant && last.first + last.count == first) {
      last.count += count;
      return;
    }
  }
  runs[static_cast<std::size_t>(size++)] = {variant, first, count};
}

void GLSnowRenderer::findParticleRuns(std::span<const ParticleInstance> instances) {
  particleRuns_.clear();
  const int count = static_cast<int>(instances.size());
  if (count == 0) return;
  if (!programPerLook_) {
    particleRuns_.add(SnowShaders::kAnyVariant, 0, count);
    return;
  }
  int first = 0;
  while (first < count) {
    const int kind = lookVariant(instances[static_cast<std::size_t>(first)].meta.x,
                                 SnowShaders::kParticleKindCount);
    int end = first + 1;
    while (end < count && lookVariant(instances[static_cast<std::size_t>(end)].meta.x,
                                      SnowShaders::kParticleKindCount) == kind) {
      ++end;
    }
    const int length = end - first;
    particleRuns_.add(length >= kShortestParticleRun ? kind : SnowShaders::kAnyVariant, first,
                      length);
    first = end;
  }
}

void GLSnowRenderer::findOverlayRuns(std::span<const OverlayVertex> vertices) {
  overlayRuns_.clear();
  const int count = static_cast<int>(vertices.size());
  if (count == 0) return;
  if (!programPerLook_) {
    overlayRuns_.add(SnowShaders::kAnyVariant, 0, count);
    return;
  }
  for (int first = 0; first < count; first += 3) {
    const int length = std::min(3, count - first);
    const auto style = [&](int i) {
      return lookVariant(vertices[static_cast<std::size_t>(first + i)].params.x,
                         SnowShaders::kOverlayStyleCount);
    };
    int variant = style(0);
    // The style is interpolated across a triangle: one whose corners differ needs the
    // program that reads it per fragment.
    for (int i = 1; i < length; ++i) {
      if (style(i) != variant) variant = SnowShaders::kAnyVariant;
    }
    overlayRuns_.add(variant, first, length);
  }
}

void GLSnowRenderer::pointParticleRecordsAt(const FrameSlot& slot, int firstInstance) const {
  describeRecords(slot.particleArray, slot.particleBuffer, sizeof(ParticleInstance),
                  kParticleAttributes, 1,
                  sizeof(ParticleInstance) * static_cast<std::size_t>(firstInstance));
}

bool GLSnowRenderer::makeBuffers() {
  while (glGetError() != GL_NO_ERROR) {
  }
  for (FrameSlot& slot : slots_) {
    if (!allocate(slot.particleBuffer, GL_ARRAY_BUFFER,
                  sizeof(ParticleInstance) * kMaxParticleInstances) ||
        !allocate(slot.driftBuffer, GL_ARRAY_BUFFER, sizeof(DriftVertex) * kMaxDriftVertices) ||
        !allocate(slot.overlayBuffer, GL_ARRAY_BUFFER,
                  sizeof(OverlayVertex) * kMaxOverlayVertices) ||
        !allocate(slot.spriteBuffer, GL_ARRAY_BUFFER, sizeof(SpriteVertex) * kMaxSpriteVertices) ||
        !allocate(slot.renderUniforms, GL_UNIFORM_BUFFER, sizeof(RenderUniforms)) ||
        !allocate(slot.frostWipeUniforms, GL_UNIFORM_BUFFER, sizeof(FrostWipeUniforms))) {
      return false;
    }
    slot.particleArray = GlVertexArray::create();
    slot.driftArray = GlVertexArray::create();
    slot.overlayArray = GlVertexArray::create();
    slot.spriteArray = GlVertexArray::create();
    if (!slot.particleArray || !slot.driftArray || !slot.overlayArray || !slot.spriteArray) {
      return false;
    }
    describeRecords(slot.particleArray, slot.particleBuffer, sizeof(ParticleInstance),
                    kParticleAttributes, 1);
    describeRecords(slot.driftArray, slot.driftBuffer, sizeof(DriftVertex), kDriftAttributes, 0);
    describeRecords(slot.overlayArray, slot.overlayBuffer, sizeof(OverlayVertex),
                    kOverlayAttributes, 0);
    describeRecords(slot.spriteArray, slot.spriteBuffer, sizeof(SpriteVertex), kSpriteAttributes,
                    0);
  }
  return glGetError() == GL_NO_ERROR;
}

bool GLSnowRenderer::isNextSlotInFlight() {
  return inFlightFences_->isInFlight(frameSlotIndex_);
}

SpriteKindSet GLSnowRenderer::availableSpriteKinds() const {
  return spriteAtlas_->availableKinds();
}

void GLSnowRenderer::drawFrame(const SnowFrameRecords& records, PixelSize size) {
  const int slotIndex = frameSlotIndex_;
  frameSlotIndex_ = (slotIndex + 1) % FrameSlotFences::kSlotCount;
  FrameSlot& slot = slots_[static_cast<std::size_t>(slotIndex)];
  fillSlot(slot, records);
  encodePasses(slot, records, size);
  inFlightFences_->frameSubmitted(slotIndex);
}

void GLSnowRenderer::dropFrame() {
  frameSlotIndex_ = (frameSlotIndex_ + 1) % FrameSlotFences::kSlotCount;
}

void GLSnowRenderer::fillSlot(FrameSlot& slot, const SnowFrameRecords& records) {
  // The looks are read from the records to split the draws, never from mapped memory, and
  // the written records are copied into the mapped buffers in one go.
  const auto copyInto = [](const auto& written) {
    return [&written](auto destination) {
      const std::size_t count = std::min(written.size(), destination.size());
      std::copy_n(written.begin(), count, destination.begin());
      return static_cast<int>(count);
    };
  };
  const std::span<const ParticleInstance> particles = records.writtenParticles();
  particleCount_ = particles.empty()
                       ? 0
                       : writeMapped<ParticleInstance>(slot.particleBuffer, kMaxParticleInstances,
                                                       copyInto(particles));
  findParticleRuns(particles.first(static_cast<std::size_t>(particleCount_)));
  const std::span<const DriftVertex> drift = records.writtenDriftVertices();
  driftCount_ = drift.empty() ? 0
                              : writeMapped<DriftVertex>(slot.driftBuffer, kMaxDriftVertices,
                                                         copyInto(drift));
  const std::span<const OverlayVertex> overlay = records.writtenOverlayVertices();
  overlayCount_ = overlay.empty() ? 0
                                  : writeMapped<OverlayVertex>(
                                        slot.overlayBuffer, kMaxOverlayVertices, copyInto(overlay));
  findOverlayRuns(overlay.first(static_cast<std::size_t>(overlayCount_)));
  spriteRangeCount_ = 0;
  if (records.spriteCommands.empty()) return;
  const int vertexCount = writeMapped<SpriteVertex>(
      slot.spriteBuffer, kMaxSpriteVertices, [&](std::span<SpriteVertex> vertices) {
        int offset = 0;
        for (const SpriteDrawCommand& command : records.spriteCommands) {
          if (offset >= kSpriteVertexLimit) break;
          command.appendVertices(vertices.subspan(static_cast<std::size_t>(offset))
                                     .first<SpriteDrawCommand::vertexCount>());
          reusableSpriteRanges_[static_cast<std::size_t>(spriteRangeCount_++)] = {
              command.kind, offset, SpriteDrawCommand::vertexCount};
          offset += SpriteDrawCommand::vertexCount;
        }
        return offset;
      });
  // A buffer that could not be written draws no sprites this frame.
  if (vertexCount == 0) spriteRangeCount_ = 0;
}

void GLSnowRenderer::encodePasses(const FrameSlot& slot, const SnowFrameRecords& records,
                                  PixelSize size) {
  drawCalls_ = 0;
  glViewport(0, 0, size.width, size.height);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_CULL_FACE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // The target starts transparent, so a frame with nothing to draw leaves it clear.
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  // Premultiplied colour over what is there: one, one minus source alpha.
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

  upload(slot.renderUniforms, records.uniforms, kRenderUniformsBinding);
  const auto use = [&](SnowShaderPair pair, const GlVertexArray& array) {
    glUseProgram(pipelines_[pipelineIndex(pair)].program.id());
    glBindVertexArray(array.id());
  };

  if (driftCount_ > 0) {
    use(SnowShaderPair::drift, slot.driftArray);
    glDrawArrays(GL_TRIANGLES, 0, driftCount_);
    ++drawCalls_;
  }
  if (overlayCount_ > 0) {
    upload(slot.frostWipeUniforms, records.frostWipe, kFrostWipeUniformsBinding);
    use(SnowShaderPair::overlay, slot.overlayArray);
    GLuint current = pipelines_[pipelineIndex(SnowShaderPair::overlay)].program.id();
    for (int i = 0; i < overlayRuns_.size; ++i) {
      const LookRun& run = overlayRuns_.runs[static_cast<std::size_t>(i)];
      const GLuint program =
          run.variant == SnowShaders::kAnyVariant
              ? pipelines_[pipelineIndex(SnowShaderPair::overlay)].program.id()
              : overlayStylePrograms_[static_cast<std::size_t>(run.variant)].id();
      if (program != current) glUseProgram(program);
      current = program;
      glDrawArrays(GL_TRIANGLES, run.first, run.count);
      ++drawCalls_;
    }
  }
  const GlSampler* sampler = spriteAtlas_->samplerState();
  if (spriteRangeCount_ > 0 && sampler != nullptr) {
    use(SnowShaderPair::sprites, slot.spriteArray);
    glActiveTexture(GL_TEXTURE0 + kSpriteTextureUnit);
    glBindSampler(kSpriteTextureUnit, sampler->id());
    for (int i = 0; i < spriteRangeCount_; ++i) {
      const SpriteRange& range = reusableSpriteRanges_[static_cast<std::size_t>(i)];
      const GlTexture* texture = spriteAtlas_->texture(range.kind);
      if (texture == nullptr) continue;
      glBindTexture(GL_TEXTURE_2D, texture->id());
      glDrawArrays(GL_TRIANGLES, range.vertexStart, range.vertexCount);
      ++drawCalls_;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindSampler(kSpriteTextureUnit, 0);
  }
  if (particleCount_ > 0) {
    use(SnowShaderPair::particles, slot.particleArray);
    GLuint current = pipelines_[pipelineIndex(SnowShaderPair::particles)].program.id();
    for (int i = 0; i < particleRuns_.size; ++i) {
      const LookRun& run = particleRuns_.runs[static_cast<std::size_t>(i)];
      const GLuint program =
          run.variant == SnowShaders::kAnyVariant
              ? pipelines_[pipelineIndex(SnowShaderPair::particles)].program.id()
              : particleKindPrograms_[static_cast<std::size_t>(run.variant)].id();
      if (program != current) glUseProgram(program);
      current = program;
      // Instanced draws start at the first instance of the buffer in OpenGL 3.3, so the
      // records are pointed at the run instead.
      if (particleRuns_.size > 1) pointParticleRecordsAt(slot, run.first);
      glBindVertexArray(slot.particleArray.id());
      glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, run.count);
      ++drawCalls_;
    }
    if (particleRuns_.size > 1) pointParticleRecordsAt(slot, 0);
  }
  glBindVertexArray(0);
  glUseProgram(0);
}

}  // namespace mistvale
