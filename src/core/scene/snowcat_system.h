#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/scene/burst_emit_spec.h"
#include "core/scene/feature_frame.h"
#include "core/scene/ledge_id.h"
#include "core/scene/overlay_vertex_writer.h"
#include "core/scene/shed_particle_spec.h"
#include "core/scene/snow_heightmap_manager.h"
#include "core/scene/sprite_draw_command.h"

namespace mistvale {

class PlayModeSystem;

// The snowcat on its run.
struct ActiveSnowcat {
  // The ledge being plowed; none on the route along the bottom of the screen.
  std::optional<LedgeID> targetLedgeID;
  // The run ends once x passes it.
  float endX = 0;
  // The middle of the track, on the ledge line.
  float x = 0;
  // The ledge line it drives on; follows the ledge's current y.
  float y = 0;
  // Points per second.
  float speed = 0;
  // Radians; turns the wheel hubs and makes the body bob.
  float wheelPhase = 0;
  // Radians; offsets the beacon's pulse.
  float beaconPhase = 0;
  // Whether its ledge is hidden under a window in front of it: the snowcat then waits where it
  // is, unseen, and drives on once the ledge shows again.
  bool isHidden = false;

  friend constexpr bool operator==(const ActiveSnowcat&, const ActiveSnowcat&) = default;
};

// The little snow plow that drives once along the snowiest ledge of the screen (or along the
// bottom without one) and clears it. At most one runs per screen. Owned by the screen's
// simulation; main thread only.
class SnowcatSystem {
public:
  static constexpr float kLedgeSpeed = 148;
  static constexpr float kBottomRouteSpeed = 162;

  // A zero seed takes the system's own constant.
  explicit SnowcatSystem(std::uint64_t seed);

  // Starts a run, on the chosen ledge or along the bottom of the screen; answers it.
  ActiveSnowcat summon(const SnowHeightmapManager& heightmaps, float screenWidth,
                       float screenHeight);
  // One frame of the run: plows, sprays, puffs exhaust and bumps snowmen in the way. Answers
  // the particles and snowcatPurr when it purrs this frame.
  FeatureFrame update(SnowHeightmapManager& heightmaps, PlayModeSystem& playMode, float dt);
  // Draws the snowcat (only what the sprite lacks when the sprite is drawn).
  void appendGeometry(OverlayVertexWriter& writer, bool hasSnowcatSprite, float time) const;
  // Appends the snowcat sprite while a run is under way.
  void appendSpriteCommand(std::vector<SpriteDrawCommand>& commands) const;
  // Ends any run at once and forgets the bumped snowmen.
  void reset();

  [[nodiscard]] bool isActive() const { return activeSnowcat_.has_value(); }
  [[nodiscard]] const std::optional<ActiveSnowcat>& activeSnowcat() const { return activeSnowcat_; }

  [[nodiscard]] float sprayAccumulator() const { return sprayAccumulator_; }
  [[nodiscard]] float exhaustAccumulator() const { return exhaustAccumulator_; }
  [[nodiscard]] float soundAccumulator() const { return soundAccumulator_; }

private:
  // update() over the caller's list: appends the particles, answers whether to purr.
  bool update(SnowHeightmapManager& heightmaps, PlayModeSystem& playMode, float dt,
              std::vector<BurstEmitSpec>& bursts);

  // The bursts of the latest record.
  FeatureBurstBuffer frameBursts_;

  // The snowcat drawn over its sprite: beam, shadow and beacon glow.
  void appendSpriteExtras(OverlayVertexWriter& writer, const ActiveSnowcat& cat, float time) const;
  // The whole snowcat drawn from shapes, for screens without the sprite.
  void appendVectorSnowcat(OverlayVertexWriter& writer, const ActiveSnowcat& cat, float time) const;
  // The snow the snowcat vanishes in when its ledge goes away.
  void makeLostLedgePuffs(float x, float y, std::vector<BurstEmitSpec>& bursts);
  // One draw of the system's generator.
  float nextRandom();

  std::optional<ActiveSnowcat> activeSnowcat_;
  // Time towards the next spray particle, exhaust puff and purr.
  float sprayAccumulator_ = 0;
  float exhaustAccumulator_ = 0;
  float soundAccumulator_ = 0;
  // Snowmen already bumped in this run; a handful at most.
  std::vector<int> nudgedSnowmanIDs_;
  std::uint64_t rngState_;
  // The snow the blade carves, reused from frame to frame.
  std::vector<ShedParticleSpec> shedScratch_;
};

}  // namespace mistvale
