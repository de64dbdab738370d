#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "core/base/vector_types.h"
#include "core/desktop/geometry.h"
#include "core/scene/burst_emit_spec.h"
#include "core/scene/desktop_snowman.h"
#include "core/scene/feature_frame.h"
#include "core/scene/ledge_id.h"
#include "core/scene/overlay_vertex_writer.h"
#include "core/scene/pointer_presence.h"
#include "core/scene/shed_particle_spec.h"
#include "core/scene/snow_heightmap_manager.h"
#include "core/scene/sprite_draw_command.h"
#include "core/vocabulary/winter_sound_effect.h"

namespace mistvale {

class IcicleSystem;

// The ball under the pointer in play mode.
struct RollingSnowball {
  float x = 0;
  float y = 0;
  // 8 when started, at most 26.
  float radius = 0;
  // Smoothed pointer velocity, points per second.
  float vx = 0;
  float vy = 0;

  friend constexpr bool operator==(const RollingSnowball&, const RollingSnowball&) = default;
};

// A thrown ball in flight.
struct PlayThrownSnowball {
  float x = 0;
  float y = 0;
  // Positive vy is downwards.
  float vx = 0;
  float vy = 0;
  float radius = 0;
  // Seconds since the throw.
  float age = 0;

  friend constexpr bool operator==(const PlayThrownSnowball&, const PlayThrownSnowball&) = default;
};

// A ball set down; it vanishes after 90 seconds.
struct PlacedSnowball {
  float x = 0;
  float y = 0;
  float radius = 0;
  // Seconds since it was set down.
  float age = 0;
  // The Dock's ledge it rests on, directly or on the ball below; none at the bottom of the
  // screen.
  std::optional<LedgeID> dock;
  // Whether that ledge is hidden: the ball is then neither drawn nor stacked on.
  bool isHidden = false;

  friend bool operator==(const PlacedSnowball&, const PlacedSnowball&) = default;
};

// Where a ball set down comes to rest: the y of the surface under it and the Dock's ledge that
// surface belongs to (none for the bottom of the screen).
struct RestingSurface {
  float y = 0;
  std::optional<LedgeID> dock;

  friend bool operator==(const RestingSurface&, const RestingSurface&) = default;
};

// What letting go of the rolling ball did: one of four cases, compared by case and payload.

// The ball was thrown from `origin`.
struct ThrownOutcome {
  Float2 origin;
  Float2 velocity;
  float radius = 0;
  friend constexpr bool operator==(const ThrownOutcome&, const ThrownOutcome&) = default;
};

// The ball was set down at `position`: stackCount 1 on the ground, 2 on top of another ball.
struct StackedBallOutcome {
  Float2 position;
  int stackCount = 0;
  friend constexpr bool operator==(const StackedBallOutcome&, const StackedBallOutcome&) = default;
};

// The ball completed a snowman standing at (baseX, baseY).
struct BuiltSnowmanOutcome {
  float baseX = 0;
  float baseY = 0;
  friend constexpr bool operator==(const BuiltSnowmanOutcome&,
                                   const BuiltSnowmanOutcome&) = default;
};

// Nothing was being rolled.
struct NoneOutcome {
  friend constexpr bool operator==(const NoneOutcome&, const NoneOutcome&) = default;
};

using PlayModeReleaseOutcome =
    std::variant<ThrownOutcome, StackedBallOutcome, BuiltSnowmanOutcome, NoneOutcome>;

// The result of a release: its outcome and the cue to raise, if any. Its particles are
// appended to the caller's list.
struct PlayModeRelease {
  PlayModeReleaseOutcome outcome = NoneOutcome{};
  std::optional<WinterSoundEffect> sound;

  friend bool operator==(const PlayModeRelease&, const PlayModeRelease&) = default;
};

// Play mode on one screen: rolling, throwing and stacking snowballs, and the snowmen they
// build. Owned by the screen's simulation, which steps it every frame and forwards the
// play-mode commands and the mouse to it; main thread only. Every operation that makes
// particles appends them to a caller-owned list, and the ball lists have fixed capacities,
// so nothing allocates per frame.
class PlayModeSystem {
public:
  static constexpr float kNewBallRadius = 8;
  static constexpr float kLargestBallRadius = 26;
  // A release at this speed or faster throws the ball.
  static constexpr float kThrowSpeed = 180;
  // A placed ball is a neighbour of a release point within these distances.
  static constexpr float kNeighbourDistanceX = 44;
  static constexpr float kNeighbourDistanceY = 90;
  static constexpr int kMaxThrownSnowballs = 16;
  static constexpr int kMaxPlacedSnowballs = 12;
  static constexpr int kMaxSnowmen = 3;

  // A zero seed takes the system's own constant.
  explicit PlayModeSystem(std::uint64_t seed);

  // Play mode is on while the Alt key is held for it or it is switched on from the popover.
  [[nodiscard]] bool isActive() const { return isHoldOptionActive_ || isStickyPlayMode_; }
  [[nodiscard]] bool isHoldOptionActive() const { return isHoldOptionActive_; }
  [[nodiscard]] bool isStickyPlayMode() const { return isStickyPlayMode_; }

  // Each returns whether isActive() changed (sticky: whether its flag changed).
  bool setStickyPlayMode(bool on);
  bool setHoldOptionActive(bool on);
  // Clears both flags and discards a rolling ball; returns whether play mode was active.
  bool deactivate();

  // Starts a new ball at (x, y), replacing any ball being rolled.
  void beginRolling(float x, float y);
  // Puts the given ball in hand as it is, replacing any ball being rolled.
  void setRollingSnowball(const RollingSnowball& ball) { rollingSnowball_ = ball; }
  // Lets go of the ball at (x, y): throws it, sets it down or completes a snowman. Only the
  // screen's height is used of its size.
  PlayModeRelease releaseRollingSnowball(const SnowHeightmapManager& heightmaps, float x, float y,
                                         Size screenSize, std::vector<BurstEmitSpec>& bursts);

  // Rolls the ball to (x, y), picking up snow; answers its trail and spray.
  FeatureFrame dragRollingSnowball(SnowHeightmapManager& heightmaps, float x, float y, float dt);
  // releaseRollingSnowball (below) as a record: the release's bursts and its sound.
  FeatureFrame releaseRollingSnowball(const SnowHeightmapManager& heightmaps, float x, float y,
                                      Size screenSize);
  // One frame of thrown balls, placed balls and snowmen. `windowRects` are the screen-local
  // frames of the windows whose tops are ledges. Answers the bursts and snowballThump when a
  // ball hit something (one thump for the frame).
  FeatureFrame update(SnowHeightmapManager& heightmaps, std::span<const Rect> windowRects,
                      IcicleSystem& icicles, float dt, float wind, float screenWidth,
                      float screenHeight);
  // buildSnowman (below) as a record: its puff of snow and always a snowballThump.
  FeatureFrame buildSnowman(std::optional<float> x, const SnowHeightmapManager& heightmaps,
                            float screenWidth, float screenHeight);
  // Pokes the snowman under (x, y), if any: its snow and a snowballThump when one was hit,
  // else nothing.
  FeatureFrame pokeSnowman(float x, float y);
  // Lets a fast pointer sweeping across a snowman make it sway; answers the snow it sheds.
  FeatureFrame brushSnowmen(double x, double y, PointerPresence pointer, double vx, double vy,
                            float time);
  // Sways every snowman in a gust; answers the snow they shed.
  FeatureFrame applyGust(float direction, float strength);

  // Empties the placed balls and the snowmen; balls in flight or in hand stay.
  void clearPlacedSnowballsAndSnowmen();
  // Hides the balls and snowmen standing on a Dock ledge that is hidden, and shows them again
  // as they were once it shows. Nothing else moves them: they stand where they were set down.
  void followDockVisibility(const SnowHeightmapManager& heightmaps);

  // Draws the placed balls, the snowmen (only their shadows when the snowman sprite is drawn)
  // and the rolling ball.
  void appendGeometry(OverlayVertexWriter& writer, bool hasSnowmanSprite, float wind,
                      float time) const;

  // Snowmen.

  // Appends a new snowman standing at (baseX, baseY) on `dock` (none: the bottom of the
  // screen), evicting the oldest when three exist.
  DesktopSnowman addSnowman(float baseX, float baseY, std::optional<LedgeID> dock = std::nullopt);
  // Builds a snowman at x, or at a place of the system's choosing; appends its puff of snow.
  DesktopSnowman buildSnowman(std::optional<float> x, const SnowHeightmapManager& heightmaps,
                              float screenWidth, float screenHeight,
                              std::vector<BurstEmitSpec>& bursts);
  // Bumps one snowman, as the snowcat does when it plows past.
  void nudgeSnowman(int id, float direction, float strength, std::vector<BurstEmitSpec>& bursts);
  // Appends one snowman sprite per snowman.
  void appendSpriteCommands(std::vector<SpriteDrawCommand>& commands) const;

  [[nodiscard]] const std::optional<RollingSnowball>& rollingSnowball() const {
    return rollingSnowball_;
  }
  [[nodiscard]] std::span<const PlayThrownSnowball> thrownSnowballs() const {
    return thrownSnowballs_;
  }
  [[nodiscard]] std::span<const PlacedSnowball> placedSnowballs() const { return placedSnowballs_; }
  [[nodiscard]] std::span<const DesktopSnowman> snowmen() const { return snowmen_; }
  [[nodiscard]] int nextSnowmanID() const { return nextSnowmanID_; }

  // Whether update() has anything to step: thrown balls, placed balls or snowmen.
  [[nodiscard]] bool hasActiveObjects() const {
    return !thrownSnowballs_.empty() || !placedSnowballs_.empty() || !snowmen_.empty();
  }
  // Whether appendGeometry() has anything to draw.
  [[nodiscard]] bool hasDrawableObjects() const {
    return rollingSnowball_.has_value() || !placedSnowballs_.empty() || !snowmen_.empty();
  }
  [[nodiscard]] bool hasSnowmen() const { return !snowmen_.empty(); }

  // Where a ball set down at x (released at height y) rests: the top edge of a Dock ledge whose
  // span holds x (ends included) when y is no more than 160 points above that edge, else 10
  // points above the bottom of the screen. Snow piled on the Dock does not raise the edge, and
  // window tops never hold a ball.
  [[nodiscard]] static RestingSurface restingSurface(const SnowHeightmapManager& heightmaps,
                                                     float x, float y, float screenHeight);
  // The y of restingSurface().
  [[nodiscard]] static float restingSurfaceY(const SnowHeightmapManager& heightmaps, float x,
                                             float y, float screenHeight);

private:
  // The forms behind the records: each appends to the caller's list.
  // Rolls the ball to (x, y), picking up snow; appends its trail and spray.
  void dragRollingSnowball(SnowHeightmapManager& heightmaps, float x, float y, float dt,
                           std::vector<BurstEmitSpec>& bursts);
  // One frame of thrown balls, placed balls and snowmen. `windowRects` are the screen-local
  // frames of the windows whose tops are ledges. Returns whether a ball hit something (one
  // thump for the frame).
  bool update(SnowHeightmapManager& heightmaps, std::span<const Rect> windowRects,
              IcicleSystem& icicles, float dt, float wind, float screenWidth, float screenHeight,
              std::vector<BurstEmitSpec>& bursts);
  // Pokes the snowman under (x, y), if any; returns whether one was hit.
  bool pokeSnowman(float x, float y, std::vector<BurstEmitSpec>& bursts);
  // Lets a fast pointer sweeping across a snowman make it sway.
  void brushSnowmen(double x, double y, PointerPresence pointer, double vx, double vy, float time,
                    std::vector<BurstEmitSpec>& bursts);
  // Sways every snowman in a gust.
  void applyGust(float direction, float strength, std::vector<BurstEmitSpec>& bursts);

  // The bursts of the latest record.
  FeatureBurstBuffer frameBursts_;

  // Turns the ball in hand into a thrown ball at its own centre, whatever its speed.
  void launchRollingSnowball();
  // Appends a thrown ball leaving `origin` with the ball's velocity turned into a flight
  // velocity; answers that velocity.
  Float2 throwBall(Float2 origin, float vx, float vy, float radius);
  // A value drawn as from + span × u.
  struct RandomRange {
    float from = 0;
    float span = 0;
  };
  // The look of a burst of snow and sparkles flying out from one point; every
  // `sparkleEvery`-th particle, the first included, is a sparkle.
  struct RadialBurstStyle {
    RandomRange angle;
    RandomRange speed;
    RandomRange jitterX;
    RandomRange jitterY;
    int sparkleEvery = 1;
    RandomRange sparkleRadius;
    RandomRange snowRadius;
    RandomRange lifetime;
    RandomRange spin;
    // Extra upward speed, points per second.
    float lift = 0;
    Float4 sparkleColor;
    Float4 snowColor;
  };
  // Draws, per particle: angle, speed, the two jitters, radius, lifetime and spin.
  void makeRadialBurst(const RadialBurstStyle& style, int count, float x, float y,
                       std::vector<BurstEmitSpec>& bursts);
  // Snow thrown up where a ball lands, is set down or completes a snowman.
  void makeSnowPuffs(int count, float x, float y, std::vector<BurstEmitSpec>& bursts);
  // Snow and sparkles where a thrown ball hits something.
  void makeImpactBurst(int count, float x, float y, std::vector<BurstEmitSpec>& bursts);
  // Snow knocked off a snowman that was touched, thrown towards `direction` (±1).
  void makeSnowmanPuffs(const DesktopSnowman& snowman, int count, float direction,
                        std::vector<BurstEmitSpec>& bursts);
  // Adds a kick to a snowman's sway and squash and knocks snow off it.
  void kickSnowman(DesktopSnowman& snowman, float direction, float wobbleKick, float squashKick,
                   int puffCount, std::vector<BurstEmitSpec>& bursts);
  // The spring and pop-in step of every snowman.
  void stepSnowmen(float dt, float wind);
  // The vector figure of one snowman, for screens without the snowman sprite.
  static void appendVectorSnowman(const DesktopSnowman& snowman, OverlayVertexWriter& writer,
                                  float wind, float time);
  // One draw of the system's generator.
  float nextRandom();

  bool isHoldOptionActive_ = false;
  bool isStickyPlayMode_ = false;
  std::optional<RollingSnowball> rollingSnowball_;
  // Oldest first, each bounded by its capacity.
  std::vector<PlayThrownSnowball> thrownSnowballs_;
  std::vector<PlacedSnowball> placedSnowballs_;
  std::vector<DesktopSnowman> snowmen_;
  int nextSnowmanID_ = 1;
  std::uint64_t rngState_;
  // Simulated time of the last brush wobble.
  float lastBrushWobbleTime_ = -10;
  // The snow a rolling ball picks up, reused from drag to drag.
  std::vector<ShedParticleSpec> shedScratch_;
};

}  // namespace mistvale
