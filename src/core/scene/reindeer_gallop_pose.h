#pragma once

namespace mistvale {

// The pose of one of the sleigh's reindeer at a moment of its gallop. bodyOffsetY is in units
// of the reindeer's scale; the others are angles in radians.
struct ReindeerGallopPose {
  // The pose of reindeer `reindeerIndex` (0 next to the sleigh, 2 in the lead) at gallop
  // phase `phase`: each reindeer is 1.52 radians out of step with the one behind it, the hind
  // legs half a stride behind the front legs and each far leg a little behind its near
  // partner.
  ReindeerGallopPose(int reindeerIndex, float phase);

  float bodyOffsetY;
  float bodyPitch;
  float neckPitch;
  float frontNearShoulder;
  float frontNearKnee;
  float frontFarShoulder;
  float frontFarKnee;
  float hindNearHip;
  float hindNearHock;
  float hindFarHip;
  float hindFarHock;

  friend constexpr bool operator==(const ReindeerGallopPose&, const ReindeerGallopPose&) = default;
};

}  // namespace mistvale
