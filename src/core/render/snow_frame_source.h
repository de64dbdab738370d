#pragma once

#include <span>
#include <vector>

#include "core/base/vector_types.h"
#include "core/scene/frame_records.h"
#include "core/scene/overlay_vertex.h"
#include "core/scene/sprite_draw_command.h"
#include "core/scene/sprite_kind_set.h"

namespace mistvale {

// The pointer and the time step of one frame, as the renderer hands them to the scene.
struct SnowFrameInput {
  // Screen-local point (y down); (0, 0) when the pointer is absent.
  Float2 mouse;
  bool mousePresent = false;
  // Seconds since the previous drawn frame (1/60 on the first).
  float dt = 0;
  // Points per second, y down; (0, 0) when the pointer is absent.
  Float2 mouseVelocity;
};

// What the renderer needs of one screen's scene every frame: step it, then let it fill the
// frame records of the current buffer slot. The screen's simulation serves it in the app;
// tests script it. Main thread only.
class SnowFrameSource {
public:
  virtual ~SnowFrameSource() = default;

  virtual void step(const SnowFrameInput& input) = 0;
  // The view's bounds changed to this size in points.
  virtual void resize(float width, float height) = 0;

  // The scene's size in points, the viewport of every pass.
  [[nodiscard]] virtual Float2 screenSize() const = 0;
  // Seconds of scene time as the shaders take it: only a phase of their periodic terms, so it
  // may be wrapped into their common period, and must be once the running time grows past
  // what a single-precision float resolves to a frame (a few days of uptime).
  [[nodiscard]] virtual float shaderTime() const = 0;
  // Piled snow is drawn only with accumulation on and at least one ledge.
  [[nodiscard]] virtual bool accumulationEnabled() const = 0;
  [[nodiscard]] virtual bool hasLedges() const = 0;
  [[nodiscard]] virtual bool hasOverlayShapes() const = 0;
  [[nodiscard]] virtual bool hasSprites() const = 0;

  // Each writer fills its destination from index 0 and returns how many records it wrote,
  // never more than the destination holds.
  virtual int writeParticleInstances(std::span<ParticleInstance> destination) = 0;
  virtual int writeDriftVertices(std::span<DriftVertex> destination) = 0;
  virtual int writeOverlayShapes(std::span<OverlayVertex> destination,
                                 SpriteKindSet availableKinds) = 0;
  // Empties `commands` (keeping its storage) and appends the frame's sprite quads.
  virtual void collectSpriteCommands(std::vector<SpriteDrawCommand>& commands,
                                     SpriteKindSet availableKinds) = 0;
  [[nodiscard]] virtual FrostWipeUniforms frostWipeUniforms() const = 0;
};

}  // namespace mistvale
