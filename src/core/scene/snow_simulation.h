#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/desktop/geometry.h"
#include "core/desktop/screen_descriptor.h"
#include "core/scene/frame_records.h"
#include "core/scene/overlay_vertex.h"
#include "core/scene/scene_commands.h"
#include "core/scene/scene_effects.h"
#include "core/scene/scene_frame_writers.h"
#include "core/scene/scene_gestures.h"
#include "core/scene/scene_particles.h"
#include "core/scene/scene_parts.h"
#include "core/scene/sprite_draw_command.h"
#include "core/scene/sprite_kind_set.h"

namespace mistvale {

// The winter scene of one screen, and its conductor: it owns the parts that hold the scene's
// data (the ambient snowfall, the burst particles, the timed effects, the corner frost, the
// piles on the ledges and the six feature systems, together in SceneParts), steps them once
// per drawn frame in a fixed order, and hands the frame writers a read-only view of them.
// What changes the scene between frames goes through three small objects it owns over the
// same parts: commands() for the overlay controller's commands and play mode, gestures() for
// the air gestures, and effects() for the particle bursts and the frost wipes.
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

  using SoundEffectCallback = SceneParts::SoundEffectCallback;
  using GiftPoppedCallback = SceneParts::GiftPoppedCallback;
  using PlayModeSwitches = SceneCommands::PlayModeSwitches;

  // `seed` is scene_seeds::forDisplay of the screen's display number; `screen` lays out the
  // string lights when given. Sizes below 64 points are raised to 64.
  SnowSimulation(const SnowSettings& settings, std::uint64_t seed,
                 const std::optional<ScreenDescriptor>& screen, double width, double height);
  SnowSimulation(const SnowSimulation&) = delete;
  SnowSimulation& operator=(const SnowSimulation&) = delete;
  ~SnowSimulation();

  // The sound cue sink; cues are dropped while none is installed. Declared before the parts,
  // which read it at every cue.
  SoundEffectCallback onSoundEffect;
  // The popped-gift sink; Santa's sleigh reports through the same callback.
  void setOnGiftPopped(GiftPoppedCallback callback);
  [[nodiscard]] const GiftPoppedCallback& onGiftPopped() const { return parts_.onGiftPopped; }

  // Adopts a new view size; the flakes are stretched to it, everything else keeps its place.
  void resize(double width, double height);
  // resize() to the screen's frame, then the string lights' layout.
  void updateScreenLayout(const ScreenDescriptor& screen);

  // --- What changes the scene between frames. ---

  [[nodiscard]] SceneCommands& commands() { return commands_; }
  [[nodiscard]] SceneGestures& gestures() { return gestures_; }
  [[nodiscard]] SceneEffects& effects() { return effects_; }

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
  // The read-only view the frame writers draw from, for a writer called on its own.
  [[nodiscard]] SceneFrameView frameView() const { return parts_.frameView(); }

  // --- State for the overlay controller and the other scene code, read-only. ---

  [[nodiscard]] Size screenSize() const { return parts_.screenSize; }
  [[nodiscard]] const SnowSettings& settings() const { return parts_.settings; }
  [[nodiscard]] const SceneClock& clock() const { return parts_.clock; }
  [[nodiscard]] const std::optional<DockLedge>& lastDockLedge() const {
    return parts_.lastDockLedge;
  }
  [[nodiscard]] std::span<const Rect> trackedWindowRects() const {
    return parts_.trackedWindowRects;
  }
  [[nodiscard]] std::uint64_t rngState() const { return parts_.rng.state; }

  [[nodiscard]] const AmbientSnowfall& snowfall() const { return parts_.snowfall; }
  [[nodiscard]] const BurstParticles& particles() const { return parts_.particles; }
  [[nodiscard]] const TimedEffects& timedEffects() const { return parts_.timedEffects; }
  [[nodiscard]] const CornerFrost& frost() const { return parts_.frost; }
  [[nodiscard]] const SnowHeightmapManager& heightmaps() const { return parts_.heightmaps; }
  [[nodiscard]] const StringLightsSystem& stringLights() const { return parts_.stringLights; }
  [[nodiscard]] const IcicleSystem& icicles() const { return parts_.icicles; }
  [[nodiscard]] const PlayModeSystem& playMode() const { return parts_.playMode; }
  [[nodiscard]] const SnowcatSystem& snowcat() const { return parts_.snowcat; }
  [[nodiscard]] const SantaSleighSystem& santaSleigh() const { return parts_.santaSleigh; }
  [[nodiscard]] const ChristmasTreeSystem& christmasTree() const { return parts_.christmasTree; }

private:
  friend struct SnowSimulationTestAccess;

  // The step's pieces over the parts, in the order step() calls them.
  // Moves the gesture snowballs; each that strikes bursts, knocks the icicles near it and thumps.
  void updateSnowballs(float wind, float sdt, float dt, bool depositAllowed, float maxDepth);
  void spawnTimedEffects(const TimedEffectsFrame& frame);
  void stepFeatureSystems(double x, double y, bool cursorAbsent, float dt, float sdt, float wind,
                          double vx, double vy);

  SceneParts parts_;
  SceneEffects effects_;
  SceneCommands commands_;
  SceneGestures gestures_;
  float relaxAccumulator_ = 0;
  float cursorTrailAccumulator_ = 0;
};

}  // namespace mistvale
