#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "core/scene/burst_emit_spec.h"
#include "core/scene/fast_rng.h"
#include "core/scene/feature_frame.h"
#include "core/scene/ledge_heightmap.h"
#include "core/scene/overlay_vertex_writer.h"
#include "core/scene/window_bottom_ledge.h"

namespace mistvale {

// Whether the icicles of the tracked windows grow in a frame (accumulation and icicles on);
// falling icicles fall either way.
enum class IcicleGrowth { paused, enabled };

// One icicle under a tracked window.
struct HangingIcicle {
  // x of the root relative to the tracked window's minX.
  float offsetX = 0;
  // Half the width of the root at full size, points.
  float baseHalfWidth = 0;
  // The length it grows to, points.
  float targetLength = 0;
  // Its present length, 0 when created.
  float currentLength = 0;
  // Growth speed, points per second.
  float growthRate = 0;
  // Phase of its shimmer, radians.
  float glintPhase = 0;

  friend constexpr bool operator==(const HangingIcicle&, const HangingIcicle&) = default;
};

// An icicle in flight.
struct FallingIcicle {
  // Position of the root, points.
  float x = 0;
  float y = 0;
  // Velocity, points per second; positive vy is downwards.
  float vx = 0;
  float vy = 0;
  float baseHalfWidth = 0;
  float length = 0;
  // Rotation about the root, radians; 0 points the tip straight down.
  float angle = 0;
  float angularVelocity = 0;
  // Shimmer phase, taken over from the hanging icicle.
  float glintPhase = 0;

  friend constexpr bool operator==(const FallingIcicle&, const FallingIcicle&) = default;
};

// The icicles under the exposed bottom edges of other applications' windows on one screen:
// a window that stands still grows a row of them; when it moves, shrinks, is covered or goes,
// they fall and shatter into ice shards on piled snow or the bottom of the screen. Owned by
// the screen's simulation; main thread only.
class IcicleSystem {
public:
  static constexpr int kMaxFallingIcicles = 96;
  // New clusters start only while a window has fewer icicles than this.
  static constexpr int kClusterStartLimit = 28;
  // Shortest icicle that falls, can be hit or knocked, and shortest that is drawn, points.
  static constexpr float kShortestFallingLength = 3;
  static constexpr float kShortestDrawnLength = 2;
  static constexpr float kGravity = 720;
  // Narrowest exposed piece of an edge that grows icicles, points.
  static constexpr float kNarrowestExposedPiece = 18;

  // A zero seed takes the system's own constant; a negative or NaN threshold is raised to
  // 0 seconds and 1 point.
  IcicleSystem(std::uint64_t seed, float stationaryThreshold, float snapMoveThreshold);

  // The icicles a window grows: the pattern depends only on the window number and the
  // exposed pieces of its edge, so a window always grows the same icicles. Offsets are
  // relative to the ledge's minX; every icicle starts at length 0.
  [[nodiscard]] static std::vector<HangingIcicle> generateIcicles(const WindowBottomLedge& ledge);

  // How many shards an icicle of this length breaks into: one per 3.5 points, 6 to 11.
  [[nodiscard]] static int shardCount(float length);

  // Brings the tracking in line with the current bottom edges; returns how many icicles
  // were set falling.
  int syncLedges(std::span<const WindowBottomLedge> ledges, bool enabled);

  // One frame: growth, falling and shattering; answers the shards and icicleShatter when
  // anything shattered. `surfaces` is needed only while icicles are falling.
  FeatureFrame step(IcicleGrowth growthEnabled, std::span<const LedgeHeightmap> surfaces, float dt,
                    float screenHeight);

  // Knocks loose the icicles near a point; returns how many fell.
  int hit(float x, float y, float radius, float impulseX);
  // Drops every icicle long enough to fall; returns how many fell.
  int knockAll(float impulseX);
  // knockAll with the impulse of a wind gust in `direction` (its sign) and `strength`.
  int knockAllFromGust(float direction, float strength);
  // Forgets every tracked window, as when icicles are switched off.
  void clearTrackedWindows();

  // Draws the hanging and falling icicles.
  void appendGeometry(OverlayVertexWriter& writer, float time) const;

  // Hanging icicles at least kShortestDrawnLength long, over all windows.
  [[nodiscard]] int hangingIcicleCount() const;
  [[nodiscard]] bool hasFallingIcicles() const { return !fallingIcicles_.empty(); }
  [[nodiscard]] std::span<const FallingIcicle> fallingIcicles() const { return fallingIcicles_; }
  [[nodiscard]] int trackedWindowCount() const { return static_cast<int>(trackedWindows_.size()); }
  // The icicles under a tracked window, in layout order; empty for a window not tracked.
  [[nodiscard]] std::span<const HangingIcicle> hangingIcicles(std::int64_t windowNumber) const;
  // How long a tracked window has stood still since its icicles were laid out.
  [[nodiscard]] std::optional<float> stationarySeconds(std::int64_t windowNumber) const;
  [[nodiscard]] int totalShatterCount() const { return totalShatterCount_; }
  [[nodiscard]] float stationaryThreshold() const { return stationaryThreshold_; }
  [[nodiscard]] float snapMoveThreshold() const { return snapMoveThreshold_; }

private:
  // step() over the caller's list: appends the shards and answers whether anything shattered.
  bool step(IcicleGrowth growthEnabled, std::span<const LedgeHeightmap> surfaces, float dt,
            float screenHeight, std::vector<BurstEmitSpec>& bursts);

  // The bursts of the latest record.
  FeatureBurstBuffer frameBursts_;

  // What is remembered of one window.
  struct TrackedWindowState {
    // The bottom edge when its icicles were laid out.
    float minX = 0;
    float maxX = 0;
    float y = 0;
    // The latest exposed pieces.
    std::vector<ExposedInterval> exposedIntervals;
    // Simulated seconds since the anchor was last set.
    float stationarySeconds = 0;
    std::vector<HangingIcicle> icicles;
    // Whether the sync in progress named this window.
    bool seen = false;
  };

  // Sets an icicle falling from a root point with the velocity its caller drew; the oldest
  // falling icicle makes room when the list is full.
  void dropIcicle(const HangingIcicle& icicle, float x, float y, float vx, float vy);
  // Breaks an icicle of the given length at (x, y) into shards appended to `bursts`.
  void shatter(float x, float y, float length, std::vector<BurstEmitSpec>& bursts);
  // Where a falling icicle whose tip moved from oldTip to tip meets piled snow or a bare,
  // uncovered ledge, if it does.
  [[nodiscard]] static std::optional<float> surfaceHit(std::span<const LedgeHeightmap> surfaces,
                                                       float x, float oldTip, float tip);

  float stationaryThreshold_;
  float snapMoveThreshold_;
  // Keyed by window number; the ordered map visits windows in the same order every launch.
  std::map<std::int64_t, TrackedWindowState> trackedWindows_;
  // Oldest first.
  std::vector<FallingIcicle> fallingIcicles_;
  int totalShatterCount_ = 0;
  FastRNG rng_;
};

}  // namespace mistvale
