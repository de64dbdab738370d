#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/desktop/dock_ledge.h"
#include "core/desktop/geometry.h"
#include "core/desktop/screen_descriptor.h"
#include "core/scene/ambient_snowfall.h"
#include "core/scene/burst_particles.h"
#include "core/scene/christmas_tree_system.h"
#include "core/scene/corner_frost.h"
#include "core/scene/fast_rng.h"
#include "core/scene/feature_frame.h"
#include "core/scene/gift_popped_event.h"
#include "core/scene/icicle_system.h"
#include "core/scene/play_mode_system.h"
#include "core/scene/santa_sleigh_system.h"
#include "core/scene/scene_clock.h"
#include "core/scene/scene_frame_writers.h"
#include "core/scene/shed_particle_spec.h"
#include "core/scene/snow_heightmap_manager.h"
#include "core/scene/snowcat_system.h"
#include "core/scene/string_lights_system.h"
#include "core/scene/timed_effects.h"
#include "core/settings/snow_settings.h"
#include "core/vocabulary/winter_sound_effect.h"

namespace mistvale {

// The data of one screen's scene: the parts that hold it (the ambient snowfall, the burst
// particles, the timed effects, the corner frost, the piles on the ledges), the six feature
// systems, the scene's one generator and what the desktop last told it. The simulation owns
// one; its commands, gestures and effects change it, its step advances it, and the frame
// writers read it through frameView().
//
// The members are declared in the order they are built: the snowfall draws its first flakes
// from the generator, so the generator comes first.
struct SceneParts {
  using SoundEffectCallback = std::function<void(WinterSoundEffect)>;
  using GiftPoppedCallback = std::function<void(const GiftPoppedEvent&)>;

  // `soundSink` is the owner's cue callback, read at every cue; it outlives the parts.
  SceneParts(const SnowSettings& initialSettings, std::uint64_t seed,
             const std::optional<ScreenDescriptor>& screen, Size size,
             const SoundEffectCallback& soundSink);
  SceneParts(const SceneParts&) = delete;
  SceneParts& operator=(const SceneParts&) = delete;

  // The read-only view the frame writers draw from.
  [[nodiscard]] SceneFrameView frameView() const;
  // Hands a cue to the sound sink, when one is installed.
  void raise(WinterSoundEffect effect) const;
  // Emits a feature system's bursts in order, then raises its cue.
  void play(const FeatureFrame& frame);
  // One falling snow particle per request, in order, in the theme's flake colour.
  void emitShedParticles(std::span<const ShedParticleSpec> specs);
  // Emits what the piles shed into shedScratch and empties it.
  void emitShedScratch();
  // Shakes the tree, when it is on, and lets its snow fall.
  void shakeTree(float direction, float strength);

  Size screenSize;
  SnowHeightmapManager heightmaps;
  StringLightsSystem stringLights;
  IcicleSystem icicles;
  PlayModeSystem playMode;
  SnowcatSystem snowcat;
  SantaSleighSystem santaSleigh;
  ChristmasTreeSystem christmasTree;
  SceneClock clock;
  GiftPoppedCallback onGiftPopped;
  SnowSettings settings;
  // The one generator of the whole scene; every part draws from it in the step's order.
  FastRNG rng;
  AmbientSnowfall snowfall;
  BurstParticles particles;
  TimedEffects timedEffects;
  CornerFrost frost;
  // The frames of the windows whose tops are ledges, for play mode.
  std::vector<Rect> trackedWindowRects;
  std::optional<DockLedge> lastDockLedge;
  // The scratch list the piles fill with what they shed; reserved once, cleared after every use.
  std::vector<ShedParticleSpec> shedScratch;

private:
  const SoundEffectCallback& soundSink_;
};

}  // namespace mistvale
