// The pinch of thumb and index finger: beginning it, following the pinching hand while a
// snowball is aimed, and throwing when it opens.

#include <algorithm>

#include "core/base/assert.h"
#include "core/gestures/gesture_state_machine.h"

namespace mistvale {

const ObservedHand* GestureStateMachine::pinchCandidate(const PinchBlockers& blockers,
                                                        float ratioThreshold,
                                                        std::span<const ObservedHand> hands) const {
  if (blockers.any()) return nullptr;
  const ObservedHand* best = nullptr;
  float bestDistance = 0;
  for (const ObservedHand& hand : hands) {
    if (hand.pose() != HandPose::none || !(hand.pinchRatio() <= ratioThreshold)) continue;
    // Without a pinch to follow the first candidate wins; otherwise the one nearest the
    // last pinch point, an earlier one keeping ties.
    if (!state_.lastPinchPoint) return &hand;
    const float d = distance(hand.pinchMidpoint(), *state_.lastPinchPoint);
    if (!best || d < bestDistance) {
      best = &hand;
      bestDistance = d;
    }
  }
  return best;
}

const ObservedHand& GestureStateMachine::selectPinchTrackingHand(
    std::span<const ObservedHand> hands) const {
  MV_ASSERT(!hands.empty(), "GestureStateMachine::selectPinchTrackingHand(): no hand");
  if (hands.size() == 1 || !state_.lastPinchPoint) return hands[0];
  // The hands still pinched are followed; when none is, the nearest decides whether the
  // pinch goes on or throws.
  const bool anyWithinRelease = std::any_of(hands.begin(), hands.end(), [&](const auto& hand) {
    return hand.pinchRatio() <= config_.pinchRelativeReleaseRatio;
  });
  const ObservedHand* best = nullptr;
  float bestDistance = 0;
  for (const ObservedHand& hand : hands) {
    if (anyWithinRelease && !(hand.pinchRatio() <= config_.pinchRelativeReleaseRatio)) continue;
    const float d = distance(hand.pinchMidpoint(), *state_.lastPinchPoint);
    if (!best || d < bestDistance) {
      best = &hand;
      bestDistance = d;
    }
  }
  return best ? *best : hands[0];
}

std::optional<Float2> GestureStateMachine::tossVelocity(std::span<const PalmSample> history) {
  if (history.size() < 2) return std::nullopt;
  const float span = static_cast<float>(history.back().timestamp - history.front().timestamp);
  if (!(span > kShortestThrowSpan)) return std::nullopt;
  const Float2 velocity = (history.back().point - history.front().point) / span;
  if (length(velocity) < kSlowThrowSpeed) return kSlowThrowVelocity;
  return velocity;
}

void GestureStateMachine::trackPinch(double now, std::span<const ObservedHand> hands,
                                     GestureEventList& events) {
  State& s = state_;
  // Nothing else builds up while a snowball is aimed.
  clearOtherGestureState();

  // The hand may drop out of view briefly without losing the snowball.
  if (hands.empty()) {
    if (now - s.lastPinchSeenTime > config_.pinchMissingGrace) {
      resetPinch();
      events.push_back(SnowballCancelledGesture{});
    }
    return;
  }

  const ObservedHand& hand = selectPinchTrackingHand(hands);
  s.lastPinchSeenTime = now;
  const Float2 midpoint = hand.pinchMidpoint();

  if (!(hand.pinchRatio() <= config_.pinchRelativeReleaseRatio)) {
    const Float2 velocity = tossVelocity(s.pinchAnchorHistory).value_or(kDefaultThrowVelocity);
    const Float2 origin =
        s.pinchAnchorHistory.empty() ? midpoint : s.pinchAnchorHistory.back().point;
    resetPinch();
    s.lastTossTime = now;
    events.push_back(SnowballTossGesture{origin, velocity});
    return;
  }

  s.lastPinchPoint = midpoint;
  s.pinchAnchorHistory.push_back({now, midpoint});
  trimHistory(s.pinchAnchorHistory, now, kAnchorWindow);
  const double held = now - s.pinchStartTime.value_or(now);
  const auto charge = static_cast<float>(std::min(held / kAimChargeTime, 1.0));
  events.push_back(SnowballAimGesture{midpoint, charge});
}

bool GestureStateMachine::engagePinch(double now, const PinchBlockers& blockers,
                                      std::span<const ObservedHand> hands,
                                      GestureEventList& events) {
  State& s = state_;
  // A pinch needs the engage ratio to begin and keeps counting up to the release ratio.
  const float threshold =
      s.pinchStartTime ? config_.pinchRelativeReleaseRatio : config_.pinchRelativeEngageRatio;
  const ObservedHand* candidate = pinchCandidate(blockers, threshold, hands);
  if (!candidate || now - s.lastTossTime < config_.tossCooldown) {
    resetPinch();
    return false;
  }

  const Float2 midpoint = candidate->pinchMidpoint();
  if (!s.pinchStartTime) {
    s.pinchStartTime = now;
    s.pinchAnchorHistory.clear();
  }
  s.lastPinchSeenTime = now;
  s.lastPinchPoint = midpoint;
  s.pinchAnchorHistory.push_back({now, midpoint});
  trimHistory(s.pinchAnchorHistory, now, kAnchorWindow);

  const double held = now - *s.pinchStartTime;
  if (held < config_.pinchMinHold) return false;
  s.isPinching = true;
  clearOtherGestureState();
  events.push_back(
      SnowballAimGesture{midpoint, static_cast<float>(std::min(held / kAimChargeTime, 1.0))});
  return true;
}

}  // namespace mistvale
