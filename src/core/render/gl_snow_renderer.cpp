#include "core/render/gl_snow_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/log.h"
#include "core/scene/snow_simulation.h"

namespace mistvale {

namespace {

constexpr GLuint kRenderUniformsBinding = SnowProgramSet::kRenderUniformsBinding;
constexpr GLuint kFrostWipeUniformsBinding = SnowProgramSet::kFrostWipeUniformsBinding;
constexpr GLuint kPointSpriteUniformsBinding = SnowProgramSet::kPointSpriteUniformsBinding;

// What the point-sprite programs read: framebuffer pixels per point, and the factors that
// shrink clip positions into the viewport widened by the points' margin.
struct PointSpriteUniforms {
  float pixelsPerPoint = 1;
  float padding = 0;
  Float2 clipScale{1, 1};
};
static_assert(sizeof(PointSpriteUniforms) == 16);

// The largest point side asked of a driver, in pixels, whatever more it allows: a larger
// particle is drawn as a quad, and the points' viewport grows by at most half of it.
constexpr float kLargestPointSide = 256;
constexpr GLint kSpriteTextureUnit = SnowProgramSet::kSpriteTextureUnit;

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

// The particle looks the programs are made for are the ones the writers group by.
static_assert(SnowShaders::kParticleKindCount == particle_kind::kCount);
static_assert(SnowShaders::kFlakeLayerCount == particle_look::kFlakeLayers);
static_assert(SnowShaders::kParticleLookCount == particle_look::kCount);

// A run of particles of one look shorter than this is drawn by the any-look program together
// with its neighbours. Each run of instanced quads needs its records pointed at anew, and
// every draw call and change of program has a cost of its own, which is more than the run's
// pixels save unless the run is long: a sprinkling of sparkles among the flakes (runs of some
// twenty-five) measured 89 ms of CPU per frame split into runs against 33 ms drawn in one
// call.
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

// The bytes of zeros that readying a framebuffer draws from: four records of any kind, or
// any uniform block.
constexpr std::size_t kPreparationBytes =
    std::max({4 * sizeof(ParticleInstance), 4 * sizeof(DriftVertex), 4 * sizeof(OverlayVertex),
              4 * sizeof(SpriteVertex), sizeof(RenderUniforms), sizeof(FrostWipeUniforms),
              sizeof(PointSpriteUniforms)});
// Sprite images of each kind of side: the driver's texture code differs with whether each
// side is a power of two.
constexpr std::array<PixelSize, 4> kPreparationSpriteSizes{{{2, 2}, {3, 3}, {2, 3}, {3, 2}}};

// The scene's writers fill the records up to the buffers' sizes.
static_assert(SnowSimulation::maxParticleInstances == GLSnowRenderer::kMaxParticleInstances);
static_assert(SnowSimulation::kMaxDriftVertices == GLSnowRenderer::kMaxDriftVertices);
static_assert(SnowSimulation::kMaxOverlayVertices == GLSnowRenderer::kMaxOverlayVertices);

}  // namespace

GLSnowRenderer::~GLSnowRenderer() = default;

std::unique_ptr<GLSnowRenderer> GLSnowRenderer::create(GLSnowRendererOptions options) {
  std::unique_ptr<GLSnowRenderer> renderer(new GLSnowRenderer());
  renderer->programPerLook_ = options.programPerLook;
  renderer->particlesAsPoints_ = options.particlesAsPoints;
  std::array<GLfloat, 2> pointSizes{1, 1};
  glGetFloatv(GL_POINT_SIZE_RANGE, pointSizes.data());
  renderer->maxPointSize_ = pointSizes[1];
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, renderer->maxViewport_.data());
  renderer->particleRuns_.runs.resize(kMaxParticleInstances);
  renderer->overlayRuns_.runs.resize(kMaxOverlayVertices / 3);
  renderer->inFlightFences_ =
      options.fences ? std::move(options.fences) : std::make_unique<GlFrameSlotFences>();

  const SnowProgramSet::Recipe recipe{options.shaderSource, options.programPerLook,
                                      options.particlesAsPoints};
  // Another renderer's programs, when they are what this one would make; else its own.
  renderer->programs_ = options.programs != nullptr && options.programs->isMadeFrom(recipe)
                            ? std::move(options.programs)
                            : SnowProgramSet::create(recipe);
  if (!renderer->programs_) return nullptr;

  if (!renderer->makeBuffers()) return nullptr;
  renderer->spriteAtlas_ = std::make_unique<SpriteTextureAtlas>(options.spriteDirectory);
  renderer->prepareTargets_ = options.prepareTargets;
  if (renderer->prepareTargets_) {
    if (!renderer->makePreparation()) return nullptr;
    renderer->prepareBoundTarget();
  }
  return renderer;
}

bool GLSnowRenderer::makePreparation() {
  while (glGetError() != GL_NO_ERROR) {
  }
  Preparation& p = preparation_;
  p.zeros = GlBuffer::create();
  if (!p.zeros) return false;
  const std::vector<std::byte> zeros(kPreparationBytes);
  glBindBuffer(GL_ARRAY_BUFFER, p.zeros.id());
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(zeros.size()), zeros.data(),
               GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  p.particleArray = GlVertexArray::create();
  p.particlePointArray = GlVertexArray::create();
  p.driftArray = GlVertexArray::create();
  p.overlayArray = GlVertexArray::create();
  p.spriteArray = GlVertexArray::create();
  if (!p.particleArray || !p.particlePointArray || !p.driftArray || !p.overlayArray ||
      !p.spriteArray) {
    return false;
  }
  describeRecords(p.particleArray, p.zeros, sizeof(ParticleInstance), kParticleAttributes, 1);
  describeRecords(p.particlePointArray, p.zeros, sizeof(ParticleInstance), kParticleAttributes, 0);
  describeRecords(p.driftArray, p.zeros, sizeof(DriftVertex), kDriftAttributes, 0);
  describeRecords(p.overlayArray, p.zeros, sizeof(OverlayVertex), kOverlayAttributes, 0);
  describeRecords(p.spriteArray, p.zeros, sizeof(SpriteVertex), kSpriteAttributes, 0);
  for (std::size_t i = 0; i < p.spriteTextures.size(); ++i) {
    GlTexture& texture = p.spriteTextures[i];
    texture = GlTexture::create();
    if (!texture) return false;
    const PixelSize size = kPreparationSpriteSizes[i];
    // Made like the atlas's images: the same format, with mipmaps.
    glBindTexture(GL_TEXTURE_2D, texture.id());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width, size.height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 zeros.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  return glGetError() == GL_NO_ERROR;
}

void GLSnowRenderer::prepareBoundTarget() {
  if (!prepareTargets_) return;
  GLint bound = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  if (std::find(preparedTargets_.begin(), preparedTargets_.end(), bound) !=
      preparedTargets_.end()) {
    return;
  }
  // Nothing to draw into yet (a context without a default framebuffer): the first frame into
  // a framebuffer readies it.
  if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return;
  preparedTargets_[0] = preparedTargets_[1];
  preparedTargets_[1] = bound;
  ++preparedTargetCount_;

  // The state of every frame (encodePasses), but for the scissor box, which lets no fragment
  // through: the driver's code for a program depends on the framebuffer's format, blending,
  // the vertex layout and the textures, not on the scissor box.
  glViewport(0, 0, 1, 1);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_CULL_FACE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 0, 0);
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  const Preparation& p = preparation_;
  for (GLuint binding :
       {kRenderUniformsBinding, kFrostWipeUniformsBinding, kPointSpriteUniformsBinding}) {
    glBindBufferBase(GL_UNIFORM_BUFFER, binding, p.zeros.id());
  }
  enum class Shape { triangles, instancedQuad, point };
  const auto draw = [this](std::size_t index, const GlProgram& program, const GlVertexArray& array,
                           Shape shape) {
    if (!program) return;
    glUseProgram(program.id());
    glBindVertexArray(array.id());
    switch (shape) {
      case Shape::triangles: glDrawArrays(GL_TRIANGLES, 0, 3); break;
      case Shape::instancedQuad: glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, 1); break;
      case Shape::point: glDrawArrays(GL_POINTS, 0, 1); break;
    }
    preparedPrograms_[index] = true;
  };
  const SnowProgramSet& programs = *programs_;
  const auto pair = [&programs](SnowShaderPair which) -> const GlProgram& {
    return programs.pair(which);
  };

  draw(pipelineIndex(SnowShaderPair::drift), pair(SnowShaderPair::drift), p.driftArray,
       Shape::triangles);
  draw(pipelineIndex(SnowShaderPair::overlay), pair(SnowShaderPair::overlay), p.overlayArray,
       Shape::triangles);
  for (std::size_t style = 0; style < programs.overlayStyles().size(); ++style) {
    draw(kPairPrograms + style, programs.overlayStyles()[style], p.overlayArray, Shape::triangles);
  }
  if (const GlSampler* sampler = spriteAtlas_->samplerState(); sampler != nullptr) {
    glActiveTexture(GL_TEXTURE0 + kSpriteTextureUnit);
    glBindSampler(kSpriteTextureUnit, sampler->id());
    for (const GlTexture& texture : p.spriteTextures) {
      glBindTexture(GL_TEXTURE_2D, texture.id());
      draw(pipelineIndex(SnowShaderPair::sprites), pair(SnowShaderPair::sprites), p.spriteArray,
           Shape::triangles);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindSampler(kSpriteTextureUnit, 0);
  }
  // Both particle shapes are drawn with the point size from the program, as in a frame.
  glEnable(GL_PROGRAM_POINT_SIZE);
  glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_UPPER_LEFT);
  draw(pipelineIndex(SnowShaderPair::particles), pair(SnowShaderPair::particles), p.particleArray,
       Shape::instancedQuad);
  if (particlesAsPoints_) {
    draw(pipelineIndex(SnowShaderPair::particlePoints), pair(SnowShaderPair::particlePoints),
         p.particlePointArray, Shape::point);
  }
  for (std::size_t look = 0; look < programs.particleLooks().size(); ++look) {
    draw(kPairPrograms + SnowShaders::kOverlayStyleCount + look, programs.particleLooks()[look],
         particlesAsPoints_ ? p.particlePointArray : p.particleArray,
         particlesAsPoints_ ? Shape::point : Shape::instancedQuad);
  }
  glDisable(GL_PROGRAM_POINT_SIZE);
  glDisable(GL_SCISSOR_TEST);
  glBindVertexArray(0);
  glUseProgram(0);
}

void GLSnowRenderer::LookRuns::add(LookRun run) {
  if (size > 0) {
    LookRun& last = runs[static_cast<std::size_t>(size - 1)];
    if (last.variant == run.variant && last.points == run.points &&
        last.first + last.count == run.first) {
      last.count += run.count;
      return;
    }
  }
  runs[static_cast<std::size_t>(size++)] = run;
}

bool GLSnowRenderer::PointSpace::fits(const ParticleInstance& particle) const {
  if (!usable) return false;
  const float radius = particle.sizeAndPhase.x;
  // However the quad turns, the square around it is no wider than its diagonal; only flakes
  // stretch, by their fourth code, but any particle is allowed for it.
  const float longSide = radius * (1 + 1.15f * std::abs(particle.meta.w));
  const float side = 2 * pixelsPerPoint * std::sqrt(longSide * longSide + radius * radius);
  // NaN fails both comparisons.
  return radius > 0 && side <= largestSide;
}

GLSnowRenderer::PointSpace GLSnowRenderer::pointSpaceFor(Float2 viewportPoints,
                                                         PixelSize size) const {
  PointSpace space;
  if (!particlesAsPoints_ || !(viewportPoints.x >= 1) || !(viewportPoints.y >= 1) ||
      size.width <= 0 || size.height <= 0) {
    return space;
  }
  const float perPointX = static_cast<float>(size.width) / viewportPoints.x;
  const float perPointY = static_cast<float>(size.height) / viewportPoints.y;
  // A point is square: particles of a frame scaled unevenly stay quads.
  if (!(std::abs(perPointX - perPointY) <= 1e-3f * perPointX)) return space;
  const float largest = std::min(maxPointSize_, kLargestPointSide);
  const int room = std::min(maxViewport_[0] - size.width, maxViewport_[1] - size.height) / 2;
  const int margin = std::min(static_cast<int>(std::ceil(largest / 2)), room);
  // A pixel short of the limits, for the rounding of the shader's own sums.
  const float side = std::min(largest, static_cast<float>(2 * margin)) - 1;
  if (side < 1) return space;
  space.usable = true;
  space.pixelsPerPoint = perPointX;
  space.margin = margin;
  space.largestSide = side;
  return space;
}

void GLSnowRenderer::findParticleRuns(std::span<const ParticleInstance> instances) {
  particleRuns_.clear();
  const int count = static_cast<int>(instances.size());
  if (count == 0) return;
  const auto lookOf = [&instances](int i) {
    const Float4 meta = instances[static_cast<std::size_t>(i)].meta;
    return particle_look::of(meta.x, meta.y);
  };
  const auto isPoint = [&](int i) {
    return pointSpace_.fits(instances[static_cast<std::size_t>(i)]);
  };
  int first = 0;
  while (first < count) {
    const int look = lookOf(first);
    const bool points = isPoint(first);
    int end = first + 1;
    while (end < count && lookOf(end) == look && isPoint(end) == points)
      ++end;
    const int length = end - first;
    // The looks' own programs are made for one shape; the other shape's rare runs (particles
    // too large for a point) take its any-look program.
    const bool ownProgram =
        programPerLook_ && length >= kShortestParticleRun && points == particlesAsPoints_;
    particleRuns_.add({ownProgram ? look : SnowShaders::kAnyVariant, first, length, points});
    first = end;
  }
}

void GLSnowRenderer::findOverlayRuns(std::span<const OverlayVertex> vertices) {
  overlayRuns_.clear();
  const int count = static_cast<int>(vertices.size());
  if (count == 0) return;
  if (!programPerLook_) {
    overlayRuns_.add({SnowShaders::kAnyVariant, 0, count});
    return;
  }
  for (int first = 0; first < count; first += 3) {
    const int length = std::min(3, count - first);
    const auto style = [&](int i) {
      return shaderLook(vertices[static_cast<std::size_t>(first + i)].params.x,
                        SnowShaders::kOverlayStyleCount);
    };
    int variant = style(0);
    // The style is interpolated across a triangle: one whose corners differ needs the
    // program that reads it per fragment.
    for (int i = 1; i < length; ++i) {
      if (style(i) != variant) variant = SnowShaders::kAnyVariant;
    }
    overlayRuns_.add({variant, first, length});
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
        !allocate(slot.frostWipeUniforms, GL_UNIFORM_BUFFER, sizeof(FrostWipeUniforms)) ||
        !allocate(slot.pointSpriteUniforms, GL_UNIFORM_BUFFER, sizeof(PointSpriteUniforms))) {
      return false;
    }
    slot.particleArray = GlVertexArray::create();
    slot.particlePointArray = GlVertexArray::create();
    slot.driftArray = GlVertexArray::create();
    slot.overlayArray = GlVertexArray::create();
    slot.spriteArray = GlVertexArray::create();
    if (!slot.particleArray || !slot.particlePointArray || !slot.driftArray || !slot.overlayArray ||
        !slot.spriteArray) {
      return false;
    }
    describeRecords(slot.particleArray, slot.particleBuffer, sizeof(ParticleInstance),
                    kParticleAttributes, 1);
    describeRecords(slot.particlePointArray, slot.particleBuffer, sizeof(ParticleInstance),
                    kParticleAttributes, 0);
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

void GLSnowRenderer::drawFrame(const SnowFrameRecords& records, PixelSize size, PixelOffset origin,
                               TargetClear clear) {
  prepareBoundTarget();
  frameOrigin_ = origin;
  const int slotIndex = frameSlotIndex_;
  frameSlotIndex_ = (slotIndex + 1) % FrameSlotFences::kSlotCount;
  FrameSlot& slot = slots_[static_cast<std::size_t>(slotIndex)];
  pointSpace_ = pointSpaceFor(records.uniforms.viewportSize, size);
  fillSlot(slot, records);
  encodePasses(slot, records, size, clear);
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
                                  PixelSize size, TargetClear clear) {
  drawCalls_ = 0;
  particlePoints_ = 0;
  unpreparedDraws_ = 0;
  const PixelOffset o = frameOrigin_;
  glViewport(o.x, o.y, size.width, size.height);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  // The scissor keeps the clear and the points' widened viewport to this frame's rectangle.
  glEnable(GL_SCISSOR_TEST);
  glScissor(o.x, o.y, size.width, size.height);
  glDisable(GL_CULL_FACE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // The target starts transparent, so a frame with nothing to draw leaves it clear.
  if (clear == TargetClear::byRenderer) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // Premultiplied colour over what is there: one, one minus source alpha.
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

  upload(slot.renderUniforms, records.uniforms, kRenderUniformsBinding);
  const auto use = [&](SnowShaderPair pair, const GlVertexArray& array) {
    glUseProgram(programs_->pair(pair).id());
    glBindVertexArray(array.id());
  };

  if (driftCount_ > 0) {
    use(SnowShaderPair::drift, slot.driftArray);
    noteDraw(pipelineIndex(SnowShaderPair::drift));
    glDrawArrays(GL_TRIANGLES, 0, driftCount_);
    ++drawCalls_;
  }
  if (overlayCount_ > 0) {
    upload(slot.frostWipeUniforms, records.frostWipe, kFrostWipeUniformsBinding);
    use(SnowShaderPair::overlay, slot.overlayArray);
    GLuint current = programs_->pair(SnowShaderPair::overlay).id();
    for (int i = 0; i < overlayRuns_.size; ++i) {
      const LookRun& run = overlayRuns_.runs[static_cast<std::size_t>(i)];
      const GLuint program =
          run.variant == SnowShaders::kAnyVariant
              ? programs_->pair(SnowShaderPair::overlay).id()
              : programs_->overlayStyles()[static_cast<std::size_t>(run.variant)].id();
      if (program != current) glUseProgram(program);
      current = program;
      noteDraw(run.variant == SnowShaders::kAnyVariant
                   ? pipelineIndex(SnowShaderPair::overlay)
                   : kPairPrograms + static_cast<std::size_t>(run.variant));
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
      noteDraw(pipelineIndex(SnowShaderPair::sprites));
      glDrawArrays(GL_TRIANGLES, range.vertexStart, range.vertexCount);
      ++drawCalls_;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindSampler(kSpriteTextureUnit, 0);
  }
  if (particleCount_ > 0) encodeParticles(slot, size);
  glBindVertexArray(0);
  glUseProgram(0);
  glDisable(GL_SCISSOR_TEST);
}

void GLSnowRenderer::encodeParticles(const FrameSlot& slot, PixelSize size) {
  const int margin = pointSpace_.margin;
  PointSpriteUniforms pointUniforms;
  pointUniforms.pixelsPerPoint = pointSpace_.pixelsPerPoint;
  pointUniforms.clipScale = {
      static_cast<float>(size.width) / static_cast<float>(size.width + 2 * margin),
      static_cast<float>(size.height) / static_cast<float>(size.height + 2 * margin)};
  upload(slot.pointSpriteUniforms, pointUniforms, kPointSpriteUniformsBinding);
  glEnable(GL_PROGRAM_POINT_SIZE);
  glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_UPPER_LEFT);

  GLuint current = 0;
  bool widened = false;
  bool quadsMoved = false;
  for (int i = 0; i < particleRuns_.size; ++i) {
    const LookRun& run = particleRuns_.runs[static_cast<std::size_t>(i)];
    const SnowShaderPair pair =
        run.points ? SnowShaderPair::particlePoints : SnowShaderPair::particles;
    const GLuint program =
        run.variant == SnowShaders::kAnyVariant
            ? programs_->pair(pair).id()
            : programs_->particleLooks()[static_cast<std::size_t>(run.variant)].id();
    if (program != current) glUseProgram(program);
    current = program;
    noteDraw(run.variant == SnowShaders::kAnyVariant
                 ? pipelineIndex(pair)
                 : kPairPrograms + SnowShaders::kOverlayStyleCount +
                       static_cast<std::size_t>(run.variant));
    // A point is clipped by its centre: the points' viewport reaches past the screen by
    // half the largest point, so that one centred off the screen still draws its part on it.
    if (run.points != widened) {
      if (run.points) {
        glViewport(frameOrigin_.x - margin, frameOrigin_.y - margin, size.width + 2 * margin,
                   size.height + 2 * margin);
      } else {
        glViewport(frameOrigin_.x, frameOrigin_.y, size.width, size.height);
      }
      widened = run.points;
    }
    if (run.points) {
      glBindVertexArray(slot.particlePointArray.id());
      glDrawArrays(GL_POINTS, run.first, run.count);
      particlePoints_ += run.count;
    } else {
      // Instanced draws start at the first instance of the buffer in OpenGL 3.3, so the
      // records are pointed at the run instead.
      if (run.first != 0 || quadsMoved) {
        pointParticleRecordsAt(slot, run.first);
        quadsMoved = run.first != 0;
      }
      glBindVertexArray(slot.particleArray.id());
      glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, run.count);
    }
    ++drawCalls_;
  }
  if (quadsMoved) pointParticleRecordsAt(slot, 0);
  if (widened) glViewport(frameOrigin_.x, frameOrigin_.y, size.width, size.height);
  glDisable(GL_PROGRAM_POINT_SIZE);
}

}  // namespace mistvale
