/*
 * Presents one screen's snow simulation to the renderer through the frame-source interface.
 * Control enters by step() and resize(), which change the simulation; the queries and writers then
 * read the frame out of it, so a frame is stepped before its records are written. The simulation
 * is the only state, and the work done here is limited to converting arguments and results.
 */
#include "core/render/simulation_frame_source.h"

#include "core/render/gl_snow_renderer.h"
#include "core/scene/fast_rng.h"

namespace mistvale {

// Both sides declare their limits separately, so changing one alone stops the build here instead
// of letting the scene's output and the renderer's buffers differ in size.
static_assert(SnowSimulation::maxParticleInstances == GLSnowRenderer::kMaxParticleInstances);
static_assert(SnowSimulation::maxDriftVertices == GLSnowRenderer::kMaxDriftVertices);
static_assert(SnowSimulation::maxOverlayVertices == GLSnowRenderer::kMaxOverlayVertices);

SimulationFrameSource::SimulationFrameSource(const SnowSettings& settings,
                                             const ScreenDescriptor& screen)
    : simulation_(settings, scene_seeds::forDisplay(screen.displayID), screen,
                  screen.frame.absWidth(), screen.frame.absHeight()) {}

void SimulationFrameSource::step(const SnowFrameInput& input) {
  // The simulation takes a flag for an absent pointer, hence the negation. An absent pointer
  // arrives as (0, 0), which only this flag tells apart from one in the screen's corner.
  simulation_.step(input.mouse.x, input.mouse.y, !input.mousePresent, input.dt,
                   input.mouseVelocity.x, input.mouseVelocity.y);
}

void SimulationFrameSource::resize(float width, float height) {
  simulation_.resize(width, height);
}

Float2 SimulationFrameSource::screenSize() const {
  const Size size = simulation_.screenSize();
  return {static_cast<float>(size.width), static_cast<float>(size.height)};
}

float SimulationFrameSource::shaderTime() const {
  // The simulation's wrapped phase: its unwrapped single-precision time steps coarser than a
  // frame after about six days.
  return simulation_.renderUniforms().time;
}

bool SimulationFrameSource::accumulationEnabled() const {
  return simulation_.settings().accumulationEnabled;
}

bool SimulationFrameSource::hasLedges() const {
  return !simulation_.heightmaps().ledges().empty();
}

bool SimulationFrameSource::hasOverlayShapes() const {
  return simulation_.hasOverlayShapes();
}

bool SimulationFrameSource::hasSprites() const {
  return simulation_.hasSprites();
}

int SimulationFrameSource::writeParticleInstances(std::span<ParticleInstance> destination) {
  // The narrowing to int is bounded by the span: a writer reports at most as many records as the
  // destination holds.
  return static_cast<int>(simulation_.writeParticleInstances(destination));
}

int SimulationFrameSource::writeDriftVertices(std::span<DriftVertex> destination) {
  return static_cast<int>(simulation_.writeDriftVertices(destination));
}

int SimulationFrameSource::writeOverlayShapes(std::span<OverlayVertex> destination,
                                              SpriteKindSet availableKinds) {
  return static_cast<int>(simulation_.writeOverlayShapes(destination, availableKinds));
}

void SimulationFrameSource::collectSpriteCommands(std::vector<SpriteDrawCommand>& commands,
                                                  SpriteKindSet availableKinds) {
  simulation_.collectSpriteCommands(commands, availableKinds);
}

FrostWipeUniforms SimulationFrameSource::frostWipeUniforms() const {
  return simulation_.frostWipeUniforms();
}

}  // namespace mistvale
