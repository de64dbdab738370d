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
#include "core/scene/burst_emit_spec.h"
#include "core/scene/christmas_tree_system.h"
#include "core/scene/fast_rng.h"
#include "core/scene/frame_records.h"
#include "core/scene/gift_popped_event.h"
#include "core/scene/icicle_system.h"
#include "core/scene/ledge_geometry.h"
#include "core/scene/overlay_vertex.h"
#include "core/scene/overlay_vertex_writer.h"
#include "core/scene/play_mode_system.h"
#include "core/scene/santa_sleigh_system.h"
#include "core/scene/scene_clock.h"
#include "core/scene/scene_particles.h"
#include "core/scene/shed_particle_spec.h"
#include "core/scene/snow_heightmap_manager.h"
#include "core/scene/snowcat_system.h"
#include "core/scene/sprite_draw_command.h"
#include "core/scene/sprite_kind_set.h"
#include "core/scene/string_lights_system.h"
#include "core/scene/window_bottom_ledge.h"
#include "core/scene/winter_sound_effect.h"
#include "core/settings/snow_settings.h"

namespace mistvale {

// The winter scene of one screen: the particle pools, the snow piled on ledges and the six
// feature systems, stepped once per drawn frame by the screen's renderer, which then asks it
// to fill the frame's GPU records.
//
// Everything lives in the screen's local space (points, origin top-left, y down). The
// simulation touches no files, timers or queues; it runs on the main thread only, driven by
// its owner's calls, and allocates nothing per frame: the pools, rings and scratch lists are
// sized once here and rewritten in place.
class SnowSimulation {
public:
  static constexpr int maxAmbientFlakes = 3072;
  static constexpr int maxBurstParticles = 1024;
  static constexpr int maxSnowballs = 32;
  // Every particle the pools can hold plus the aimed snowball.
  static constexpr int maxParticleInstances =
      maxAmbientFlakes + maxBurstParticles + maxSnowballs + 1;
  // The depth layer of flake i is entry i mod 20 (9 far, 7 mid, 4 near), so every prefix of
  // the pool, and with it every active count, mixes the layers in about that proportion.
  static constexpr std::array<std::uint8_t, 20> ambientLayerPattern{0, 1, 0, 2, 1, 0, 1, 0, 2, 0,
                                                                    1, 0, 1, 2, 0, 1, 0, 1, 2, 0};

  // Capacities of the frame buffers the renderer hands to the writers.
  static constexpr int maxDriftVertices = 10240;
  static constexpr int maxOverlayVertices = 16384;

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

  // forceOff ends play mode and discards the rolling ball; otherwise a ball still rolling when
  // both sticky and optionHeld are off is let go by its own momentum.
  void setPlayModeState(bool sticky, bool optionHeld, bool forceOff);
  // Pops a gift, else pokes a snowman, else shakes the tree, else starts rolling a ball.
  void handleClick(double x, double y);
  void dragInPlayMode(double x, double y, float dt);
  void releaseInPlayMode(double x, double y);
  // Pops the gift under a hovering pointer, if any.
  void popGiftUnderCursor(double x, double y);

  // Advances the scene by one frame. (x, y) is the pointer in local points and (vx, vy) its
  // velocity in points per second, y down; with cursorAbsent the pointer is off this screen.
  void step(double x, double y, bool cursorAbsent, float dt, double vx, double vy);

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

  enum class Placement { scattered, aboveTop };

  // A new flake of `layer` from `generator`: anywhere over the height when scattered (the
  // pool at start), else just above the top edge (a recycled flake).
  static AmbientFlake makeAmbientFlake(std::uint8_t layer, Placement placement, FastRNG& generator,
                                       double width, double height);
  // Writes one particle into the burst ring as given, replacing the oldest when the ring is
  // full; returns the particle's alive flag.
  bool spawnBurstParticle(const BurstParticle& particle);
  // One burst particle per request, in order.
  void emitBursts(std::span<const BurstEmitSpec> specs);
  // One falling snow particle per request, in order, in the theme's flake colour.
  void emitShedParticles(std::span<const ShedParticleSpec> specs);
  // Writes one snowball into the gesture snowball ring.
  void spawnSnowball(float x, float y, float vx, float vy, float radius);

  struct LayerCounts {
    int far = 0;
    int mid = 0;
    int near = 0;
  };
  // How many of the active flakes belong to each layer.
  [[nodiscard]] LayerCounts activeLayerCounts() const;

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
  void appendAuroraRibbon(OverlayVertexWriter& writer) const;
  void appendFreezeOverlay(OverlayVertexWriter& writer) const;

  // --- Corner frost. ---

  // Wipes the frost at a local point when frost is on and the point lies in a corner zone
  // grown by the radius; a stroke drags its newest stamp along. Returns whether it wiped.
  bool wipeFrost(double x, double y, float radius);
  [[nodiscard]] bool isInFrostZone(double x, double y, float margin) const;
  void appendFrostVignette(OverlayVertexWriter& writer) const;

  // --- State for the overlay controller and the other scene code. ---

  [[nodiscard]] Size screenSize() const { return screenSize_; }
  [[nodiscard]] const SnowSettings& settings() const { return settings_; }
  [[nodiscard]] float elapsedTime() const { return clock_.elapsedTime(); }
  [[nodiscard]] const SceneClock& clock() const { return clock_; }
  [[nodiscard]] int activeAmbientCount() const { return activeAmbientCount_; }
  [[nodiscard]] bool isTimeFrozen() const { return isTimeFrozen_; }
  [[nodiscard]] float timeScale() const { return timeScale_; }
  [[nodiscard]] float freezeCharge() const { return freezeCharge_; }
  [[nodiscard]] float gestureWindImpulseX() const { return gestureWindImpulseX_; }
  [[nodiscard]] bool isAimingSnowball() const { return aimingSnowball_.active; }
  [[nodiscard]] float auroraRibbonRemaining() const { return auroraRibbonRemaining_; }
  [[nodiscard]] float heartRainRemaining() const { return heartRainRemaining_; }
  [[nodiscard]] float easterEggRemaining() const { return easterEggRemaining_; }
  [[nodiscard]] std::span<const float> pendingFireworkTimers() const {
    return pendingFireworkTimers_;
  }
  [[nodiscard]] std::size_t frostWipeCount() const { return frostWipes_.size(); }
  [[nodiscard]] std::span<const FrostWipeStamp> frostWipes() const { return frostWipes_; }
  [[nodiscard]] std::span<const AmbientFlake> ambient() const { return ambient_; }
  [[nodiscard]] std::span<const BurstParticle> bursts() const { return bursts_; }
  [[nodiscard]] std::span<const Snowball> snowballs() const { return snowballs_; }
  [[nodiscard]] int aliveBurstCount() const { return aliveBurstCount_; }
  [[nodiscard]] int aliveSnowballCount() const { return aliveSnowballCount_; }
  [[nodiscard]] int burstCursor() const { return burstCursor_; }
  [[nodiscard]] int snowballCursor() const { return snowballCursor_; }
  [[nodiscard]] const std::optional<DockLedge>& lastDockLedge() const { return lastDockLedge_; }
  [[nodiscard]] std::span<const Rect> trackedWindowRects() const { return trackedWindowRects_; }
  [[nodiscard]] std::uint64_t rngState() const { return rng_.state; }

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

  // The per-frame values the flake loop needs, computed once by the step.
  struct FlakeStepInputs {
    bool pointerSweeps = false;
    bool depositAllowed = false;
    float wind = 0;
    float horizontalEasing = 0;
    float verticalEasing = 0;
    float pointerX = 0;
    float pointerY = 0;
    float reach = 0;
    float reachSquared = 0;
    float pointerVX = 0;
    float pointerVY = 0;
    float dt = 0;
    float sdt = 0;
    float width = 0;
    float height = 0;
    float maxDepth = 0;
  };

  // Stores the settings and does what switching accumulation or icicles off requires.
  void installSettings(const SnowSettings& settings);
  // Emits the bursts of a release and raises its cue.
  void finishRelease(const PlayModeRelease& release);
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
  void updateAmbientFlakes(const FlakeStepInputs& in);
  // Sizes the landing rows for the screen's height; only the size changes allocate.
  void sizeLandingRows();
  // Marks the rows of the screen in which a falling object could meet a pile this frame.
  void markLandingRows(float maxDepth);
  // Whether an object falling from yFrom to yTo crosses a marked row.
  [[nodiscard]] bool mayLand(float yFrom, float yTo) const;
  [[nodiscard]] std::size_t landingRow(float y) const;
  void updateBursts(float wind, float sdt, float dt, float height);
  void updateSnowballs(float wind, float sdt, float dt, bool depositAllowed, float maxDepth);
  void emitCursorTrail(float x, float y, float pointerVX);
  void ageFrostWipes(float dt);
  void advanceTimedEffects(float dt);
  void stepFeatureSystems(double x, double y, bool cursorAbsent, float dt, float sdt, float wind,
                          double vx, double vy);
  void writeBurst(const BurstParticle& particle);
  // One uniform draw 0 <= u < 1 from the scene's generator.
  float draw() { return rng_.nextFloat(); }
  void raise(WinterSoundEffect effect) const;
  void emitBurstScratch();
  void emitShedScratch();
  [[nodiscard]] float windSetting() const;
  [[nodiscard]] float frostZoneSide() const;

  Size screenSize_;
  SnowHeightmapManager heightmaps_;
  StringLightsSystem stringLights_;
  IcicleSystem icicles_;
  PlayModeSystem playMode_;
  SnowcatSystem snowcat_;
  SantaSleighSystem santaSleigh_;
  ChristmasTreeSystem christmasTree_;
  SceneClock clock_;
  int activeAmbientCount_ = 0;
  GiftPoppedCallback onGiftPopped_;
  SnowSettings settings_;
  FastRNG rng_;
  std::vector<AmbientFlake> ambient_;
  std::vector<BurstParticle> bursts_;
  std::vector<Snowball> snowballs_;
  AimingSnowball aimingSnowball_;
  int burstCursor_ = 0;
  int snowballCursor_ = 0;
  int aliveBurstCount_ = 0;
  int aliveSnowballCount_ = 0;
  float gestureWindImpulseX_ = 0;
  bool isTimeFrozen_ = false;
  float timeScale_ = 1;
  float freezeCharge_ = 0;
  float auroraRibbonRemaining_ = 0;
  float heartRainRemaining_ = 0;
  float heartRainEmitAccumulator_ = 0;
  std::vector<float> pendingFireworkTimers_;
  float easterEggRemaining_ = 0;
  float easterEggEmitAccumulator_ = 0;
  float relaxAccumulator_ = 0;
  float cursorTrailAccumulator_ = 0;
  std::vector<Rect> trackedWindowRects_;
  std::vector<FrostWipeStamp> frostWipes_;
  std::optional<DockLedge> lastDockLedge_;

  // Scratch lists the feature systems fill; reserved once, cleared before every use.
  std::vector<BurstEmitSpec> burstScratch_;
  std::vector<ShedParticleSpec> shedScratch_;
  // One entry per band of landing-row height from above the top to below the bottom; sized
  // with the screen, rewritten every frame.
  std::vector<std::uint8_t> landingRows_;
};

}  // namespace mistvale
