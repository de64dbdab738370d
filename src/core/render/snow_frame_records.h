#pragma once

#include <span>
#include <vector>

#include "core/base/assert.h"
#include "core/scene/frame_records.h"
#include "core/scene/overlay_vertex.h"
#include "core/scene/sprite_draw_command.h"

namespace mistvale {

// One frame's records as the scene's writers leave them for the renderer: the particle
// instances, the piled-snow and overlay-shape vertices, the sprite quads and the uniforms of
// the passes. The storage is made once at the renderer's maximum counts and refilled every
// frame, so a frame allocates nothing. Main thread only.
struct SnowFrameRecords {
  static constexpr int kMaxParticleInstances = 4129;
  static constexpr int kMaxDriftVertices = 10240;
  static constexpr int kMaxOverlayVertices = 16384;
  // Room kept for this many sprite quads; the scene may collect more, which then grow the
  // list once and keep it.
  static constexpr int kReservedSpriteCommands = 16;

  SnowFrameRecords()
      : particles(kMaxParticleInstances),
        driftVertices(kMaxDriftVertices),
        overlayVertices(kMaxOverlayVertices) {
    spriteCommands.reserve(kReservedSpriteCommands);
  }

  // Nothing to draw: every count 0 and no sprite quads; the storage stays.
  void clear() {
    particleCount = 0;
    driftVertexCount = 0;
    overlayVertexCount = 0;
    spriteCommands.clear();
  }

  [[nodiscard]] std::span<const ParticleInstance> writtenParticles() const {
    return written(particles, particleCount);
  }
  [[nodiscard]] std::span<const DriftVertex> writtenDriftVertices() const {
    return written(driftVertices, driftVertexCount);
  }
  [[nodiscard]] std::span<const OverlayVertex> writtenOverlayVertices() const {
    return written(overlayVertices, overlayVertexCount);
  }

  // Each list is filled from index 0; the count says how many records were written, never
  // more than the list holds.
  std::vector<ParticleInstance> particles;
  int particleCount = 0;
  // Drawn only with accumulation on and at least one ledge.
  std::vector<DriftVertex> driftVertices;
  int driftVertexCount = 0;
  std::vector<OverlayVertex> overlayVertices;
  int overlayVertexCount = 0;
  // The frame's sprite quads in drawing order, of the kinds the renderer has images for.
  std::vector<SpriteDrawCommand> spriteCommands;
  // The scene's size in points, the viewport of every pass, and its shader time phase.
  RenderUniforms uniforms;
  // The frost wipes of the overlay pass; read only when there are overlay vertices.
  FrostWipeUniforms frostWipe;

private:
  template <typename Record>
  static std::span<const Record> written(const std::vector<Record>& records, int count) {
    MV_ASSERT(count >= 0 && static_cast<std::size_t>(count) <= records.size(),
              "SnowFrameRecords: count out of range");
    return std::span(records).first(static_cast<std::size_t>(count));
  }
};

}  // namespace mistvale
