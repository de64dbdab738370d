#include "core/gestures/gesture_state_machine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mistvale {
namespace {

constexpr float kFar = std::numeric_limits<float>::infinity();
// Enough room for the palm history at any plausible frame rate, so that it never grows
// while frames are recognised.
constexpr std::size_t kHistoryCapacity = 64;

bool anyHand(std::span<const ObservedHand> hands, bool ObservedHand::*flag) {
  return std::any_of(hands.begin(), hands.end(),
                     [flag](const ObservedHand& hand) { return hand.*flag; });
}

}  // namespace

// One held gesture (both hands raised, the heart, the peace sign): a frame that counts
// towards it moves it on and completes it after its hold; a frame that does not ends it
// once the gesture has been missing longer than its grace.
struct GestureStateMachine::Hold {
  std::optional<double>& start;
  double& lastSeen;
  double& lastEvent;
  double duration;
  double missingGrace;

  // Answers whether the hold completed in this frame.
  bool advance(double now, bool counting) const {
    if (!counting) {
      if (now - lastSeen > missingGrace) start.reset();
      return false;
    }
    lastSeen = now;
    if (!start) start = now;
    if (now - *start < duration) return false;
    lastEvent = now;
    start.reset();
    return true;
  }
};

GestureStateMachine::GestureStateMachine() : GestureStateMachine(Configuration{}) {}

GestureStateMachine::GestureStateMachine(const Configuration& config) : config_(config) {
  state_.palmHistory.reserve(kHistoryCapacity);
  state_.pinchAnchorHistory.reserve(kHistoryCapacity);
}

GestureEventList GestureStateMachine::process(const HandPoseObservation& frame) {
  GestureEventList events;
  const double now = frame.timestamp;
  const std::span<const ObservedHand> hands = frame.hands;
  if (state_.isPinching) {
    trackPinch(now, hands, events);
  } else if (state_.isFrozen) {
    processFrozen(now, hands, events);
  } else {
    processNormal(now, hands, events);
  }
  return events;
}

void GestureStateMachine::processFrozen(double now, std::span<const ObservedHand> hands,
                                        GestureEventList& events) {
  State& s = state_;
  clearPendingPoses();

  // A fist held on keeps the snow frozen; held long enough it charges a blizzard that an
  // open palm may release shortly after.
  if (anyHand(hands, &ObservedHand::isFist)) {
    s.fistLostTime.reset();
    s.lastFistSeenTime = now;
    if (s.fistStartTime && now - *s.fistStartTime >= config_.fistChargeMinDuration) {
      const double held = now - *s.fistStartTime;
      s.chargedFistExpiresAt = now + config_.chargedFistReleaseWindow;
      s.chargedFistLevel = std::max(
          std::min(static_cast<float>(held - config_.fistHoldDuration), kChargeCap), kChargeFloor);
    }
    return;
  }

  if (anyHand(hands, &ObservedHand::isOpenPalm) && now <= s.chargedFistExpiresAt &&
      now - s.lastBlizzardBurstTime >= config_.blizzardBurstCooldown) {
    const float charge = std::max(s.chargedFistLevel, kChargeFloor);
    s.isFrozen = false;
    s.fistLostTime.reset();
    s.fistStartTime.reset();
    s.chargedFistExpiresAt = kNever;
    s.chargedFistLevel = 0;
    s.lastBlizzardBurstTime = now;
    events.push_back(FreezeChangedGesture{false});
    events.push_back(BlizzardBurstGesture{charge});
    return;
  }

  // No fist (or an open palm with nothing to release): the snow thaws once the fist has
  // stayed away for the grace.
  if (!s.fistLostTime) s.fistLostTime = now;
  if (now - *s.fistLostTime < config_.fistReleaseGrace) return;
  s.isFrozen = false;
  s.fistLostTime.reset();
  s.fistStartTime.reset();
  // A charge still alive outlasts the thaw: an open palm may release it in a normal frame.
  if (now > s.chargedFistExpiresAt) {
    s.chargedFistExpiresAt = kNever;
    s.chargedFistLevel = 0;
  }
  events.push_back(FreezeChangedGesture{false});
}

void GestureStateMachine::processNormal(double now, std::span<const ObservedHand> hands,
                                        GestureEventList& events) {
  State& s = state_;
  const bool fist = anyHand(hands, &ObservedHand::isFist);

  // A charge that outlived its thaw, released by an open palm.
  if (!fist && anyHand(hands, &ObservedHand::isOpenPalm) && now <= s.chargedFistExpiresAt &&
      now - s.lastBlizzardBurstTime >= config_.blizzardBurstCooldown) {
    const float charge = std::max(s.chargedFistLevel, kChargeFloor);
    s.fistLostTime.reset();
    s.fistStartTime.reset();
    s.chargedFistExpiresAt = kNever;
    s.chargedFistLevel = 0;
    s.lastBlizzardBurstTime = now;
    clearPendingPoses();
    events.push_back(BlizzardBurstGesture{charge});
    return;
  }
  if (now > s.chargedFistExpiresAt) {
    s.chargedFistExpiresAt = kNever;
    s.chargedFistLevel = 0;
  }

  // Both hands raised as open palms.
  float palmSeparation = kFar;
  float thumbGap = kFar;
  float indexGap = kFar;
  if (hands.size() >= 2) {
    palmSeparation = distance(hands[0].palmCenter, hands[1].palmCenter);
    thumbGap = distance(hands[0].thumbTip, hands[1].thumbTip);
    indexGap = distance(hands[0].indexTip, hands[1].indexTip);
  }
  const bool twoHand = hands.size() >= 2 && hands[0].isOpenPalm && hands[1].isOpenPalm &&
                       hands[0].palmCenter.y >= config_.twoHandMinY &&
                       hands[1].palmCenter.y >= config_.twoHandMinY &&
                       palmSeparation >= config_.twoHandMinPalmSeparation;
  const Hold twoHandHold{s.twoHandStartTime, s.lastTwoHandSeenTime, s.lastEasterEggTime,
                         config_.twoHandHoldDuration, config_.twoHandMissingGrace};
  if (twoHandHold.advance(now, twoHand && now - s.lastEasterEggTime >= config_.easterEggCooldown)) {
    events.push_back(EasterEggBurstGesture{});
  }

  const bool heart = isHeartPose(hands, twoHand, palmSeparation, thumbGap, indexGap,
                                 config_.pinchRelativeEngageRatio);
  const Hold heartHold{s.heartStartTime, s.lastHeartSeenTime, s.lastHeartTime,
                       config_.heartHoldDuration, config_.heartMissingGrace};
  if (heartHold.advance(now, heart && now - s.lastHeartTime >= config_.heartCooldown)) {
    events.push_back(HeartSnowRainGesture{});
  }

  // A peace sign in its cooldown still counts as seen, so that it keeps blocking the
  // pointing finger, the pinch and the swipe.
  bool peace = false;
  bool peaceCounts = false;
  if (!twoHand && !heart) {
    peace = anyHand(hands, &ObservedHand::isPeaceSign);
    peaceCounts = peace && now - s.lastPeaceTime >= config_.peaceCooldown;
  }
  const Hold peaceHold{s.peaceStartTime, s.lastPeaceSeenTime, s.lastPeaceTime,
                       config_.peaceHoldDuration, config_.peaceMissingGrace};
  if (peaceHold.advance(now, peaceCounts)) events.push_back(PeaceFireworksAuroraGesture{});

  if (fist) {
    s.fistLostTime.reset();
    s.lastFistSeenTime = now;
    if (!s.fistStartTime) s.fistStartTime = now;
    if (now - *s.fistStartTime >= config_.fistHoldDuration) {
      s.isFrozen = true;
      clearPendingPoses();
      events.push_back(FreezeChangedGesture{true});
      return;
    }
  } else if (now - s.lastFistSeenTime > config_.fistMissingGrace) {
    s.fistStartTime.reset();
  }

  // A pointing finger wipes frost on every frame, with no hold and no cooldown.
  bool frostWipe = false;
  if (!twoHand && !heart && !peace && !fist) {
    const auto pointing = std::find_if(hands.begin(), hands.end(),
                                       [](const ObservedHand& hand) { return hand.isIndexPoint; });
    if (pointing != hands.end()) {
      events.push_back(FrostWipeGesture{pointing->indexTip});
      frostWipe = true;
    }
  }

  const PinchBlockers blockers{.fist = fist,
                               .twoHand = twoHand,
                               .heart = heart,
                               .peace = peace,
                               .frostWipe = frostWipe,
                               .chargePending = now <= s.chargedFistExpiresAt};
  if (engagePinch(now, blockers, hands, events)) return;

  swipe(now, hands, fist || twoHand || heart || peace || frostWipe, events);
}

void GestureStateMachine::swipe(double now, std::span<const ObservedHand> hands, bool blocked,
                                GestureEventList& events) {
  State& s = state_;
  // With no hand in view the history only ages, so a hand back soon goes on with it.
  if (hands.empty()) {
    trimHistory(s.palmHistory, now, config_.swipeWindow);
    return;
  }
  if (blocked || s.isPinching || s.pinchStartTime) {
    s.palmHistory.clear();
    return;
  }
  // The first hand alone sweeps, whatever its pose.
  s.palmHistory.push_back({now, hands[0].palmCenter});
  trimHistory(s.palmHistory, now, config_.swipeWindow);
  if (now - s.lastSwipeTime < config_.swipeCooldown || s.palmHistory.size() < 2) return;

  const PalmSample& first = s.palmHistory.front();
  const PalmSample& last = s.palmHistory.back();
  const float span = static_cast<float>(last.timestamp - first.timestamp);
  const Float2 travel = last.point - first.point;
  const float horizontal = std::abs(travel.x);
  if (!(span >= kShortestSwipeSpan) || horizontal < config_.swipeMinDisplacement ||
      horizontal / span < config_.swipeMinVelocity ||
      !(horizontal > kSwipeDominance * std::abs(travel.y))) {
    return;
  }
  s.lastSwipeTime = now;
  s.palmHistory.clear();
  const float strength =
      std::min(std::max((horizontal / span) / kGustDivisor, kGustMinStrength), kGustMaxStrength);
  events.push_back(WindGustGesture{travel.x >= 0 ? 1.0f : -1.0f, strength});
}

bool GestureStateMachine::isHeartPose(std::span<const ObservedHand> hands, bool twoHandPose,
                                      float palmSeparation, float thumbGap, float indexGap,
                                      float engageRatio) const {
  if (hands.size() < 2 || twoHandPose || state_.isPinching) return false;
  if (!(palmSeparation <= config_.heartMaxOuterPalmDistance)) return false;
  const ObservedHand& first = hands[0];
  const ObservedHand& second = hands[1];
  if (first.isFist || first.isPeaceSign || second.isFist || second.isPeaceSign) return false;

  // A relaxed hand takes part only while its thumb is off the index finger.
  if (!first.isOpenPalm && !first.isIndexPoint && first.pinchRatio() <= engageRatio) {
    return false;
  }
  if (second.isOpenPalm || second.isIndexPoint) {
    if (first.isOpenPalm && second.isOpenPalm) return false;
  } else if (second.pinchRatio() <= engageRatio) {
    return false;
  }

  // Two pointing hands: index tips and thumb tips meet, the index tips above the thumbs.
  if (first.isIndexPoint) {
    const float indexHeight = (first.indexTip.y + second.indexTip.y) * 0.5f;
    const float thumbHeight = (first.thumbTip.y + second.thumbTip.y) * 0.5f;
    return second.isIndexPoint && indexGap <= config_.heartMaxTipDistance &&
           thumbGap <= config_.heartMaxTipDistance &&
           indexHeight >= thumbHeight - kHeartTipTolerance;
  }
  if (second.isIndexPoint) return false;
  const float nearGap = std::min(thumbGap, indexGap);
  const float farGap = std::max(thumbGap, indexGap);
  return (nearGap <= config_.heartMaxTipDistance &&
          farGap <= config_.heartMaxSecondaryTipDistance) ||
         farGap <= config_.heartBothTipsMaxDistance;
}

GestureEventList GestureStateMachine::flushActiveStates() {
  GestureEventList events;
  if (state_.isFrozen) events.push_back(FreezeChangedGesture{false});
  if (state_.isPinching) events.push_back(SnowballCancelledGesture{});
  // Both histories keep their storage.
  std::vector<PalmSample> palmHistory = std::move(state_.palmHistory);
  std::vector<PalmSample> anchorHistory = std::move(state_.pinchAnchorHistory);
  palmHistory.clear();
  anchorHistory.clear();
  state_ = State{};
  state_.palmHistory = std::move(palmHistory);
  state_.pinchAnchorHistory = std::move(anchorHistory);
  return events;
}

void GestureStateMachine::trimHistory(std::vector<PalmSample>& history, double now, double window) {
  const auto firstKept = std::find_if(history.begin(), history.end(), [&](const PalmSample& s) {
    return !(now - s.timestamp > window);
  });
  history.erase(history.begin(), firstKept);
}

void GestureStateMachine::resetPinch() {
  state_.isPinching = false;
  state_.pinchStartTime.reset();
  state_.lastPinchSeenTime = kNever;
  state_.lastPinchPoint.reset();
  state_.pinchAnchorHistory.clear();
}

void GestureStateMachine::clearOtherGestureState() {
  state_.fistStartTime.reset();
  state_.fistLostTime.reset();
  state_.chargedFistExpiresAt = kNever;
  state_.chargedFistLevel = 0;
  state_.peaceStartTime.reset();
  state_.heartStartTime.reset();
  state_.twoHandStartTime.reset();
  state_.palmHistory.clear();
}

void GestureStateMachine::clearPendingPoses() {
  state_.peaceStartTime.reset();
  state_.heartStartTime.reset();
  state_.twoHandStartTime.reset();
  resetPinch();
  state_.palmHistory.clear();
}

}  // namespace mistvale
