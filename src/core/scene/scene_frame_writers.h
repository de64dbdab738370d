#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "core/desktop/geometry.h"
#include "core/scene/frame_records.h"
#include "core/scene/overlay_vertex.h"
#include "core/scene/overlay_vertex_writer.h"
#include "core/scene/sprite_draw_command.h"
#include "core/scene/sprite_kind_set.h"

namespace mistvale {

class AmbientSnowfall;
class BurstParticles;
class ChristmasTreeSystem;
class CornerFrost;
class IcicleSystem;
class PlayModeSystem;
class SantaSleighSystem;
class SceneClock;
class SnowcatSystem;
class SnowHeightmapManager;
class StringLightsSystem;
class TimedEffects;
struct SnowSettings;

// A read-only view of one screen's scene for the frame writers: the parts the simulation owns
// and its feature systems, as they stand after the frame's step.
struct SceneFrameView {
  const SnowSettings& settings;
  const SceneClock& clock;
  Size size;
  const AmbientSnowfall& snowfall;
  const BurstParticles& particles;
  const TimedEffects& effects;
  const CornerFrost& frost;
  const SnowHeightmapManager& piles;
  const IcicleSystem& icicles;
  const PlayModeSystem& playMode;
  const SnowcatSystem& snowcat;
  const SantaSleighSystem& santaSleigh;
  const ChristmasTreeSystem& christmasTree;
};

// The frame's hand-over to the renderer: particle instances, piled-snow triangles, overlay
// shapes and sprite commands. Every writer fills the caller's buffer in place, respects its
// capacity and allocates nothing.

// How the particles of one source (the ambient flakes, the bursts) are ordered. Grouped by
// look (the flakes by depth layer, far to near, then sparkles, petals, ...) the renderer
// draws nearly all of them with the programs made for one look; the order inside a look, and
// the order of the sources, stays the source's own. Only where particles of two looks overlap
// does the blend order differ.
enum class ParticleOrder { groupedByLook, sourceOrder };

// Fills the particle buffer from index 0; returns how many instances were written.
std::size_t writeParticleInstances(const SceneFrameView& scene,
                                   std::span<ParticleInstance> destination,
                                   ParticleOrder order = ParticleOrder::groupedByLook);
// Fills the piled-snow triangles; 0 while accumulation is off. A multiple of 6.
std::size_t writeDriftVertices(const SceneFrameView& scene, std::span<DriftVertex> destination);
[[nodiscard]] bool hasOverlayShapes(const SceneFrameView& scene);
// Lets every producer of procedural shapes append to the buffer, back to front. The string
// lights rebuild their cached bulb anchors when the style changes, so they come on their own.
std::size_t writeOverlayShapes(const SceneFrameView& scene, StringLightsSystem& stringLights,
                               std::span<OverlayVertex> destination,
                               SpriteKindSet availableSprites);
[[nodiscard]] bool hasSprites(const SceneFrameView& scene);
// Empties `commands` (keeping its storage) and appends this frame's sprite quads.
void collectSpriteCommands(const SceneFrameView& scene, std::vector<SpriteDrawCommand>& commands,
                           SpriteKindSet availableSprites);

// The overlay shapes of the timed effects and of the corner frost.
void appendAuroraRibbon(const SceneFrameView& scene, OverlayVertexWriter& writer);
void appendFreezeOverlay(const SceneFrameView& scene, OverlayVertexWriter& writer);
void appendFrostVignette(const SceneFrameView& scene, OverlayVertexWriter& writer);

}  // namespace mistvale
