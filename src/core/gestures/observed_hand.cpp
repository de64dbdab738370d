#include "core/gestures/observed_hand.h"

#include <algorithm>
#include <array>

namespace mistvale {
namespace {

// A finger's extension ratio is the distance of its point from the wrist in hand sizes.
// A raised finger reaches at least 1.44 hand sizes from the wrist, a folded one at most
// 1.24; up to 1.26 a finger is low enough not to spoil a peace sign or a pointing finger.
constexpr float kExtendedRatio = 1.44f;
constexpr float kCurledRatio = 1.24f;
constexpr float kDownRatio = 1.26f;
// Index and middle fingertips of a peace sign stand at least this many hand sizes apart.
constexpr float kPeaceSpread = 0.22f;
// Above this relative pinch the thumb is away from the index finger.
constexpr float kThumbApartRatio = 0.42f;
// The pinch distance when the thumb tip or the index finger was not found.
constexpr float kMissingPinchDistance = 1.0f;

struct Finger {
  bool present = false;
  float ratio = 0;

  [[nodiscard]] bool extended() const { return present && ratio >= kExtendedRatio; }
  [[nodiscard]] bool curled() const { return present && ratio <= kCurledRatio; }
  [[nodiscard]] bool missingOrDown() const { return !present || ratio <= kDownRatio; }
};

Finger measure(std::optional<Float2> point, Float2 wrist, float scale) {
  if (!point) return {};
  return {true, distance(*point, wrist) / scale};
}

}  // namespace

ObservedHand::ObservedHand(Float2 palmCenter, Float2 thumbTip, Float2 indexTip, HandPose pose,
                           std::optional<float> pinchDistance, float palmScale)
    : palmCenter(palmCenter),
      thumbTip(thumbTip),
      indexTip(indexTip),
      isFist(pose == HandPose::fist),
      isOpenPalm(pose == HandPose::openPalm),
      isPeaceSign(pose == HandPose::peaceSign),
      isIndexPoint(pose == HandPose::indexPoint),
      pinchDistance(pinchDistance ? *pinchDistance : distance(thumbTip, indexTip)),
      palmScale(std::max(palmScale, kStoredPalmScaleFloor)) {}

HandPose ObservedHand::pose() const {
  if (isFist) return HandPose::fist;
  if (isOpenPalm) return HandPose::openPalm;
  if (isPeaceSign) return HandPose::peaceSign;
  if (isIndexPoint) return HandPose::indexPoint;
  return HandPose::none;
}

float ObservedHand::pinchRatio() const {
  return pinchDistance / std::max(palmScale, kPalmScaleFloor);
}

ObservedHand ObservedHand::fromJoints(Float2 wrist, Float2 palmReference,
                                      std::optional<Float2> thumbTip,
                                      std::optional<Float2> indexTip,
                                      std::optional<Float2> middleTip,
                                      std::optional<Float2> ringTip,
                                      std::optional<Float2> littleTip) {
  const float scale = std::max(distance(wrist, palmReference), kPalmScaleFloor);
  const Finger index = measure(indexTip, wrist, scale);
  const Finger middle = measure(middleTip, wrist, scale);
  const Finger ring = measure(ringTip, wrist, scale);
  const Finger little = measure(littleTip, wrist, scale);
  const std::array fingers{index, middle, ring, little};

  int present = 0;
  int extended = 0;
  int curled = 0;
  for (const Finger& finger : fingers) {
    present += finger.present ? 1 : 0;
    extended += finger.extended() ? 1 : 0;
    curled += finger.curled() ? 1 : 0;
  }

  const float pinch = thumbTip && indexTip ? distance(*thumbTip, *indexTip) : kMissingPinchDistance;
  const bool thumbApart = pinch / scale > kThumbApartRatio;

  // A little finger folded below the curl line keeps three raised fingers from being an
  // open palm; one exactly on the line does not.
  const bool littleLowered = little.present && little.ratio < kCurledRatio;
  const int raisedOfFirstThree =
      (index.extended() ? 1 : 0) + (middle.extended() ? 1 : 0) + (ring.extended() ? 1 : 0);
  const bool openPalm = present >= 3 && thumbApart && !littleLowered &&
                        ((index.extended() && middle.extended() && ring.extended()) ||
                         (present == 3 && raisedOfFirstThree >= 2 && curled == 0));

  const bool enoughCurled = present == 2 ? curled == 2 : present >= 3 && curled >= present - 1;
  const bool fist =
      (!index.present || index.ratio <= kCurledRatio) && extended == 0 && enoughCurled && !openPalm;

  const bool peace =
      index.extended() && middle.extended() && ring.missingOrDown() && little.missingOrDown() &&
      distance(*indexTip, *middleTip) / scale >= kPeaceSpread && thumbApart && !openPalm && !fist;

  const bool indexPoint = index.extended() && middle.missingOrDown() && ring.missingOrDown() &&
                          little.missingOrDown() && thumbApart && !openPalm && !fist && !peace;

  const Float2 palmCenter = (wrist + palmReference) * 0.5f;
  HandPose pose = HandPose::none;
  if (openPalm) {
    pose = HandPose::openPalm;
  } else if (fist) {
    pose = HandPose::fist;
  } else if (peace) {
    pose = HandPose::peaceSign;
  } else if (indexPoint) {
    pose = HandPose::indexPoint;
  }
  return ObservedHand(palmCenter, thumbTip.value_or(palmCenter),
                      indexTip.value_or(Float2{palmCenter.x, palmCenter.y + scale}), pose, pinch,
                      scale);
}

ObservedHand ObservedHand::fromJoints(Float2 wrist, Float2 palmReference, Float2 thumbTip,
                                      Float2 indexTip, Float2 middleTip, Float2 ringTip,
                                      Float2 littleTip) {
  return fromJoints(wrist, palmReference, std::optional(thumbTip), std::optional(indexTip),
                    std::optional(middleTip), std::optional(ringTip), std::optional(littleTip));
}

}  // namespace mistvale
