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
};

// Turns one screen's frame records into OpenGL 3.3 calls: every frame it copies the records
// into one of three slots of four vertex buffers and draws the piled snow, the overlay
// shapes, the sprites and the particles, in that order, blended as premultiplied colour over
// a transparent target. Owns the programs, the buffers and the sprite atlas; the scene and the
// frame belong to the screen's frame loop. Main thread only; the context it was made in must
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
  // Writes `records` into the next slot and draws them into the bound draw framebuffer of
  // `size` pixels, which is cleared first; the slot stays fenced until the GPU is done.
  // Call only when the slot is not in flight.
  void drawFrame(const SnowFrameRecords& records, PixelSize size);
  // The next frame had nothing to draw into: its slot is passed over, unwritten and free.
  void dropFrame();

  [[nodiscard]] SpriteTextureAtlas& spriteAtlas() { return *spriteAtlas_; }
  // The draw calls the last drawn frame issued, every pass together.
  [[nodiscard]] int lastFrameDrawCalls() const { return drawCalls_; }

private:
  struct Pipeline {
    GlProgram program;
  };
  // The four vertex buffers of one frame slot, each with the vertex array that reads it, and
  // the slot's two uniform buffers.
  struct FrameSlot {
    GlBuffer particleBuffer;
    GlBuffer driftBuffer;
    GlBuffer overlayBuffer;
    GlBuffer spriteBuffer;
    GlVertexArray particleArray;
    GlVertexArray driftArray;
    GlVertexArray overlayArray;
    GlVertexArray spriteArray;
    GlBuffer renderUniforms;
    GlBuffer frostWipeUniforms;
  };
  struct SpriteRange {
    MistvaleSpriteKind kind = MistvaleSpriteKind::santaSleigh;
    int vertexStart = 0;
    int vertexCount = 0;
  };
  // Consecutive records drawn by one program: the look's own, or the any-look program
  // (SnowShaders::kAnyVariant) for a stretch of short runs of mixed looks.
  struct LookRun {
    int variant = SnowShaders::kAnyVariant;
    int first = 0;
    int count = 0;
  };
  // The runs of one buffer this frame; at most one per triangle or instance.
  struct LookRuns {
    std::vector<LookRun> runs;
    int size = 0;
    void clear() { size = 0; }
    void add(int variant, int first, int count);
  };

  GLSnowRenderer() = default;

  [[nodiscard]] bool makeBuffers();
  [[nodiscard]] bool makeLookPrograms(std::string_view shaderSource);
  void findParticleRuns(std::span<const ParticleInstance> instances);
  void findOverlayRuns(std::span<const OverlayVertex> vertices);
  void pointParticleRecordsAt(const FrameSlot& slot, int firstInstance) const;
  void fillSlot(FrameSlot& slot, const SnowFrameRecords& records);
  void encodePasses(const FrameSlot& slot, const SnowFrameRecords& records, PixelSize size);

  std::array<Pipeline, 4> pipelines_;
  bool programPerLook_ = true;
  std::array<GlProgram, SnowShaders::kOverlayStyleCount> overlayStylePrograms_;
  std::array<GlProgram, SnowShaders::kParticleKindCount> particleKindPrograms_;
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
};

}  // namespace mistvale
