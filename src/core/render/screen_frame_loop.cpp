/*
 * Steps one screen's scene and draws it, with the frame records as the link between the two
 * halves. runFrame() goes from clock and pointer through the simulation into the records and on to
 * the surface, while redrawFrame() enters at the drawing half and reuses the records as they
 * stand. Both first ask whether the next buffer slot is free, because drawFrame() may be called
 * only then.
 */
#include "core/render/screen_frame_loop.h"

#include <algorithm>

#include "core/scene/fast_rng.h"

namespace mistvale {

namespace {

// How many records a writer wrote, as a count of `records`.
template <typename Record>
int writtenCount(std::size_t count, const std::vector<Record>& records) {
  // Keeps the count within the buffer: with room for 100 records, a count of 120 becomes 100.
  return static_cast<int>(std::min(count, records.size()));
}

}  // namespace

// simulation_ is declared before screen_ and so built first, which is why it reads the screen
// parameter and not the member.
ScreenFrameLoop::ScreenFrameLoop(const SnowSettings& settings, const ScreenDescriptor& screen,
                                 CoordinateConverter converter, GLSnowRenderer& renderer,
                                 const Clock& clock)
    : simulation_(settings, scene_seeds::forDisplay(screen.displayID), screen,
                  screen.frame.absWidth(), screen.frame.absHeight()),
      renderer_(renderer),
      clock_(clock),
      screen_(screen),
      converter_(converter) {}

ScreenFrameLoop::FrameOutcome ScreenFrameLoop::runFrame(SnowDrawingSurface& surface) {
  // A slot the GPU may still read is never written: the frame is skipped, not waited for.
  if (renderer_.isNextSlotInFlight()) return FrameOutcome::skipped;
  if (sharedInput_ != nullptr) sharedInput_->pollPlayMode();

  const double now = clock_.now();
  // Subtracted in double and only then narrowed. Skipped frames leave lastFrameTimestamp_ alone,
  // so the next step covers the gap: stepped at 10.00, skipped at 10.02, run at 10.04 gives dt
  // 0.04.
  const float dt =
      lastFrameTimestamp_ > 0 ? static_cast<float>(now - lastFrameTimestamp_) : 1.0f / 60.0f;
  lastFrameTimestamp_ = now;
  lastInput_ = frameInput(dt);
  simulation_.step({.x = lastInput_.mouse.x,
                    .y = lastInput_.mouse.y,
                    .cursorAbsent = !lastInput_.mousePresent,
                    .dt = lastInput_.dt,
                    .vx = lastInput_.mouseVelocity.x,
                    .vy = lastInput_.mouseVelocity.y});
  writeRecords();
  return drawRecords(surface);
}

// Leaves lastFrameTimestamp_ untouched, so the next runFrame() still measures from the last
// stepped frame.
ScreenFrameLoop::FrameOutcome ScreenFrameLoop::redrawFrame(SnowDrawingSurface& surface) {
  if (renderer_.isNextSlotInFlight()) return FrameOutcome::skipped;
  return drawRecords(surface);
}

ScreenFrameLoop::FrameOutcome ScreenFrameLoop::drawRecords(SnowDrawingSurface& surface) {
  const std::optional<PixelSize> target = surface.beginFrame();
  if (!target) {
    // When this is reached from runFrame(), the scene has already stepped and keeps that progress.
    renderer_.dropFrame();
    return FrameOutcome::dropped;
  }
  renderer_.drawFrame(records_, *target, surface.frameOrigin(),
                      surface.frameTargetIsClear() ? GLSnowRenderer::TargetClear::alreadyClear
                                                   : GLSnowRenderer::TargetClear::byRenderer);
  surface.finishScene();
  if (overScenePainter_ != nullptr) overScenePainter_->paintOverScene();
  surface.present();
  return FrameOutcome::drawn;
}

SnowFrameInput ScreenFrameLoop::frameInput(float dt) {
  SnowFrameInput input;
  input.dt = dt;
  if (sharedInput_ == nullptr) return input;
  const std::optional<MouseWindTracker::Sample> sample = sharedInput_->pointerSample();
  if (!sample) return input;
  const Rect& frame = screen_.frame;
  const Point global = sample->globalPoint;
  // The far edges are excluded, so with frames spanning x 0 to 1920 and 1920 to 3840, a pointer at
  // 1920 counts for the second only.
  if (global.x >= frame.minX() && global.x < frame.maxX() && global.y >= frame.minY() &&
      global.y < frame.maxY()) {
    const Point local = screen_.localPoint(global);
    input.mouse = {static_cast<float>(local.x), static_cast<float>(local.y)};
    input.mousePresent = true;
    input.mouseVelocity = {static_cast<float>(sample->velocity.dx),
                           static_cast<float>(sample->velocity.dy)};
  }
  return input;
}

void ScreenFrameLoop::writeRecords() {
  SnowFrameRecords& records = records_;
  records.particleCount =
      writtenCount(simulation_.writeParticleInstances(records.particles), records.particles);
  // Zeroed first because the buffer outlives the frame: with accumulation off or no ledges, an old
  // count would bring back earlier vertices.
  records.driftVertexCount = 0;
  if (simulation_.settings().accumulationEnabled && !simulation_.heightmaps().ledges().empty()) {
    records.driftVertexCount =
        writtenCount(simulation_.writeDriftVertices(records.driftVertices), records.driftVertices);
  }
  // Read once per frame: a sprite that fails to load this frame leaves the set, and the
  // scene draws its vector shape from the next frame on.
  const SpriteKindSet kinds = renderer_.availableSpriteKinds();
  records.overlayVertexCount = 0;
  if (simulation_.hasOverlayShapes()) {
    records.overlayVertexCount = writtenCount(
        simulation_.writeOverlayShapes(records.overlayVertices, kinds), records.overlayVertices);
  }
  // Uses the same set the overlay writer got, so both agree within a frame on which kinds have
  // images.
  if (simulation_.hasSprites() && !kinds.empty()) {
    simulation_.collectSpriteCommands(records.spriteCommands, kinds);
  } else {
    records.spriteCommands.clear();
  }
  // The simulation's wrapped phase: its unwrapped single-precision time steps coarser than a
  // frame after about six days.
  records.uniforms = simulation_.renderUniforms();
  if (records.overlayVertexCount > 0) records.frostWipe = simulation_.frostWipeUniforms();
}

void ScreenFrameLoop::viewSizeChanged(double width, double height) {
  // A side of 1 or less keeps the scene's old size, so 1 by 800 changes nothing.
  if (width > 1 && height > 1) {
    // The view's size reaches the scene in single precision.
    simulation_.resize(static_cast<float>(width), static_cast<float>(height));
  }
}

void ScreenFrameLoop::updateScreen(const ScreenDescriptor& screen, CoordinateConverter converter) {
  screen_ = screen;
  converter_ = converter;
  simulation_.updateScreenLayout(screen);
}

}  // namespace mistvale
