#pragma once

#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "core/base/vector_types.h"
#include "core/gestures/gesture_event_list.h"
#include "core/gestures/hand_pose_observation.h"
#include "core/gestures/observed_hand.h"

namespace mistvale {

// Turns the stream of analysed camera frames into gesture events: swipes, fist freezes and
// their blizzard release, peace signs, hearts, both hands raised, a pointing finger and the
// pinch that aims and throws a snowball. The recognisers share one state and run in a fixed
// priority order, an earlier one blocking the later ones.
//
// One machine belongs to each capture engine and is used only on that engine's serial
// capture queue; it is not safe for concurrent use. Times are seconds of system uptime taken
// from the frames, distances are in the mirrored image's normalised units.
class GestureStateMachine {
public:
  static constexpr double kNever = -std::numeric_limits<double>::infinity();

  struct Configuration {
    // Swipes: the palm history's age limit, the least horizontal travel and speed across
    // it, and the least time between two gusts.
    double swipeWindow = 0.36;
    float swipeMinDisplacement = 0.165f;
    float swipeMinVelocity = 0.52f;
    double swipeCooldown = 0.55;
    // The fist: the hold that freezes the snow (also subtracted from the hold to give the
    // charge), the hold from which a frozen fist is charged, how long a frozen fist may be
    // gone before the snow thaws, how long after the last charged frame an open palm still
    // releases a blizzard, the gap a not yet frozen hold survives, and the least time
    // between two blizzards.
    double fistHoldDuration = 0.4;
    double fistChargeMinDuration = 0.7;
    double fistReleaseGrace = 0.14;
    double chargedFistReleaseWindow = 0.42;
    double fistMissingGrace = 0.2;
    double blizzardBurstCooldown = 2.0;
    // The peace sign: hold, surviving gap, cooldown.
    double peaceHoldDuration = 0.35;
    double peaceMissingGrace = 0.12;
    double peaceCooldown = 3.5;
    // The heart: hold and surviving gap; with pointing fingers both tip pairs lie within
    // heartMaxTipDistance; relaxed, the closer pair lies within it and the farther within
    // heartMaxSecondaryTipDistance, or both lie within heartBothTipsMaxDistance; the palms
    // at most heartMaxOuterPalmDistance apart; the cooldown.
    double heartHoldDuration = 0.35;
    double heartMissingGrace = 0.14;
    float heartMaxTipDistance = 0.16f;
    float heartBothTipsMaxDistance = 0.22f;
    float heartMaxSecondaryTipDistance = 0.26f;
    float heartMaxOuterPalmDistance = 0.42f;
    double heartCooldown = 4.0;
    // The pinch, in pinch ratios: at or below the engage ratio a pinch begins (and the
    // heart test counts a hand as pinching), above the release ratio a begun pinch lets go.
    // Then the hold before aiming, the handless gap an aim survives, and the pause after a
    // toss before the next pinch.
    float pinchRelativeEngageRatio = 0.36f;
    float pinchRelativeReleaseRatio = 0.5f;
    double pinchMinHold = 0.06;
    double pinchMissingGrace = 0.24;
    double tossCooldown = 0.45;
    // Both hands raised: least palm height, least palm separation, hold, surviving gap and
    // cooldown.
    float twoHandMinY = 0.22f;
    float twoHandMinPalmSeparation = 0.36f;
    double twoHandHoldDuration = 0.45;
    double twoHandMissingGrace = 0.12;
    double easterEggCooldown = 4.2;

    friend bool operator==(const Configuration&, const Configuration&) = default;
  };

  struct PalmSample {
    double timestamp = 0;
    Float2 point;
    friend bool operator==(const PalmSample&, const PalmSample&) = default;
  };

  // What the recognisers remember between frames.
  struct State {
    bool isFrozen = false;
    bool isPinching = false;
    // Recent palm centres of the first hand, for swipes.
    std::vector<PalmSample> palmHistory;
    double lastSwipeTime = kNever;
    std::optional<double> fistStartTime;
    // While frozen: the first frame without a fist.
    std::optional<double> fistLostTime;
    double lastFistSeenTime = kNever;
    // Until when an open palm releases a blizzard, and the charge it carries.
    double chargedFistExpiresAt = kNever;
    float chargedFistLevel = 0;
    double lastBlizzardBurstTime = kNever;
    std::optional<double> peaceStartTime;
    double lastPeaceSeenTime = kNever;
    double lastPeaceTime = kNever;
    std::optional<double> heartStartTime;
    double lastHeartSeenTime = kNever;
    double lastHeartTime = kNever;
    std::optional<double> pinchStartTime;
    double lastPinchSeenTime = kNever;
    std::optional<Float2> lastPinchPoint;
    // The pinch midpoints of the last anchor window, for the throw's velocity.
    std::vector<PalmSample> pinchAnchorHistory;
    double lastTossTime = kNever;
    std::optional<double> twoHandStartTime;
    double lastTwoHandSeenTime = kNever;
    double lastEasterEggTime = kNever;

    friend bool operator==(const State&, const State&) = default;
  };

  // What keeps a pinch from beginning in a frame: another gesture seen or raised in it, or
  // a charged fist still waiting for its release.
  struct PinchBlockers {
    bool fist = false;
    bool twoHand = false;
    bool heart = false;
    bool peace = false;
    bool frostWipe = false;
    bool chargePending = false;

    [[nodiscard]] bool any() const {
      return fist || twoHand || heart || peace || frostWipe || chargePending;
    }
  };

  // A pinch's aim charge fills over this long.
  static constexpr double kAimChargeTime = 0.55;
  // The pinch midpoints kept for the throw.
  static constexpr double kAnchorWindow = 0.24;
  // The anchor samples must span more than this to give a velocity.
  static constexpr float kShortestThrowSpan = 0.02f;
  // A release slower than this still throws, gently.
  static constexpr float kSlowThrowSpeed = 0.08f;
  static constexpr Float2 kSlowThrowVelocity{0.18f, 0.42f};
  // The throw when no velocity can be measured.
  static constexpr Float2 kDefaultThrowVelocity{0.25f, 0.48f};
  // A blizzard carries at least this charge, and a stored charge lies in this range.
  static constexpr float kChargeFloor = 0.35f;
  static constexpr float kChargeCap = 1.0f;
  // A swipe's history spans at least this; its horizontal travel beats the vertical by
  // this factor; its speed over the divisor, clamped to the range, is the gust's strength.
  static constexpr float kShortestSwipeSpan = 0.04f;
  static constexpr float kSwipeDominance = 1.15f;
  static constexpr float kGustDivisor = 1.05f;
  static constexpr float kGustMinStrength = 0.75f;
  static constexpr float kGustMaxStrength = 2.2f;
  // In the pointing heart the index tips may lie this much below the thumb tips.
  static constexpr float kHeartTipTolerance = 0.02f;

  // The default configuration.
  GestureStateMachine();
  explicit GestureStateMachine(const Configuration& config);

  // The events one analysed frame completes, in order: none, one, or two.
  [[nodiscard]] GestureEventList process(const HandPoseObservation& frame);
  // Ends all recognition: a thaw if the snow was frozen, then a cancelled snowball if a
  // pinch was held; then every field returns to its initial value, cooldowns included.
  [[nodiscard]] GestureEventList flushActiveStates();

  [[nodiscard]] const Configuration& config() const { return config_; }
  [[nodiscard]] const State& state() const { return state_; }

  // Drops samples from the front while they are older than `window`; a sample exactly one
  // window old stays.
  static void trimHistory(std::vector<PalmSample>& history, double now, double window);
  // The throw's velocity from the pinch anchors; none with fewer than two samples or a span
  // of 0.02 s or less.
  [[nodiscard]] static std::optional<Float2> tossVelocity(std::span<const PalmSample> history);
  // Whether the first two hands make a heart, given the distances between their palm
  // centres, thumb tips and index tips.
  [[nodiscard]] bool isHeartPose(std::span<const ObservedHand> hands, bool twoHandPose,
                                 float palmSeparation, float thumbGap, float indexGap,
                                 float engageRatio) const;
  // The hand that may begin or go on engaging a pinch, or none.
  [[nodiscard]] const ObservedHand* pinchCandidate(const PinchBlockers& blockers,
                                                   float ratioThreshold,
                                                   std::span<const ObservedHand> hands) const;
  // The hand an active pinch follows; `hands` is not empty.
  [[nodiscard]] const ObservedHand& selectPinchTrackingHand(
      std::span<const ObservedHand> hands) const;

private:
  struct Hold;

  void processFrozen(double now, std::span<const ObservedHand> hands, GestureEventList& events);
  void processNormal(double now, std::span<const ObservedHand> hands, GestureEventList& events);
  // The frame's whole work while a pinch is active.
  void trackPinch(double now, std::span<const ObservedHand> hands, GestureEventList& events);
  // Answers whether the pinch began aiming, which ends the frame.
  bool engagePinch(double now, const PinchBlockers& blockers, std::span<const ObservedHand> hands,
                   GestureEventList& events);
  void swipe(double now, std::span<const ObservedHand> hands, bool blocked,
             GestureEventList& events);

  void resetPinch();
  void clearOtherGestureState();
  void clearPendingPoses();

  Configuration config_;
  State state_;
};

}  // namespace mistvale
