#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/base/clock.h"
#include "core/desktop/coordinate_converter.h"
#include "core/desktop/geometry.h"
#include "core/desktop/mouse_wind_tracker.h"
#include "core/desktop/screen_descriptor.h"
#include "core/render/frame_slot_fences.h"
#include "core/render/gl_objects.h"
#include "core/render/snow_drawing_surface.h"
#include "core/render/snow_frame_source.h"
#include "core/render/snow_shaders.h"
#include "core/render/sprite_texture_atlas.h"
#include "core/scene/snow_simulation.h"
#include "core/settings/snow_settings.h"

namespace mistvale {

// How a renderer is made beyond its screen; the defaults are what the app uses.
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

// Draws one screen's scene with OpenGL 3.3: every frame it steps the scene, lets it fill the
// frame records into one of three slots of four vertex buffers, and draws the piled snow,
// the overlay shapes, the sprites and the particles, in that order, blended as premultiplied
// colour over a transparent target. Owns the scene, the programs, the buffers and the sprite
// atlas. Main thread only; the context it was made in must be current for every call and for
// its destruction.
class GLSnowRenderer {
public:
  static constexpr int kMaxParticleInstances = 4129;
  static constexpr int kMaxDriftVertices = 10240;
  static constexpr int kMaxOverlayVertices = 16384;
  static constexpr int kMaxSpriteVertices = 1024;
  // The sprite stage stops before this offset, so at most 170 sprites are drawn per frame.
  static constexpr int kSpriteVertexLimit = 1020;
  static constexpr int kMaxSprites = kSpriteVertexLimit / SpriteDrawCommand::vertexCount;

  enum class FrameOutcome {
    // The slot was still in flight: nothing was stepped or drawn.
    skipped,
    // The scene stepped, but the surface had nothing to draw into.
    dropped,
    drawn,
  };

  // The renderer of `screen` with its own SnowSimulation. Fails (after logging why for shader
  // and program errors) when any GL resource cannot be made; the caller then has no overlay
  // for the screen.
  [[nodiscard]] static std::unique_ptr<GLSnowRenderer> create(const ScreenDescriptor& screen,
                                                              CoordinateConverter converter,
                                                              const SnowSettings& settings,
                                                              const Clock& clock,
                                                              GLSnowRendererOptions options = {});
  // The same over any scene.
  [[nodiscard]] static std::unique_ptr<GLSnowRenderer> create(
      std::unique_ptr<SnowFrameSource> scene, const ScreenDescriptor& screen,
      CoordinateConverter converter, const Clock& clock, GLSnowRendererOptions options = {});

  GLSnowRenderer(const GLSnowRenderer&) = delete;
  GLSnowRenderer& operator=(const GLSnowRenderer&) = delete;
  ~GLSnowRenderer();

  // One display frame into `surface`.
  FrameOutcome draw(SnowDrawingSurface& surface);
  // The view's bounds changed; the scene is resized only when both sides exceed one point.
  // Also the on-demand resize to the view's current size.
  void viewSizeChanged(double width, double height);
  // Adopts a changed screen: stores it and the converter, resizes the scene to the screen's
  // frame and lays the string lights out again. The overlay controller does the same steps on
  // the simulation itself; this is the renderer's own road for the same change.
  void updateScreen(const ScreenDescriptor& screen, CoordinateConverter converter);

  // The screen's simulation; none when the renderer was made over another scene.
  [[nodiscard]] SnowSimulation* simulation() { return simulation_; }
  [[nodiscard]] SnowFrameSource& frameSource() { return *scene_; }
  [[nodiscard]] const ScreenDescriptor& screen() const { return screen_; }
  [[nodiscard]] const CoordinateConverter& converter() const { return converter_; }
  void setConverter(CoordinateConverter converter) { converter_ = converter; }
  [[nodiscard]] SpriteTextureAtlas& spriteAtlas() { return *spriteAtlas_; }
  // The draw calls the last drawn frame issued, every pass together.
  [[nodiscard]] int lastFrameDrawCalls() const { return drawCalls_; }

  std::function<MouseWindTracker::Sample()> mouseSampleProvider;
  std::function<void()> onFrameTick;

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

  GLSnowRenderer(std::unique_ptr<SnowFrameSource> scene, const ScreenDescriptor& screen,
                 CoordinateConverter converter, const Clock& clock);

  [[nodiscard]] bool makeBuffers();
  [[nodiscard]] bool makeLookPrograms(std::string_view shaderSource);
  void findParticleRuns(std::span<const ParticleInstance> instances);
  void findOverlayRuns(std::span<const OverlayVertex> vertices);
  void pointParticleRecordsAt(const FrameSlot& slot, int firstInstance) const;
  [[nodiscard]] SnowFrameInput frameInput(float dt) const;
  void fillSlot(FrameSlot& slot);
  void encodePasses(const FrameSlot& slot, PixelSize size);

  const Clock& clock_;
  std::unique_ptr<SnowFrameSource> scene_;
  SnowSimulation* simulation_ = nullptr;
  ScreenDescriptor screen_;
  CoordinateConverter converter_;
  std::array<Pipeline, 4> pipelines_;
  bool programPerLook_ = true;
  std::array<GlProgram, SnowShaders::kOverlayStyleCount> overlayStylePrograms_;
  std::array<GlProgram, SnowShaders::kParticleKindCount> particleKindPrograms_;
  // The writers fill these first; the runs are read from here, never from mapped memory.
  std::vector<ParticleInstance> particleStaging_;
  std::vector<OverlayVertex> overlayStaging_;
  LookRuns particleRuns_;
  LookRuns overlayRuns_;
  std::unique_ptr<SpriteTextureAtlas> spriteAtlas_;
  std::array<FrameSlot, FrameSlotFences::kSlotCount> slots_;
  std::vector<SpriteDrawCommand> reusableSpriteCommands_;
  std::array<SpriteRange, kMaxSprites> reusableSpriteRanges_{};
  std::unique_ptr<FrameSlotFences> inFlightFences_;
  int frameSlotIndex_ = 0;
  double lastFrameTimestamp_ = 0;

  // What the current slot holds this frame.
  int particleCount_ = 0;
  int driftCount_ = 0;
  int overlayCount_ = 0;
  int spriteRangeCount_ = 0;
  int drawCalls_ = 0;
};

}  // namespace mistvale
