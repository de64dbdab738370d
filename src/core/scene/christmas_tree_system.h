#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/desktop/dock_ledge.h"
#include "core/scene/burst_emit_spec.h"
#include "core/scene/fast_rng.h"
#include "core/scene/feature_frame.h"
#include "core/scene/overlay_vertex_writer.h"

namespace mistvale {

// The decorated tree beside the Dock (or in the bottom-right corner without one): snow
// gathers on its branches, and a click, a fast brush of the pointer or a gust shakes it off.
// Owned by the screen's simulation, which steps and draws it while the tree is enabled; main
// thread only. Screen-local points, y down.
class ChristmasTreeSystem {
public:
  // Where the tree stands and how big it is.
  struct Placement {
    // x of the trunk's centre line.
    float baseX = 0;
    // y of the ground line it stands on.
    float baseY = 0;
    // From the ground line to the top of the top tier.
    float height = 0;
    // Half the width of the bottom tier.
    float maxHalfWidth = 0;
    // Whether it stands on the Dock's ledge, for want of room beside it.
    bool standsOnDock = false;

    friend constexpr bool operator==(const Placement&, const Placement&) = default;
  };

  // A zero seed takes the system's own constant. The tree starts placed for a screen of this
  // size without a Dock.
  ChristmasTreeSystem(std::uint64_t seed, double screenWidth, double screenHeight);

  // Where the tree stands on a screen of this size with this Dock (or none).
  [[nodiscard]] static Placement placement(double screenWidth, double screenHeight,
                                           const std::optional<DockLedge>& dock);
  // Moves the tree to placement(...).
  void updatePlacement(double screenWidth, double screenHeight,
                       const std::optional<DockLedge>& dock);

  // What one frame of the tree needs to know.
  struct FrameInputs {
    // A tree that is not shown does nothing.
    bool enabled = true;
    // The pointer in screen-local points and its velocity in points per second; ignored
    // while the pointer is off this screen.
    double pointerX = 0;
    double pointerY = 0;
    bool pointerAbsent = true;
    // The scaled time step, seconds.
    float dt = 0;
    // The snowfall density setting, 0…1.
    float density = 0;
    // The horizontal wind, points per second.
    float wind = 0;
    double pointerVX = 0;
    double pointerVY = 0;
    // The scene's elapsed time, seconds.
    float time = 0;
  };

  // Tells the tree whether the Dock's ledge is hidden under a window in front of it.
  void setDockHidden(bool hidden) { isDockHidden_ = hidden; }
  // Whether the tree stands on a hidden Dock ledge: it is then neither drawn nor stepped, and
  // comes back as it was when the ledge shows again.
  [[nodiscard]] bool isHidden() const { return isDockHidden_ && currentPlacement_.standsOnDock; }

  // Whether a screen-local point lies on the tree.
  [[nodiscard]] bool contains(double x, double y) const;
  // One frame: snow gathers, the tree sways back towards the wind's rest angle, the star's
  // flare fades, and a fast pointer brushing across it shakes it. Answers the falling snow.
  FeatureFrame update(const FrameInputs& in);
  // Shakes the tree towards the sign of `direction`; answers the snow that falls.
  FeatureFrame shake(float direction, float strength);
  // Lets all branch snow fall at once; answers it.
  FeatureFrame dropAllSnow();
  // Draws the tree.
  void appendGeometry(OverlayVertexWriter& writer, float time) const;

  // 0…1: how much snow lies on the branches. Setting it clamps it.
  [[nodiscard]] float branchSnowDepth() const { return branchSnowDepth_; }
  void setBranchSnowDepth(float depth);
  // Present sway, radians within ±0.24, and its speed.
  [[nodiscard]] float rustleAngle() const { return rustleAngle_; }
  [[nodiscard]] float rustleVelocity() const { return rustleVelocity_; }
  // 0…1.5: extra brightness of the star and lights after a shake.
  [[nodiscard]] float starFlare() const { return starFlare_; }
  [[nodiscard]] const Placement& currentPlacement() const { return currentPlacement_; }
  // On (the default), the lights' glows and bulbs are written as two layers over as many
  // lights as keep the picture the same, each one run of one style. Off, light after light:
  // the same picture in many more runs, kept for the tests that compare the two.
  void setGroupShapesByStyle(bool grouped) { groupShapesByStyle_ = grouped; }

private:
  // The forms behind the records: each appends to the caller's list.
  void update(const FrameInputs& in, std::vector<BurstEmitSpec>& bursts);
  void shake(float direction, float strength, std::vector<BurstEmitSpec>& bursts);
  void dropAllSnow(std::vector<BurstEmitSpec>& bursts);

  // The bursts of the latest record.
  FeatureBurstBuffer frameBursts_;

  // Appends n particles of branch snow thrown towards `direction` with strength s.
  void spawnBranchSnow(int n, float direction, float s, std::vector<BurstEmitSpec>& bursts);
  void appendTier(OverlayVertexWriter& writer, int tier, float sway) const;
  void appendGarlands(OverlayVertexWriter& writer, float sway) const;
  void appendOrnaments(OverlayVertexWriter& writer, float sway) const;
  void appendLights(OverlayVertexWriter& writer, float sway, float time) const;
  void appendStar(OverlayVertexWriter& writer, float sway, float time) const;

  float branchSnowDepth_ = 0.22f;
  float rustleAngle_ = 0;
  float rustleVelocity_ = 0;
  float starFlare_ = 0;
  bool groupShapesByStyle_ = true;
  bool isDockHidden_ = false;
  Placement currentPlacement_;
  float lastBrushShakeTime_ = -10;
  FastRNG rng_;
};

}  // namespace mistvale
