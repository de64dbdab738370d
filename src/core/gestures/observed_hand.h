#pragma once

#include <optional>

#include "core/base/vector_types.h"

namespace mistvale {

// The one pose a hand shows, if any: a hand is never two of these at once.
enum class HandPose { none, fist, openPalm, peaceSign, indexPoint };

// One hand in one analysed camera frame, in the mirrored image's normalised space (see
// gesture_event.h). A plain value; the pose is kept as four flags so that the recognisers
// read them directly, and at most one of them is set.
struct ObservedHand {
  // The smallest hand size the reading measures, and the floor of a stored size.
  static constexpr float kPalmScaleFloor = 0.035f;
  static constexpr float kStoredPalmScaleFloor = 0.03f;

  // The midpoint of the wrist and the palm reference joint.
  Float2 palmCenter;
  // The thumb tip; the palm centre when the thumb tip was not found.
  Float2 thumbTip;
  // The index fingertip (or its middle joint); the palm centre moved up by the palm scale
  // when neither was found.
  Float2 indexTip;
  bool isFist = false;
  bool isOpenPalm = false;
  bool isPeaceSign = false;
  bool isIndexPoint = false;
  // The distance between thumb tip and index tip; 1 when either was not found.
  float pinchDistance = 1;
  // The distance between the wrist and the palm reference joint.
  float palmScale = kPalmScaleFloor;

  ObservedHand() = default;
  // Without a pinch distance the distance between `thumbTip` and `indexTip` is taken; the
  // palm scale is stored no smaller than 0.03.
  ObservedHand(Float2 palmCenter, Float2 thumbTip, Float2 indexTip, HandPose pose,
               std::optional<float> pinchDistance, float palmScale);

  // Classifies a hand from its joints. The four finger points are each the fingertip, or
  // the finger's middle joint standing in for it, or absent when neither was found.
  [[nodiscard]] static ObservedHand fromJoints(Float2 wrist, Float2 palmReference,
                                               std::optional<Float2> thumbTip,
                                               std::optional<Float2> indexTip,
                                               std::optional<Float2> middleTip,
                                               std::optional<Float2> ringTip,
                                               std::optional<Float2> littleTip);
  // Every point present.
  [[nodiscard]] static ObservedHand fromJoints(Float2 wrist, Float2 palmReference, Float2 thumbTip,
                                               Float2 indexTip, Float2 middleTip, Float2 ringTip,
                                               Float2 littleTip);

  [[nodiscard]] HandPose pose() const;
  // The midpoint between thumb tip and index tip.
  [[nodiscard]] Float2 pinchMidpoint() const { return (thumbTip + indexTip) * 0.5f; }
  // The pinch distance in hand sizes (the size no smaller than 0.035).
  [[nodiscard]] float pinchRatio() const;

  friend bool operator==(const ObservedHand&, const ObservedHand&) = default;
};

}  // namespace mistvale
