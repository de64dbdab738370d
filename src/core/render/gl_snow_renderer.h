#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/render/frame_slot_fences.h"
#include "core/render/gl_objects.h"
#include "core/render/snow_drawing_surface.h"
#include "core/render/snow_frame_records.h"
#include "core/render/snow_program_set.h"
#include "core/render/snow_shaders.h"
#include "core/render/sprite_texture_atlas.h"
#include "core/scene/sprite_kind_set.h"

namespace mistvale {

// How a renderer is made; the defaults are what the app uses.
struct GLSnowRendererOptions {
  // The shading-language text the programs are compiled from.
  std::string_view shaderSource = SnowShaders::source;
  // Where the sprite images are looked for; none draws every sprite kind as vector shapes.
  std::optional<std::filesystem::path> spriteDirectory =
      SpriteTextureAtlas::defaultSpriteDirectory();
  // Which buffer slots the GPU still reads; GL fences when none is given.
  std::unique_ptr<FrameSlotFences> fences;
  // Draws the overlay shapes and the particles with one program per style or kind, each run
  // of like records in one call. Off, one program draws every look in one call: the same
  // pictures at a much higher cost on a software rasterizer; kept to compare the two.
  bool programPerLook = true;
  // Draws each particle as one point sprite around its quad instead of an instanced quad of
  // two triangles, but for those too large for a point: the same pictures. A software
  // rasterizer sets up and shades a small quad's two triangles one by one (the pixel blocks
  // along their shared diagonal twice) and runs its vertex pipeline once per instance; a
  // point is one primitive. Off keeps every particle a quad, to compare the two.
  bool particlesAsPoints = true;
  // Draws once into nothing with every program, in every state a frame uses it in, before the
  // first frame into a framebuffer (see prepareBoundTarget). Off, the driver builds a
  // program's code the first time a frame draws it; kept to measure what that costs.
  bool prepareTargets = true;
  // Programs another renderer drawing in the same context already has (its programs()): taken
  // when they are what these options would make, so that the monitors drawn in one context
  // share them; else, or with none, the renderer makes its own.
  std::shared_ptr<const SnowProgramSet> programs;
};

// Turns one screen's frame records into OpenGL 3.3 calls: every frame it copies the records
// into one of three slots of four vertex buffers and draws the piled snow, the overlay
// shapes, the sprites and the particles, in that order, blended as premultiplied colour over
// a transparent target. Owns the buffers and the sprite atlas and shares its programs with the
// other renderers of its context that ask for them; the scene and the frame belong to the
// screen's frame loop. Main thread only; the context it was made in must
// be current for every call and for its destruction.
class GLSnowRenderer {
public:
  static constexpr int kMaxParticleInstances = SnowFrameRecords::kMaxParticleInstances;
  static constexpr int kMaxDriftVertices = SnowFrameRecords::kMaxDriftVertices;
  static constexpr int kMaxOverlayVertices = SnowFrameRecords::kMaxOverlayVertices;
  static constexpr int kMaxSpriteVertices = 1024;
  // The sprite stage stops before this offset, so at most 170 sprites are drawn per frame.
  static constexpr int kSpriteVertexLimit = 1020;
  static constexpr int kMaxSprites = kSpriteVertexLimit / SpriteDrawCommand::vertexCount;

  // Fails (after logging why for shader and program errors) when any GL resource cannot be
  // made; the caller then has no overlay for the screen.
  [[nodiscard]] static std::unique_ptr<GLSnowRenderer> create(GLSnowRendererOptions options = {});

  GLSnowRenderer(const GLSnowRenderer&) = delete;
  GLSnowRenderer& operator=(const GLSnowRenderer&) = delete;
  ~GLSnowRenderer();

  // True while the GPU may still read the slot the next frame would write: that frame must
  // be skipped, not waited for. Never waits.
  [[nodiscard]] bool isNextSlotInFlight();
  // The sprite kinds the atlas has images for, read once per frame: a sprite that fails to
  // load leaves the set, and the scene draws its vector shape from the next frame on.
  [[nodiscard]] SpriteKindSet availableSpriteKinds() const;
  // Whether a frame clears its rectangle before drawing, or draws over a target its owner has
  // already cleared.
  enum class TargetClear { byRenderer, alreadyClear };
  // Writes `records` into the next slot and draws them into the bound draw framebuffer of
  // `size` pixels at `origin`, which is cleared first unless `clear` says it is clear already;
  // nothing outside that rectangle is touched (a window shared by several monitors holds the
  // others' frames). The slot stays fenced until the GPU is done. Call only when the slot is
  // not in flight.
  void drawFrame(const SnowFrameRecords& records, PixelSize size, PixelOffset origin = {},
                 TargetClear clear = TargetClear::byRenderer);
  // The next frame had nothing to draw into: its slot is passed over, unwritten and free.
  void dropFrame();

  // Readies the bound draw framebuffer: draws once with every program, in each state and
  // shape a frame may draw it in, with the scissor box empty, so that the driver finishes
  // each program's code for this framebuffer's format now and not in the middle of a frame
  // (a software rasterizer compiles a program's machine code at its first draw, for 0.1 to
  // 0.2 s). Leaves every pixel as it was. create() readies the framebuffer bound then, and a
  // frame into a framebuffer not yet readied readies it first. Does nothing with preparing off.
  void prepareBoundTarget();
  // How many framebuffers have been readied.
  [[nodiscard]] int preparedTargetCount() const { return preparedTargetCount_; }
  // The draw calls of the last frame whose program was not readied for its framebuffer.
  [[nodiscard]] int lastFrameUnpreparedDraws() const { return unpreparedDraws_; }

  [[nodiscard]] SpriteTextureAtlas& spriteAtlas() { return *spriteAtlas_; }
  // The programs it draws with, for another renderer in the same context to share.
  [[nodiscard]] const std::shared_ptr<const SnowProgramSet>& programs() const { return programs_; }
  // The draw calls the last drawn frame issued, every pass together.
  [[nodiscard]] int lastFrameDrawCalls() const { return drawCalls_; }
  // The particles the last drawn frame drew as points; the others were quads.
  [[nodiscard]] int lastFrameParticlePoints() const { return particlePoints_; }

private:
  // The four vertex buffers of one frame slot, each with the vertex array that reads it (the
  // particles' two: per instance for quads, per vertex for points), and the slot's three
  // uniform buffers.
  struct FrameSlot {
    GlBuffer particleBuffer;
    GlBuffer driftBuffer;
    GlBuffer overlayBuffer;
    GlBuffer spriteBuffer;
    GlVertexArray particleArray;
    GlVertexArray particlePointArray;
    GlVertexArray driftArray;
    GlVertexArray overlayArray;
    GlVertexArray spriteArray;
    GlBuffer renderUniforms;
    GlBuffer frostWipeUniforms;
    GlBuffer pointSpriteUniforms;
  };
  struct SpriteRange {
    MistvaleSpriteKind kind = MistvaleSpriteKind::santaSleigh;
    int vertexStart = 0;
    int vertexCount = 0;
  };
  // Consecutive records drawn by one program: the look's own, or the any-look program
  // (SnowShaders::kAnyVariant) for a stretch of short runs of mixed looks.
  // Particle runs also keep to one shape: points or instanced quads.
  struct LookRun {
    int variant = SnowShaders::kAnyVariant;
    int first = 0;
    int count = 0;
    bool points = false;
  };
  // The runs of one buffer this frame; at most one per triangle or instance.
  struct LookRuns {
    std::vector<LookRun> runs;
    int size = 0;
    void clear() { size = 0; }
    void add(LookRun run);
  };
  // Where this frame's particles may be points: framebuffer pixels per point, the margin in
  // pixels that widens the points' viewport on every side, and the largest side a point may
  // have. Not usable (every particle a quad) with points off, or when the frame is not scaled
  // the same both ways.
  struct PointSpace {
    bool usable = false;
    float pixelsPerPoint = 1;
    int margin = 0;
    float largestSide = 0;
    // Whether the particle's quad, however it turns, fits in a point.
    [[nodiscard]] bool fits(const ParticleInstance& particle) const;
  };

  // Each program by the place it has in preparedPrograms_: the pairs' own, then the overlay
  // styles', then the particle looks'.
  static constexpr std::size_t kPairPrograms = EnumCases<SnowShaderPair>::values.size();
  static constexpr std::size_t kProgramCount =
      kPairPrograms + SnowShaders::kOverlayStyleCount + SnowShaders::kParticleLookCount;
  // What readying a framebuffer draws from: a small buffer of zeros read through vertex arrays
  // laid out like the frame slots' (the driver's vertex code depends on the layout), and
  // textures of each kind of size the sprites may have.
  struct Preparation {
    GlBuffer zeros;
    GlVertexArray particleArray;
    GlVertexArray particlePointArray;
    GlVertexArray driftArray;
    GlVertexArray overlayArray;
    GlVertexArray spriteArray;
    std::array<GlTexture, 4> spriteTextures;
  };

  GLSnowRenderer() = default;

  [[nodiscard]] bool makePreparation();
  // Notes a draw with program `index` (its place in preparedPrograms_).
  void noteDraw(std::size_t index) {
    if (!preparedPrograms_[index]) ++unpreparedDraws_;
  }

  [[nodiscard]] bool makeBuffers();
  [[nodiscard]] PointSpace pointSpaceFor(Float2 viewportPoints, PixelSize size) const;
  void findParticleRuns(std::span<const ParticleInstance> instances);
  void findOverlayRuns(std::span<const OverlayVertex> vertices);
  void pointParticleRecordsAt(const FrameSlot& slot, int firstInstance) const;
  void fillSlot(FrameSlot& slot, const SnowFrameRecords& records);
  void encodePasses(const FrameSlot& slot, const SnowFrameRecords& records, PixelSize size,
                    TargetClear clear);
  void encodeParticles(const FrameSlot& slot, PixelSize size);

  std::shared_ptr<const SnowProgramSet> programs_;
  bool programPerLook_ = true;
  bool particlesAsPoints_ = true;
  // Read from the context once: the largest point side and viewport it allows.
  float maxPointSize_ = 1;
  std::array<GLint, 2> maxViewport_{};
  PointSpace pointSpace_;
  // Where this frame's corner lies in the bound framebuffer.
  PixelOffset frameOrigin_;
  LookRuns particleRuns_;
  LookRuns overlayRuns_;
  std::unique_ptr<SpriteTextureAtlas> spriteAtlas_;
  std::array<FrameSlot, FrameSlotFences::kSlotCount> slots_;
  std::array<SpriteRange, kMaxSprites> reusableSpriteRanges_{};
  std::unique_ptr<FrameSlotFences> inFlightFences_;
  int frameSlotIndex_ = 0;

  // What the current slot holds this frame.
  int particleCount_ = 0;
  int driftCount_ = 0;
  int overlayCount_ = 0;
  int spriteRangeCount_ = 0;
  int drawCalls_ = 0;
  int particlePoints_ = 0;

  bool prepareTargets_ = true;
  Preparation preparation_;
  // The framebuffers readied, the latest last; a frame finds its own among them.
  std::array<GLint, 2> preparedTargets_{-1, -1};
  int preparedTargetCount_ = 0;
  // The programs readied for the framebuffer the frame draws into.
  std::array<bool, kProgramCount> preparedPrograms_{};
  int unpreparedDraws_ = 0;
};

}  // namespace mistvale
