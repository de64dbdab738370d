#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/desktop/dock_ledge.h"
#include "core/desktop/geometry.h"
#include "core/desktop/screen_descriptor.h"
#include "core/gestures/gesture_event.h"
#include "core/scene/ambient_snowfall.h"
#include "core/scene/burst_emit_spec.h"
#include "core/scene/burst_particles.h"
#include "core/scene/burst_recipe.h"
#include "core/scene/christmas_tree_system.h"
#include "core/scene/corner_frost.h"
#include "core/scene/fast_rng.h"
#include "core/scene/feature_frame.h"
#include "core/scene/frame_records.h"
#include "core/scene/gift_popped_event.h"
#include "core/scene/icicle_system.h"
#include "core/scene/ledge_geometry.h"
#include "core/scene/overlay_vertex.h"
#include "core/scene/overlay_vertex_writer.h"
#include "core/scene/play_mode_system.h"
#include "core/scene/pointer_presence.h"
#include "core/scene/santa_sleigh_system.h"
#include "core/scene/scene_clock.h"
#include "core/scene/scene_frame_writers.h"
#include "core/scene/scene_particles.h"
#include "core/scene/shed_particle_spec.h"
#include "core/scene/snow_heightmap_manager.h"
#include "core/scene/snowcat_system.h"
#include "core/scene/sprite_draw_command.h"
#include "core/scene/sprite_kind_set.h"
#include "core/scene/string_lights_system.h"
#include "core/scene/timed_effects.h"
#include "core/scene/window_bottom_ledge.h"
#include "core/scene/winter_sound_effect.h"
#include "core/settings/snow_settings.h"

namespace mistvale {

// The winter scene of one screen, and its conductor: it owns the parts that hold the scene's
// data (the ambient snowfall, the burst particles, the timed effects, the corner frost and the
// piles on the ledges) and the six feature systems, steps them once per drawn frame in a fixed
// order, routes the overlay controller's commands and the air gestures to them, and hands the
// frame writers a read-only view of them.
//
// Everything lives in the screen's local space (points, origin top-left, y down). The
// simulation touches no files, timers or queues; it runs on the main thread only, driven by
// its owner's calls, and allocates nothing per frame: the pools, rings and scratch lists are
// sized once here and rewritten in place.
class SnowSimulation {
public:
  static constexpr int maxAmbientFlakes = AmbientSnowfall::kMaxFlakes;
  static constexpr int maxBurstParticles = BurstParticles::kMaxBursts;
  static constexpr int maxSnowballs = BurstParticles::kMaxSnowballs;
  // Every particle the pools can hold plus the aimed snowball.
  static constexpr int maxParticleInstances =
      maxAmbientFlakes + maxBurstParticles + maxSnowballs + 1;
  static constexpr std::array<std::uint8_t, 20> ambientLayerPattern =
      AmbientSnowfall::kLayerPattern;

  // Capacities of the frame buffers the renderer hands to the writers.
  static constexpr int kMaxDriftVertices = 10240;
  static constexpr int kMaxOverlayVertices = 16384;

  using SoundEffectCallback = std::function<void(WinterSoundEffect)>;
  using GiftPoppedCallback = std::function<void(const GiftPoppedEvent&)>;

  // `seed` is scene_seeds::forDisplay of the screen's display number; `screen` lays out the
  // string lights when given. Sizes below 64 points are raised to 64.
  SnowSimulation(const SnowSettings& settings, std::uint64_t seed,
                 const std::optional<ScreenDescriptor>& screen, double width, double height);
  SnowSimulation(const SnowSimulation&) = delete;
  SnowSimulation& operator=(const SnowSimulation&) = delete;
  ~SnowSimulation();

  // Adopts a new view size; the flakes are stretched to it, everything else keeps its place.
  void resize(double width, double height);
  // resize() to the screen's frame, then the string lights' layout.
  void updateScreenLayout(const ScreenDescriptor& screen);

  // Brings the snow ledges in line with the desktop while accumulation is on (shedding the
  // snow of ledges that moved or went); with accumulation off it forgets every ledge.
  void syncLedges(std::span<const LedgeGeometry> ledges);

  // --- Commands from the overlay controller, called between frames. ---

  // Adopts a new settings record; switching accumulation off lets every pile fall and forgets
  // the ledges, switching icicles off drops the hanging ones and forgets the windows.
  void applySettings(const SnowSettings& settings);
  // Ends a freeze and an aimed snowball at once, as when air gestures stop.
  void cancelInteractions();
  // Re-places the Christmas tree when the Dock (or its absence) differs from the last one.
  void updateDockLedge(const std::optional<DockLedge>& ledge);
  // The snow ledges (see syncLedges), the windows' bottom edges for the icicles, and the
  // frames of the windows whose tops are ledges, for play mode.
  void updateLedges(std::span<const LedgeGeometry> ledges,
                    std::span<const WindowBottomLedge> bottomLedges,
                    std::span<const Rect> windowRects);
  void summonSnowcat();
  // Launches a flight at once, replacing any flight under way.
  void summonSanta();
  // Lets the snow of every ledge and of the tree fall, and removes the placed balls and
  // the snowmen; the ledges stay.
  void clearAllSnow();
  // Removes the placed balls and the snowmen; the piled snow stays.
  void clearSnowmen();
  // Builds a snowman at x, or at a place of play mode's choosing.
  void spawnSnowman(std::optional<float> x = std::nullopt);

  // --- Play mode. ---

  // The play-mode switches the overlay controller hands every screen.
  struct PlayModeSwitches {
    // Sticky play mode is on.
    bool sticky = false;
    // The Alt key is held for play mode.
    bool optionHeld = false;
    // Play mode ends at once on this screen.
    bool forceOff = false;
  };
  // forceOff ends play mode and discards the rolling ball; otherwise a ball still rolling when
  // both sticky and optionHeld are off is let go by its own momentum.
  void setPlayModeState(const PlayModeSwitches& state);
  // Pops a gift, else pokes a snowman, else shakes the tree, else starts rolling a ball.
  void handleClick(double x, double y);
  void dragInPlayMode(double x, double y, float dt);
  void releaseInPlayMode(double x, double y);
  // Pops the gift under a hovering pointer, if any.
  void popGiftUnderCursor(double x, double y);

  // One frame's input. (x, y) is the pointer in local points and (vx, vy) its velocity in
  // points per second, y down; with cursorAbsent the pointer is off this screen and the four
  // are 0. dt is the time since the previous frame, in seconds.
  struct FrameStep {
    double x = 0;
    double y = 0;
    bool cursorAbsent = true;
    float dt = 0;
    double vx = 0;
    double vy = 0;
  };

  // Advances the scene by one frame.
  void step(const FrameStep& frame);

  // --- Frame records, called by the renderer after step() in this order. ---

  // Fills the particle buffer from index 0; returns how many instances were written.
  std::size_t writeParticleInstances(std::span<ParticleInstance> destination) const;
  // Fills the piled-snow triangles; 0 while accumulation is off. A multiple of 6.
  std::size_t writeDriftVertices(std::span<DriftVertex> destination) const;
  [[nodiscard]] bool hasDriftGeometry() const;
  [[nodiscard]] bool hasOverlayShapes() const;
  // Lets every producer of procedural shapes append to the buffer, back to front.
  std::size_t writeOverlayShapes(std::span<OverlayVertex> destination,
                                 SpriteKindSet availableSprites);
  [[nodiscard]] bool hasSprites() const;
  // Empties `commands` (keeping its storage) and appends this frame's sprite quads.
  void collectSpriteCommands(std::vector<SpriteDrawCommand>& commands,
                             SpriteKindSet availableSprites) const;
  [[nodiscard]] FrostWipeUniforms frostWipeUniforms() const;
  // The uniforms of every pass: the size in points and the shader's time phase.
  [[nodiscard]] RenderUniforms renderUniforms() const;

  // --- Particles. ---

  using Placement = AmbientSnowfall::Placement;

  // See AmbientSnowfall::makeFlake.
  static AmbientFlake makeAmbientFlake(std::uint8_t layer, Placement placement, FastRNG& generator,
                                       double width, double height) {
    return AmbientSnowfall::makeFlake(layer, placement, generator, width, height);
  }
  // Writes one particle into the burst ring as given, replacing the oldest when the ring is
  // full; returns the particle's alive flag.
  bool spawnBurstParticle(const BurstParticle& particle);
  // One burst particle per request, in order.
  void emitBursts(std::span<const BurstEmitSpec> specs);
  // One falling snow particle per request, in order, in the theme's flake colour.
  void emitShedParticles(std::span<const ShedParticleSpec> specs);
  // Writes one snowball into the gesture snowball ring.
  void spawnSnowball(float x, float y, float vx, float vy, float radius);

  using LayerCounts = AmbientSnowfall::LayerCounts;
  // How many of the active flakes belong to each layer.
  [[nodiscard]] LayerCounts activeLayerCounts() const { return snowfall_.activeLayerCounts(); }

  // --- Air gestures. ---

  // What one recognised air gesture does to this screen's scene: a gust, freezing, a
  // blizzard, aiming and tossing a snowball, wiping frost, fireworks under the aurora, heart
  // rain or the festive burst. An event whose numbers are not all finite is ignored.
  void handleGesture(const GestureEvent& event);
  // The screen-local point of a camera-normalised one (origin bottom-left, y up).
  [[nodiscard]] Float2 screenPoint(Float2 normalized) const;

  // --- Effect spawners the step and the gestures use. ---

  void spawnWindGustFlakes(float directionX, float strength);
  void spawnFreezeCrystals();
  void spawnBlizzardBurst(float charge);

  void spawnFirework(float x, float y);
  void spawnHeartRain(int count);
  void spawnImpactBurst(int count, float x, float y);
  void spawnEasterEggBurst(int count);
  void appendAuroraRibbon(OverlayVertexWriter& writer) const {
    mistvale::appendAuroraRibbon(frameView(), writer);
  }
  void appendFreezeOverlay(OverlayVertexWriter& writer) const {
    mistvale::appendFreezeOverlay(frameView(), writer);
  }

  // --- Corner frost. ---

  // Wipes the frost at a local point when frost is on and the point lies in a corner zone
  // grown by the radius; a stroke drags its newest stamp along. Returns whether it wiped.
  bool wipeFrost(double x, double y, float radius);
  [[nodiscard]] bool isInFrostZone(double x, double y, float margin) const {
    return CornerFrost::isInZone(screenSize_, x, y, margin);
  }
  void appendFrostVignette(OverlayVertexWriter& writer) const {
    mistvale::appendFrostVignette(frameView(), writer);
  }

  // --- State for the overlay controller and the other scene code. ---

  [[nodiscard]] Size screenSize() const { return screenSize_; }
  [[nodiscard]] const SnowSettings& settings() const { return settings_; }
  [[nodiscard]] float elapsedTime() const { return clock_.elapsedTime(); }
  [[nodiscard]] const SceneClock& clock() const { return clock_; }
  [[nodiscard]] int activeAmbientCount() const { return snowfall_.activeAmbientCount(); }
  [[nodiscard]] bool isTimeFrozen() const { return effects_.isTimeFrozen(); }
  [[nodiscard]] float timeScale() const { return effects_.timeScale(); }
  [[nodiscard]] float freezeCharge() const { return effects_.freezeCharge(); }
  [[nodiscard]] float gestureWindImpulseX() const { return effects_.gestureWindImpulseX(); }
  [[nodiscard]] bool isAimingSnowball() const { return particles_.aimingSnowball().active; }
  [[nodiscard]] float auroraRibbonRemaining() const { return effects_.auroraRibbonRemaining(); }
  [[nodiscard]] float heartRainRemaining() const { return effects_.heartRainRemaining(); }
  [[nodiscard]] float easterEggRemaining() const { return effects_.easterEggRemaining(); }
  [[nodiscard]] std::span<const float> pendingFireworkTimers() const {
    return effects_.pendingFireworkTimers();
  }
  [[nodiscard]] std::size_t frostWipeCount() const { return frost_.frostWipes().size(); }
  [[nodiscard]] std::span<const FrostWipeStamp> frostWipes() const { return frost_.frostWipes(); }
  [[nodiscard]] std::span<const AmbientFlake> ambient() const { return snowfall_.ambient(); }
  [[nodiscard]] std::span<const BurstParticle> bursts() const { return particles_.bursts(); }
  [[nodiscard]] std::span<const Snowball> snowballs() const { return particles_.snowballs(); }
  [[nodiscard]] int aliveBurstCount() const { return particles_.aliveBurstCount(); }
  [[nodiscard]] int aliveSnowballCount() const { return particles_.aliveSnowballCount(); }
  [[nodiscard]] int burstCursor() const { return particles_.burstCursor(); }
  [[nodiscard]] int snowballCursor() const { return particles_.snowballCursor(); }
  [[nodiscard]] const std::optional<DockLedge>& lastDockLedge() const { return lastDockLedge_; }
  [[nodiscard]] std::span<const Rect> trackedWindowRects() const { return trackedWindowRects_; }
  [[nodiscard]] std::uint64_t rngState() const { return rng_.state; }

  // The parts, read-only.
  [[nodiscard]] const AmbientSnowfall& snowfall() const { return snowfall_; }
  [[nodiscard]] const BurstParticles& particles() const { return particles_; }
  [[nodiscard]] const TimedEffects& effects() const { return effects_; }
  [[nodiscard]] const CornerFrost& frost() const { return frost_; }
  [[nodiscard]] const SnowHeightmapManager& heightmaps() const { return heightmaps_; }
  [[nodiscard]] const StringLightsSystem& stringLights() const { return stringLights_; }
  [[nodiscard]] const IcicleSystem& icicles() const { return icicles_; }
  [[nodiscard]] const PlayModeSystem& playMode() const { return playMode_; }
  [[nodiscard]] const SnowcatSystem& snowcat() const { return snowcat_; }
  [[nodiscard]] const SantaSleighSystem& santaSleigh() const { return santaSleigh_; }
  [[nodiscard]] const ChristmasTreeSystem& christmasTree() const { return christmasTree_; }

  // The sound cue sink; cues are dropped while none is installed.
  SoundEffectCallback onSoundEffect;
  // The popped-gift sink; Santa's sleigh reports through the same callback.
  void setOnGiftPopped(GiftPoppedCallback callback);
  [[nodiscard]] const GiftPoppedCallback& onGiftPopped() const { return onGiftPopped_; }

private:
  friend struct SnowSimulationTestAccess;

  // The read-only view the frame writers draw from.
  [[nodiscard]] SceneFrameView frameView() const;
  // Stores the settings and does what switching accumulation or icicles off requires.
  void installSettings(const SnowSettings& settings);
  // Pops the oldest gift within `radius` of a point, emitting its confetti and ringing the
  // bells; returns whether one popped.
  bool popGiftWithin(double x, double y, float radius);
  // Shakes the tree, when it is on, and lets its snow fall.
  void shakeTree(float direction, float strength);
  // One case of handleGesture each.
  void react(const WindGustGesture& gust);
  void react(const FreezeChangedGesture& freeze);
  void react(const BlizzardBurstGesture& blizzard);
  void react(const SnowballAimGesture& aim);
  void react(const SnowballTossGesture& toss);
  void react(const FrostWipeGesture& wipe);
  void react(const PeaceFireworksAuroraGesture& peace);
  void react(const HeartSnowRainGesture& hearts);
  void react(const SnowballCancelledGesture& cancelled);
  void react(const EasterEggBurstGesture& egg);
  // The step's pieces over the parts, in the order step() calls them.
  void updateAmbientFlakes(const FlakeStepInputs& in);
  // Moves the gesture snowballs; each that strikes bursts, knocks the icicles near it and thumps.
  void updateSnowballs(float wind, float sdt, float dt, bool depositAllowed, float maxDepth);
  void ageFrostWipes(float dt) { frost_.age(dt); }
  void updateBursts(float wind, float sdt, float dt, float height) {
    particles_.update(wind, sdt, dt, height);
  }
  // Spawns `count` particles of a burst recipe with the theme's palette.
  void spawnBurst(const BurstRecipe& recipe, int count, Float2 origin);
  void spawnFrostCrumbs(float x, float y);
  void emitCursorTrail(float x, float y, float pointerVX);
  void spawnTimedEffects(const TimedEffectsFrame& frame);
  void stepFeatureSystems(double x, double y, bool cursorAbsent, float dt, float sdt, float wind,
                          double vx, double vy);
  // One uniform draw 0 <= u < 1 from the scene's generator.
  float draw() { return rng_.nextFloat(); }
  void raise(WinterSoundEffect effect) const;
  // Emits a feature system's bursts in order, then raises its cue.
  void play(const FeatureFrame& frame);
  void emitShedScratch();

  Size screenSize_;
  SnowHeightmapManager heightmaps_;
  StringLightsSystem stringLights_;
  IcicleSystem icicles_;
  PlayModeSystem playMode_;
  SnowcatSystem snowcat_;
  SantaSleighSystem santaSleigh_;
  ChristmasTreeSystem christmasTree_;
  SceneClock clock_;
  GiftPoppedCallback onGiftPopped_;
  SnowSettings settings_;
  // The one generator of the whole scene; every part draws from it in the step's order.
  FastRNG rng_;
  AmbientSnowfall snowfall_;
  BurstParticles particles_;
  TimedEffects effects_;
  CornerFrost frost_;
  float relaxAccumulator_ = 0;
  float cursorTrailAccumulator_ = 0;
  std::vector<Rect> trackedWindowRects_;
  std::optional<DockLedge> lastDockLedge_;

  // The scratch list the piles fill with what they shed; reserved once, cleared after every use.
  std::vector<ShedParticleSpec> shedScratch_;
};

}  // namespace mistvale
