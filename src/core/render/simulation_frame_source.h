#pragma once

#include "core/render/snow_frame_source.h"
#include "core/scene/snow_simulation.h"

namespace mistvale {

// Serves the renderer's frames from a screen's SnowSimulation, which it owns.
class SimulationFrameSource final : public SnowFrameSource {
public:
  // The simulation of `screen`, seeded by its display number and sized to its frame.
  SimulationFrameSource(const SnowSettings& settings, const ScreenDescriptor& screen);

  [[nodiscard]] SnowSimulation& simulation() { return simulation_; }

  void step(const SnowFrameInput& input) override;
  void resize(float width, float height) override;
  [[nodiscard]] Float2 screenSize() const override;
  [[nodiscard]] float shaderTime() const override;
  [[nodiscard]] bool accumulationEnabled() const override;
  [[nodiscard]] bool hasLedges() const override;
  [[nodiscard]] bool hasOverlayShapes() const override;
  [[nodiscard]] bool hasSprites() const override;
  int writeParticleInstances(std::span<ParticleInstance> destination) override;
  int writeDriftVertices(std::span<DriftVertex> destination) override;
  int writeOverlayShapes(std::span<OverlayVertex> destination,
                         SpriteKindSet availableKinds) override;
  void collectSpriteCommands(std::vector<SpriteDrawCommand>& commands,
                             SpriteKindSet availableKinds) override;
  [[nodiscard]] FrostWipeUniforms frostWipeUniforms() const override;

private:
  SnowSimulation simulation_;
};

}  // namespace mistvale
