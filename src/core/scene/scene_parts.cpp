/*
 * Builds the shared state of one scene and gives the code that changes it common ways to turn
 * results into particles and sound. A feature system's FeatureFrame goes through play(), which
 * splits it into bursts and a cue. Snow from the piles gathers in shedScratch until
 * emitShedScratch() turns it into particles. Both paths hand on the same rng, so the order of
 * these calls affects the random sequence.
 */
#include "core/scene/scene_parts.h"

namespace mistvale {

namespace {

// Room for what the piles shed in one call; the list never shrinks, so a rare larger request
// grows it once and it keeps that storage.
constexpr std::size_t kShedScratchCapacity = 1024;

}  // namespace

// Members initialise in the order the header declares them, whatever the order here, so screenSize
// must stay ahead of the systems that read it. Only a reference to soundSink is kept, so a
// callback assigned later is still heard.
SceneParts::SceneParts(const SnowSettings& initialSettings, std::uint64_t seed,
                       const std::optional<ScreenDescriptor>& screen, Size size,
                       const SoundEffectCallback& soundSink)
    : screenSize(size),
      heightmaps(SnowHeightmapManager::kDefaultBucketWidth),
      stringLights(screen ? StringLightsSystem(*screen)
                          : StringLightsSystem(screenSize.width, screenSize.height)),
      icicles(scene_seeds::forSystem(seed, scene_seeds::kIcicles), 10.0f, 4.0f),
      playMode(scene_seeds::forSystem(seed, scene_seeds::kPlayMode)),
      snowcat(scene_seeds::forSystem(seed, scene_seeds::kSnowcat)),
      santaSleigh(scene_seeds::forSystem(seed, scene_seeds::kSantaSleigh), 1200.0f),
      christmasTree(scene_seeds::forSystem(seed, scene_seeds::kChristmasTree), screenSize.width,
                    screenSize.height),
      settings(initialSettings),
      rng(seed, scene_seeds::kSimulationFallback),
      snowfall(initialSettings.targetAmbientCount(), rng, screenSize.width, screenSize.height),
      soundSink_(soundSink) {
  shedScratch.reserve(kShedScratchCapacity);
}

SceneFrameView SceneParts::frameView() const {
  return SceneFrameView{settings,   clock,   screenSize, snowfall, particles,   timedEffects, frost,
                        heightmaps, icicles, playMode,   snowcat,  santaSleigh, christmasTree};
}

void SceneParts::raise(WinterSoundEffect effect) const {
  if (soundSink_) soundSink_(effect);
}

void SceneParts::play(const FeatureFrame& frame) {
  if (!frame.bursts.empty()) particles.emitSpecs(frame.bursts, rng);
  if (frame.cue) raise(*frame.cue);
}

void SceneParts::emitShedParticles(std::span<const ShedParticleSpec> specs) {
  if (specs.empty()) return;
  particles.emitShed(specs, palette(settings.theme).primaryFlake, rng);
}

void SceneParts::emitShedScratch() {
  if (!shedScratch.empty()) emitShedParticles(shedScratch);
  // Clearing keeps the reserved storage; without it the next call would emit the same snow again.
  shedScratch.clear();
}

void SceneParts::shakeTree(float direction, float strength) {
  if (!settings.christmasTreeEnabled || christmasTree.isHidden()) return;
  play(christmasTree.shake(direction, strength));
}

}  // namespace mistvale
