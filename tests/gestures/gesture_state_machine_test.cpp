// The gesture state machine fed with frames of ready-made hands.

#include "core/gestures/gesture_state_machine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "gestures/gesture_test_support.h"

namespace mistvale {
namespace {

using testing::processAll;
using testing::RaisedEvent;
using testing::summary;
using Summary = std::vector<std::pair<std::size_t, std::string>>;
using Hands = std::vector<ObservedHand>;

// The hand size given to each hand built here. Pinch ratios are tip distances divided by it, so a
// ratio of 0.2 means tips 0.02 apart.
constexpr float kScale = 0.1f;

// The tips lie about 0.042 apart, which is 0.42 hand sizes. That is above the 0.36 at which a
// pinch engages, so moving them closer could make the fist's tips count as a pinch too.
ObservedHand fist(Float2 palm = {0.5f, 0.5f}) {
  return ObservedHand(palm, palm + Float2{-0.03f, 0.02f}, palm + Float2{0, 0.05f}, HandPose::fist,
                      std::nullopt, kScale);
}
// Thumb and index tips are about 0.153 apart, or 1.5 hand sizes, far beyond the 0.5 at which a
// pinch lets go.
ObservedHand openPalm(Float2 palm = {0.5f, 0.5f}) {
  return ObservedHand(palm, palm + Float2{-0.08f, 0.02f}, palm + Float2{0, 0.15f},
                      HandPose::openPalm, std::nullopt, kScale);
}
ObservedHand peace(Float2 palm = {0.5f, 0.5f}) {
  return ObservedHand(palm, palm + Float2{-0.08f, 0.02f}, palm + Float2{-0.02f, 0.15f},
                      HandPose::peaceSign, std::nullopt, kScale);
}
// Takes the tips explicitly, for tests where their position matters: the heart compares tips
// between hands, and the frost wipe reports the index tip. The shorter overload derives both from
// the palm.
ObservedHand pointing(Float2 palm, Float2 thumb, Float2 index) {
  return ObservedHand(palm, thumb, index, HandPose::indexPoint, std::nullopt, kScale);
}
ObservedHand pointing(Float2 palm = {0.5f, 0.5f}) {
  return pointing(palm, palm + Float2{-0.08f, 0.02f}, palm + Float2{0, 0.15f});
}
ObservedHand relaxed(Float2 palm, Float2 thumb, Float2 index) {
  return ObservedHand(palm, thumb, index, HandPose::none, std::nullopt, kScale);
}
ObservedHand relaxed(Float2 palm = {0.5f, 0.5f}) {
  return relaxed(palm, palm + Float2{-0.08f, 0.02f}, palm + Float2{0, 0.15f});
}
// A hand with no pose whose thumb and index tips lie `ratio` hand sizes apart, level, on
// either side of `midpoint`.
ObservedHand pinching(float ratio, Float2 midpoint = {0.5f, 0.5f}) {
  const Float2 half{ratio * kScale * 0.5f, 0};
  // The palm is placed on the thumb tip, so it moves along with the midpoint. With ratio 0.2 and
  // midpoint x 0.5 the tips are at 0.49 and 0.51, and the machine should report the midpoint
  // between them.
  return ObservedHand(midpoint - half, midpoint - half, midpoint + half, HandPose::none,
                      std::nullopt, kScale);
}

// Frames 0.09 s apart (about the analysis rate) unless told otherwise, starting at 100 s of
// uptime. Each frame's time is computed from its index, so no error accumulates.
class Frames {
public:
  explicit Frames(double step = 0.09, double start = 100.0) : step_(step), start_(start) {}
  // Appends the same hands count times and returns the builder for chaining. An empty list still
  // adds a frame, one in which no hand is seen, and so time passes for the grace periods.
  Frames& add(const Hands& hands, int count = 1) {
    for (int i = 0; i < count; ++i) {
      // The size before the push is the new frame's index: the first frame falls on the start time
      // and frame 5, by default, on 100.45.
      frames_.push_back({start_ + step_ * static_cast<double>(frames_.size()), hands});
    }
    return *this;
  }
  // A reference into the builder. With a temporary builder it lasts only to the end of the full
  // expression, so callers either use it there or copy the vector.
  [[nodiscard]] const std::vector<HandPoseObservation>& frames() const { return frames_; }

private:
  double step_;
  double start_;
  std::vector<HandPoseObservation> frames_;
};

// Builds frames at uneven, explicit times, for cases that need a time on a certain side of a
// limit. The times must be given in ascending order, as nothing here sorts them.
std::vector<HandPoseObservation> at(std::initializer_list<std::pair<double, Hands>> timed) {
  std::vector<HandPoseObservation> frames;
  for (const auto& [time, hands] : timed)
    frames.push_back({time, hands});
  return frames;
}

void expectNear(Float2 actual, Float2 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-5);
  EXPECT_NEAR(actual.y, expected.y, 1e-5);
}

struct SequenceCase {
  const char* name;
  std::vector<HandPoseObservation> frames;
  Summary expected;
};

// Runs each case on a machine of its own, so cooldowns from one case cannot silence the next. The
// whole event list is compared, which means an extra event fails a case just as a missing one
// does.
void expectSequences(const std::vector<SequenceCase>& cases) {
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    GestureStateMachine machine;
    EXPECT_EQ(summary(processAll(machine, c.frames)), c.expected);
  }
}

TEST(GestureStateMachineConfiguration, Defaults) {
  const GestureStateMachine::Configuration c;
  const std::pair<const char*, double> fields[] = {
      {"swipeWindow", c.swipeWindow},
      {"swipeMinDisplacement", c.swipeMinDisplacement},
      {"swipeMinVelocity", c.swipeMinVelocity},
      {"swipeCooldown", c.swipeCooldown},
      {"fistHoldDuration", c.fistHoldDuration},
      {"fistChargeMinDuration", c.fistChargeMinDuration},
      {"fistReleaseGrace", c.fistReleaseGrace},
      {"chargedFistReleaseWindow", c.chargedFistReleaseWindow},
      {"fistMissingGrace", c.fistMissingGrace},
      {"blizzardBurstCooldown", c.blizzardBurstCooldown},
      {"peaceHoldDuration", c.peaceHoldDuration},
      {"peaceMissingGrace", c.peaceMissingGrace},
      {"peaceCooldown", c.peaceCooldown},
      {"heartHoldDuration", c.heartHoldDuration},
      {"heartMissingGrace", c.heartMissingGrace},
      {"heartMaxTipDistance", c.heartMaxTipDistance},
      {"heartBothTipsMaxDistance", c.heartBothTipsMaxDistance},
      {"heartMaxSecondaryTipDistance", c.heartMaxSecondaryTipDistance},
      {"heartMaxOuterPalmDistance", c.heartMaxOuterPalmDistance},
      {"heartCooldown", c.heartCooldown},
      {"pinchRelativeEngageRatio", c.pinchRelativeEngageRatio},
      {"pinchRelativeReleaseRatio", c.pinchRelativeReleaseRatio},
      {"pinchMinHold", c.pinchMinHold},
      {"pinchMissingGrace", c.pinchMissingGrace},
      {"tossCooldown", c.tossCooldown},
      {"twoHandMinY", c.twoHandMinY},
      {"twoHandMinPalmSeparation", c.twoHandMinPalmSeparation},
      {"twoHandHoldDuration", c.twoHandHoldDuration},
      {"twoHandMissingGrace", c.twoHandMissingGrace},
      {"easterEggCooldown", c.easterEggCooldown},
  };
  // Matched to the table above purely by position, ten values to a row: the second row starts at
  // peaceHoldDuration and the third at pinchRelativeEngageRatio. A new field must be inserted at
  // the same place in both lists.
  const double expected[] = {0.36, 0.165, 0.52, 0.55, 0.4,  0.7,  0.14, 0.42, 0.2,  2.0,
                             0.35, 0.12,  3.5,  0.35, 0.14, 0.16, 0.22, 0.26, 0.42, 4.0,
                             0.36, 0.5,   0.06, 0.24, 0.45, 0.22, 0.36, 0.45, 0.12, 4.2};
  // Catches an entry added to only one of the lists. Two entries swapped within a list still
  // compile and show up only as value mismatches.
  static_assert(std::size(fields) == 30 && std::size(expected) == 30);
  for (std::size_t i = 0; i < 30; ++i) {
    SCOPED_TRACE(fields[i].first);
    // The values are compared as doubles. A float 0.36 widened to double is off by about 1e-8, so
    // exact equality would fail for any field kept as a float.
    EXPECT_NEAR(fields[i].second, expected[i], 1e-6);
  }
}

// The timings come from the machine's configuration, not from the defaults: a machine told to
// wait twice as long for a held pose fires it on the first frame at or after that longer hold.
TEST(GestureStateMachineConfiguration, HeldPosesFireAfterTheConfiguredHoldTimes) {
  using Configuration = GestureStateMachine::Configuration;
  // No multiple of this step lies near any hold time below, so rounding cannot move a frame.
  constexpr double kStep = 0.065;
  struct HoldCase {
    const char* name;
    // A pointer to the configuration member, so one loop can scale a different hold time for each
    // pose and leave the other settings at their defaults.
    double Configuration::*hold;
    Hands hands;
    const char* event;
  };
  const HoldCase cases[] = {
      {"fist", &Configuration::fistHoldDuration, {fist()}, "freezeChanged true"},
      {"peace sign", &Configuration::peaceHoldDuration, {peace()}, "peaceFireworksAurora"},
      {"both palms raised",
       &Configuration::twoHandHoldDuration,
       {openPalm({0.25f, 0.3f}), openPalm({0.75f, 0.25f})},
       "easterEggBurst"},
  };
  for (const HoldCase& c : cases) {
    for (const double factor : {1.0, 2.0}) {
      SCOPED_TRACE(std::string(c.name) + " × " + std::to_string(factor));
      Configuration config;
      config.*c.hold *= factor;
      GestureStateMachine machine(config);
      // The first frame whose time is at or past the hold. For the fist, 0.4 / 0.065 is 6.15,
      // giving frame 7; doubled, 12.3 gives frame 13. The latest is the raised palms at 0.9 s,
      // frame 14, which the 16 frames still reach.
      const auto firstFrame = static_cast<std::size_t>(std::ceil(config.*c.hold / kStep));
      // Exactly one event is expected. The run spans 0.975 s, shorter than the peace and
      // raised-palms cooldowns, so neither can fire twice, and a fist that stays closed freezes
      // once.
      EXPECT_EQ(summary(processAll(machine, Frames(kStep).add(c.hands, 16).frames())),
                (Summary{{firstFrame, c.event}}));
    }
  }
}

TEST(GestureStateMachine, FreshMachineIsInTheInitialState) {
  const GestureStateMachine machine;
  const auto& s = machine.state();
  EXPECT_FALSE(s.isFrozen);
  EXPECT_FALSE(s.isPinching);
  // Past times use kNever for "has not happened", while a pinch that has not begun is an empty
  // optional. A flush must bring lastTossTime back to this same value.
  EXPECT_EQ(s.lastSwipeTime, GestureStateMachine::kNever);
  EXPECT_EQ(s.chargedFistExpiresAt, GestureStateMachine::kNever);
  EXPECT_EQ(s.lastTossTime, GestureStateMachine::kNever);
  EXPECT_FALSE(s.pinchStartTime.has_value());
  EXPECT_TRUE(s.palmHistory.empty());
}

TEST(GestureStateMachine, TrimHistoryKeepsASampleExactlyOneWindowOld) {
  using Sample = GestureStateMachine::PalmSample;
  // The times are chosen so that 1.5 − 0.5 is exactly 1.0 in binary floating point, which lets the
  // 0.5 s window test the inclusive limit without rounding. The positions play no part here.
  const std::vector<Sample> history{{1.0, {}}, {1.2, {}}, {1.5, {}}};
  struct Case {
    double window;
    std::vector<double> kept;
  };
  for (const Case& c : {Case{0.36, {1.2, 1.5}}, Case{0.5, {1.0, 1.2, 1.5}}, Case{0.1, {1.5}}}) {
    SCOPED_TRACE(c.window);
    // trimHistory edits the vector it is given, so each window starts from a fresh copy of the
    // full history.
    std::vector<Sample> trimmed = history;
    GestureStateMachine::trimHistory(trimmed, 1.5, c.window);
    std::vector<double> times;
    for (const Sample& s : trimmed)
      times.push_back(s.timestamp);
    EXPECT_EQ(times, c.kept);
  }
}

TEST(GestureStateMachine, FistFreezesOnTheFirstFrameHeldLongEnoughAndThawsAfterItsGrace) {
  // Frame 5, at 0.45 s, is the first past the 0.4 s hold. A single empty frame is 0.09 s after the
  // last fist and keeps the hold; the third is 0.27 s after it, beyond the 0.2 s grace, so the
  // count restarts at frame 5 and ends at 10. For the thaw, counting from the first fistless
  // frame, 6, frame 7 is at 0.09 s and frame 8 at 0.18 s, past the 0.14 s grace.
  expectSequences({
      {"held on: frozen at 0.45 s and nothing more",
       Frames().add({fist()}, 14).frames(),
       {{5, "freezeChanged true"}}},
      {"a gap of one frame keeps the hold",
       Frames().add({fist()}, 2).add({}).add({fist()}, 4).frames(),
       {{5, "freezeChanged true"}}},
      {"a gap over 0.2 s restarts it",
       Frames().add({fist()}, 2).add({}, 3).add({fist()}, 6).frames(),
       {{10, "freezeChanged true"}}},
      {"the hand leaves: thawed on the third frame without the fist",
       Frames().add({fist()}, 6).add({}, 4).frames(),
       {{5, "freezeChanged true"}, {8, "freezeChanged false"}}},
      {"an open palm with nothing to release thaws after the grace",
       at({{100.0, {fist()}},
           {100.25, {fist()}},
           {100.5, {fist()}},
           {100.6, {openPalm()}},
           {100.7, {openPalm()}},
           {100.75, {openPalm()}}}),
       {{2, "freezeChanged true"}, {5, "freezeChanged false"}}},
  });
}

// Both holds reach the 0.7 s needed to charge, and 0.25 s more of holding gives 0.25 more charge.
// The fist frames are 0.25 s apart, more than the 0.2 s missing grace, yet the hold goes on
// because no frame without a fist lies between them.
TEST(GestureStateMachine, ChargedFistReleasesABlizzardThroughAnOpenPalm) {
  struct Case {
    const char* name;
    std::vector<HandPoseObservation> frames;
    float charge;
  };
  const Case cases[] = {
      {"fist held 1.0 s",
       at({{100.0, {fist()}},
           {100.25, {fist()}},
           {100.5, {fist()}},
           {100.75, {fist()}},
           {101.0, {fist()}},
           {101.1, {openPalm()}}}),
       0.6f},
      {"fist held 0.75 s",
       at({{100.0, {fist()}},
           {100.25, {fist()}},
           {100.5, {fist()}},
           {100.75, {fist()}},
           {100.85, {openPalm()}}}),
       0.35f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GestureStateMachine machine;
    const auto raised = processAll(machine, c.frames);
    const std::size_t last = c.frames.size() - 1;
    // The palm releases the charge on its first frame, so the thaw does not wait for the 0.14 s
    // grace. Its order matters: the freeze ends first, then the burst follows within the same
    // frame.
    EXPECT_EQ(summary(raised), (Summary{{2, "freezeChanged true"},
                                        {last, "freezeChanged false"},
                                        {last, "blizzardBurst"}}));
    // Stops the test before raised[2] is read if an event is missing.
    ASSERT_EQ(raised.size(), 3u);
    EXPECT_NEAR(std::get<BlizzardBurstGesture>(raised[2].event).charge, c.charge, 1e-5);
    EXPECT_FALSE(machine.state().isFrozen);
  }
}

TEST(GestureStateMachine, ChargeOutlivingTheThawBurstsAloneAndOnlyOnceIn2Seconds) {
  GestureStateMachine machine;
  const auto raised =
      processAll(machine, at({{100.0, {fist()}},
                              {100.25, {fist()}},
                              {100.5, {fist()}},
                              {100.75, {fist()}},
                              {101.0, {fist()}},
                              // The hand leaves; the snow thaws after 0.14 s with the charge alive.
                              {101.1, {}},
                              {101.2, {}},
                              {101.25, {}},
                              {101.3, {openPalm()}},
                              // A second charged fist within 2 s of the burst.
                              {101.4, {fist()}},
                              {101.6, {fist()}},
                              {101.85, {fist()}},
                              {102.0, {fist()}},
                              {102.2, {fist()}},
                              // The charge is alive, but the last burst was 1 s ago: the palm only
                              // thaws after the grace, and the charge left after it bursts no more.
                              {102.3, {openPalm()}},
                              {102.4, {openPalm()}},
                              {102.5, {openPalm()}},
                              {102.6, {openPalm()}}}));
  // The first burst comes at 101.3, inside the 0.42 s the charge survives after the last fist at
  // 101.0. The second fist starts at 101.4, freezes at 101.85 and charges by 102.2, but the palm
  // at 102.3 is only 1.0 s after that burst, short of the 2.0 s cooldown. The thaw then waits
  // until 102.5.
  EXPECT_EQ(summary(raised), (Summary{{2, "freezeChanged true"},
                                      {7, "freezeChanged false"},
                                      {8, "blizzardBurst"},
                                      {11, "freezeChanged true"},
                                      {16, "freezeChanged false"}}));
  // Still 0.6, as when the palm opens at once after the same hold: the charge does not grow while
  // it waits for a palm.
  EXPECT_NEAR(std::get<BlizzardBurstGesture>(raised[2].event).charge, 0.6f, 1e-5);
}

TEST(GestureStateMachine, PeaceSign) {
  // The second firing shows that the hold starts over after the cooldown. 3.5 s after frame 4
  // falls just before frame 43; holding from there takes another four frames, 0.36 s, to reach 47.
  Summary longHold{{4, "peaceFireworksAurora"}, {47, "peaceFireworksAurora"}};
  // Frame 4, at 0.36 s, is the first past the 0.35 s hold. One empty frame is within the 0.12 s
  // grace, but the second is 0.18 s after the last sign, so the hold begins anew at frame 4 and
  // fires at 8. In the last case the fist starts one frame earlier than the sign, which makes both
  // holds end on frame 5 and exposes their order.
  expectSequences({
      {"held 0.35 s, then not again for 3.5 s", Frames().add({peace()}, 50).frames(), longHold},
      {"a gap of one frame keeps the hold",
       Frames().add({peace()}, 2).add({}).add({peace()}, 4).frames(),
       {{4, "peaceFireworksAurora"}}},
      {"a gap over 0.12 s restarts it",
       Frames().add({peace()}, 2).add({}, 2).add({peace()}, 6).frames(),
       {{8, "peaceFireworksAurora"}}},
      {"it blocks a pointing finger also in its cooldown",
       Frames().add({peace(), pointing({0.8f, 0.5f})}, 12).frames(),
       {{4, "peaceFireworksAurora"}}},
      {"it blocks a swipe also in its cooldown",
       Frames()
           .add({peace()}, 5)
           .add({peace({0.2f, 0.5f})})
           .add({peace({0.4f, 0.5f})})
           .add({peace({0.6f, 0.5f})})
           .add({peace({0.8f, 0.5f})})
           .frames(),
       {{4, "peaceFireworksAurora"}}},
      {"with a fist in the other hand: peace then the freeze, in one frame",
       Frames().add({fist()}).add({fist({0.3f, 0.5f}), peace({0.7f, 0.5f})}, 5).frames(),
       {{5, "peaceFireworksAurora"}, {5, "freezeChanged true"}}},
  });
}

TEST(GestureStateMachine, BothHandsRaisedOpen) {
  // With frames 0.1 s apart, frame 5 is the first past the 0.45 s hold. The two refusals each
  // break one limit only: a palm at y 0.2 is under the 0.22 minimum, and palms 0.3 apart are under
  // the 0.36 separation.
  expectSequences({
      {"palms at y 0.3 and 0.25, 0.5 apart, held 0.45 s",
       Frames(0.1).add({openPalm({0.25f, 0.3f}), openPalm({0.75f, 0.25f})}, 7).frames(),
       {{5, "easterEggBurst"}}},
      {"one palm at y 0.2 is not the gesture",
       Frames(0.1).add({openPalm({0.25f, 0.3f}), openPalm({0.75f, 0.2f})}, 7).frames(),
       {}},
      {"palms 0.3 apart are not the gesture",
       Frames(0.1).add({openPalm({0.35f, 0.3f}), openPalm({0.65f, 0.3f})}, 7).frames(),
       {}},
  });
}

// Two hands with palms 0.3 apart whose thumb tips lie `thumbGap` apart at y 0.5 and whose
// index tips lie `indexGap` apart at `indexY`.
Hands heartHands(HandPose pose, float thumbGap, float indexGap, float indexY = 0.6f) {
  // Palms 0.3 apart are near enough for a heart, whose limit is 0.42, and too near for the
  // two-hand pose, which needs 0.36. The tips are placed evenly about x 0.5, so each gap can be
  // set without moving the other.
  const Float2 leftPalm{0.35f, 0.4f};
  const Float2 rightPalm{0.65f, 0.4f};
  const Float2 leftThumb{0.5f - thumbGap / 2, 0.5f};
  const Float2 rightThumb{0.5f + thumbGap / 2, 0.5f};
  const Float2 leftIndex{0.5f - indexGap / 2, indexY};
  const Float2 rightIndex{0.5f + indexGap / 2, indexY};
  // Any pose other than indexPoint gives relaxed hands, so passing openPalm or fist here would not
  // build that pose.
  if (pose == HandPose::indexPoint) {
    return {pointing(leftPalm, leftThumb, leftIndex), pointing(rightPalm, rightThumb, rightIndex)};
  }
  return {relaxed(leftPalm, leftThumb, leftIndex), relaxed(rightPalm, rightThumb, rightIndex)};
}

TEST(GestureStateMachine, Heart) {
  // Without the heart the first pointing hand wipes frost on every frame.
  Summary wipes;
  for (std::size_t i = 0; i < 6; ++i)
    wipes.emplace_back(i, "frostWipe");
  // A heart needs one tip gap within 0.16 and the other within 0.26, or both within 0.22. Gaps
  // 0.15 and 0.25 pass by the first rule and 0.2 and 0.2 by the second; 0.2 and 0.25 fail both. In
  // the first case no frost is wiped on frames 0 to 3 either, so the pose holds the wipe back
  // before its own event fires.
  expectSequences({
      {"two pointing hands, index tips 0.1 and thumbs 0.12 apart, index above",
       Frames().add(heartHands(HandPose::indexPoint, 0.12f, 0.1f), 6).frames(),
       {{4, "heartSnowRain"}}},
      {"index tips 0.05 below the thumbs: no heart, the first finger wipes frost",
       Frames().add(heartHands(HandPose::indexPoint, 0.12f, 0.1f, 0.45f), 6).frames(), wipes},
      {"relaxed, gaps 0.15 and 0.25",
       Frames().add(heartHands(HandPose::none, 0.15f, 0.25f), 6).frames(),
       {{4, "heartSnowRain"}}},
      {"relaxed, gaps 0.2 and 0.2",
       Frames().add(heartHands(HandPose::none, 0.2f, 0.2f), 6).frames(),
       {{4, "heartSnowRain"}}},
      {"relaxed, gaps 0.2 and 0.25",
       Frames().add(heartHands(HandPose::none, 0.2f, 0.25f), 6).frames(),
       {}},
  });
}

TEST(GestureStateMachine, HeartPoseRules) {
  const GestureStateMachine machine;
  // Calls the pose check directly, without frames or hold times. The distances are measured from
  // the hands after a case has altered them, and two hands must be present because both are
  // indexed.
  const auto heart = [&](const Hands& hands) {
    const float palms = distance(hands[0].palmCenter, hands[1].palmCenter);
    const float thumbs = distance(hands[0].thumbTip, hands[1].thumbTip);
    const float indexes = distance(hands[0].indexTip, hands[1].indexTip);
    return machine.isHeartPose(hands, false, palms, thumbs, indexes, 0.36f);
  };
  Hands pinchingHand = heartHands(HandPose::none, 0.15f, 0.15f);
  // The field is overwritten after construction while the tips stay where they were. 0.03 is 0.3
  // hand sizes, below the 0.36 that engages a pinch.
  pinchingHand[0].pinchDistance = 0.03f;
  Hands oneFist = heartHands(HandPose::none, 0.15f, 0.15f);
  // Only the one flag is changed, so the hand's tips and palm still satisfy the heart's distances
  // and the refusal must come from the flag. The hands below are altered in the same way.
  oneFist[1].isFist = true;
  Hands onePointing = heartHands(HandPose::none, 0.15f, 0.15f);
  onePointing[1].isIndexPoint = true;
  Hands bothOpen = heartHands(HandPose::none, 0.15f, 0.15f);
  bothOpen[0].isOpenPalm = bothOpen[1].isOpenPalm = true;
  Hands openAndRelaxed = heartHands(HandPose::none, 0.15f, 0.15f);
  openAndRelaxed[0].isOpenPalm = true;
  Hands farApart = heartHands(HandPose::none, 0.15f, 0.15f);
  // Moves the palm alone: from x 0.35 to 0.9 is 0.55, over the 0.42 limit, while both tip gaps
  // stay at 0.15.
  farApart[1].palmCenter.x = 0.9f;
  // Each bool says that the rule was kept, so the cases that must be refused are negated and the
  // check below is the same for all of them. The one-hand case bypasses the lambda, which would
  // read a second hand that is not there, and passes made-up distances instead.
  const std::pair<const char*, bool> cases[] = {
      {"relaxed hands", heart(heartHands(HandPose::none, 0.15f, 0.15f))},
      {"a pinching hand", !heart(pinchingHand)},
      {"a fist", !heart(oneFist)},
      {"relaxed with a pointing hand", !heart(onePointing)},
      {"both open", !heart(bothOpen)},
      {"one open, one relaxed", heart(openAndRelaxed)},
      {"palms over 0.42 apart", !heart(farApart)},
      {"one hand", !machine.isHeartPose(Hands{relaxed()}, false, 0.1f, 0.1f, 0.1f, 0.36f)},
      {"the two-hand pose", !machine.isHeartPose(heartHands(HandPose::none, 0.15f, 0.15f), true,
                                                 0.3f, 0.15f, 0.15f, 0.36f)},
  };
  for (const auto& [name, holds] : cases)
    EXPECT_TRUE(holds) << name;
}

TEST(GestureStateMachine, Swipe) {
  const auto sweep = [](std::initializer_list<Float2> palms, bool open = true) {
    Frames frames;
    for (const Float2 palm : palms)
      frames.add({open ? openPalm(palm) : relaxed(palm)});
    // The lambda's return type is deduced without the reference, so the frames are copied out
    // before the local builder is destroyed.
    return frames.frames();
  };
  // A gust needs 0.165 of travel at 0.52 per second or more. In the first case frame 1 has moved
  // only 0.1, and frame 2 reaches 0.2 at 1.11 per second. The slow hand also covers 0.2, but over
  // 0.45 s, which is 0.44 per second. In the cooldown case the gust comes at frame 1 and the last
  // frame is just 0.27 s later, within 0.55 s.
  expectSequences({
      {"0.2 to the right over 0.18 s",
       sweep({{0.3f, 0.5f}, {0.4f, 0.5f}, {0.5f, 0.5f}}),
       {{2, "windGust"}}},
      {"a relaxed hand sweeps as well",
       sweep({{0.3f, 0.5f}, {0.4f, 0.5f}, {0.5f, 0.5f}}, false),
       {{2, "windGust"}}},
      {"0.1 does not qualify", sweep({{0.3f, 0.5f}, {0.35f, 0.5f}, {0.4f, 0.5f}}), {}},
      {"too steep", sweep({{0.3f, 0.3f}, {0.4f, 0.45f}, {0.5f, 0.6f}}), {}},
      {"too slow",
       sweep({{0.3f, 0.5f},
              {0.34f, 0.5f},
              {0.38f, 0.5f},
              {0.42f, 0.5f},
              {0.46f, 0.5f},
              {0.5f, 0.5f}}),
       {}},
      {"no second gust within the cooldown",
       sweep({{0.1f, 0.5f}, {0.3f, 0.5f}, {0.5f, 0.5f}, {0.7f, 0.5f}, {0.9f, 0.5f}}),
       {{1, "windGust"}}},
      {"a frame without hands only ages the history",
       [] {
         Frames frames;
         frames.add({openPalm({0.3f, 0.5f})}).add({}).add({openPalm({0.5f, 0.5f})});
         return frames.frames();
       }(),
       {{2, "windGust"}}},
      {"a fist in the frame empties the history",
       [] {
         Frames frames;
         // The open palm is in all three frames, yet the fist on frame 1 discards its earlier
         // sample. By frame 2 too little history is left to show the 0.2 of travel.
         frames.add({openPalm({0.3f, 0.5f})})
             .add({openPalm({0.4f, 0.5f}), fist({0.9f, 0.9f})})
             .add({openPalm({0.5f, 0.5f})});
         return frames.frames();
       }(),
       {}},
  });
}

TEST(GestureStateMachine, GustDirectionAndStrength) {
  struct Case {
    const char* name;
    float from;
    float to;
    float direction;
    float strength;
  };
  // Strength is speed over 1.05 and carries no sign; the direction is separate. 0.2 over 0.18 s is
  // 1.11 per second, so about 1.06. The fast hand moves at 4.44 per second, which would give 4.23
  // and is cut to 2.2.
  const Case cases[] = {
      {"right, 0.2 over 0.18 s", 0.3f, 0.5f, 1, (0.2f / 0.18f) / 1.05f},
      {"left", 0.5f, 0.3f, -1, (0.2f / 0.18f) / 1.05f},
      {"fast: clamped to 2.2", 0.1f, 0.9f, 1, 2.2f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GestureStateMachine machine;
    Frames frames;
    frames.add({openPalm({c.from, 0.5f})})
        .add({openPalm({(c.from + c.to) / 2, 0.5f})})
        .add({openPalm({c.to, 0.5f})});
    const auto raised = processAll(machine, frames.frames());
    // The fast hand has already covered 0.4 by the middle frame and fires there, the others on the
    // last frame. The cooldown keeps it to one gust.
    ASSERT_EQ(raised.size(), 1u);
    const auto& gust = std::get<WindGustGesture>(raised[0].event);
    EXPECT_EQ(gust.directionX, c.direction);
    EXPECT_NEAR(gust.strength, c.strength, 1e-3);
  }
}

TEST(GestureStateMachine, PointingFingerWipesFrostOnEveryFrame) {
  GestureStateMachine machine;
  const ObservedHand hand = pointing({0.4f, 0.4f}, {0.35f, 0.45f}, {0.42f, 0.62f});
  // The relaxed hand comes first in the list, so the wipe has to pick the hand by its pose and not
  // by its place.
  const auto raised = processAll(machine, Frames().add({relaxed({0.8f, 0.3f}), hand}, 5).frames());
  ASSERT_EQ(raised.size(), 5u);
  for (std::size_t i = 0; i < raised.size(); ++i) {
    EXPECT_EQ(raised[i].frame, i);
    // The point is the index tip as given, neither the palm nor a smoothed value, which is why
    // exact equality can be asked for.
    EXPECT_EQ(raised[i].event, GestureEvent(FrostWipeGesture{{0.42f, 0.62f}}));
  }
}

TEST(GestureStateMachine, PinchEngagesAndAims) {
  // A pinch begins below ratio 0.36 and ends above 0.5; 0.4 lies between, so it cannot start one
  // but does not end one either. Aiming follows on the next frame, 0.09 s later, past the 0.06 s
  // minimum hold. With the hand gone from frame 2 on, frame 3 is 0.18 s after the last pinch and
  // frame 4 is 0.27 s, beyond the 0.24 s grace, so the cancel falls on frame 4.
  expectSequences({
      {"a candidate on one frame only", Frames().add({pinching(0.2f)}).add({}).frames(), {}},
      {"ratio 0.4 does not begin a pinch", Frames().add({pinching(0.4f)}, 4).frames(), {}},
      {"ratio 0.4 keeps an engaging pinch going",
       Frames().add({pinching(0.2f)}).add({pinching(0.4f)}).frames(),
       {{1, "snowballAim"}}},
      {"ratio 0.4 keeps an active pinch; 0.51 throws",
       Frames().add({pinching(0.2f)}, 2).add({pinching(0.4f)}).add({pinching(0.51f)}).frames(),
       {{1, "snowballAim"}, {2, "snowballAim"}, {3, "snowballToss"}}},
      {"a hand gone 0.18 s: nothing in the gap, the aim resumes",
       Frames().add({pinching(0.2f)}, 2).add({}, 2).add({pinching(0.2f)}).frames(),
       {{1, "snowballAim"}, {4, "snowballAim"}}},
      {"a hand gone over 0.24 s: cancelled once, then idle",
       Frames().add({pinching(0.2f)}, 2).add({}, 5).frames(),
       {{1, "snowballAim"}, {4, "snowballCancelled"}}},
  });
}

TEST(GestureStateMachine, AimChargeGrowsOver0_55Seconds) {
  GestureStateMachine machine;
  const auto raised = processAll(machine, Frames().add({pinching(0.2f)}, 9).frames());
  // Nine frames give eight aims, as frame 0 only starts the pinch.
  ASSERT_EQ(raised.size(), 8u);
  for (const RaisedEvent& r : raised) {
    SCOPED_TRACE(r.frame);
    const auto& aim = std::get<SnowballAimGesture>(r.event);
    // The charge runs from the frame where the pinch began, not from the first aim. Frame 1 gives
    // 0.09 / 0.55, about 0.164; frame 6 gives 0.98; frame 7 would give 1.15 and is capped at 1.
    EXPECT_NEAR(aim.charge, std::min(0.09 * static_cast<double>(r.frame) / 0.55, 1.0), 1e-5);
    expectNear(aim.normalizedPoint, {0.5f, 0.5f});
  }
  EXPECT_NEAR(std::get<SnowballAimGesture>(raised[0].event).charge, 0.1636, 1e-3);
  EXPECT_EQ(std::get<SnowballAimGesture>(raised.back().event).charge, 1.0f);
}

TEST(GestureStateMachine, PinchFollowsTheNearestStillPinchedHand) {
  GestureStateMachine machine;
  const auto raised =
      processAll(machine, Frames()
                              .add({pinching(0.2f, {0.5f, 0.5f})}, 2)
                              .add({pinching(0.2f, {0.7f, 0.5f}), pinching(0.2f, {0.52f, 0.5f})})
                              // Only the far hand is still pinched: it is followed.
                              .add({pinching(0.3f, {0.8f, 0.5f}), pinching(0.9f, {0.53f, 0.5f})})
                              // Neither is: the nearer decides, and being open, throws.
                              .add({pinching(0.9f, {0.6f, 0.5f}), pinching(0.9f, {0.79f, 0.5f})})
                              .frames());
  ASSERT_EQ(
      summary(raised),
      (Summary{{1, "snowballAim"}, {2, "snowballAim"}, {3, "snowballAim"}, {4, "snowballToss"}}));
  // The pinch was last at x 0.5, so the hand at 0.52 wins over the one at 0.7 although it is
  // listed second.
  expectNear(std::get<SnowballAimGesture>(raised[1].event).normalizedPoint, {0.52f, 0.5f});
  expectNear(std::get<SnowballAimGesture>(raised[2].event).normalizedPoint, {0.8f, 0.5f});
  // The origin is the last pinched midpoint, 0.8, and not 0.79, where the opened hand is found on
  // the toss frame.
  expectNear(std::get<SnowballTossGesture>(raised[3].event).normalizedOrigin, {0.8f, 0.5f});
}

TEST(GestureStateMachine, TossVelocity) {
  struct Case {
    const char* name;
    std::vector<HandPoseObservation> frames;
    Float2 origin;
    Float2 velocity;
  };
  const auto along = [](std::initializer_list<float> xs) {
    Frames frames;
    for (const float x : xs)
      frames.add({pinching(0.2f, {x, 0.5f})});
    // The opening hand jumps far away on purpose of the expected values: if its position entered
    // the velocity or the origin, neither would match.
    frames.add({pinching(0.9f, {0.9f, 0.9f})});
    return frames.frames();
  };
  // The first hand moves 0.09 in 0.09 s, a velocity of 1.0. The second moves at about 0.011 per
  // second and gets the fixed throw (0.18, 0.42) in its place. In the third the usable samples
  // span 0.01 s, too short to measure, and another fixed throw, (0.25, 0.48), is used.
  const Case cases[] = {
      {"moving 0.09 a frame", along({0.3f, 0.39f, 0.48f, 0.57f}), {0.57f, 0.5f}, {1.0f, 0.0f}},
      {"nearly still", along({0.4f, 0.401f, 0.402f, 0.403f}), {0.403f, 0.5f}, {0.18f, 0.42f}},
      {"anchors spanning 0.01 s",
       at({{100.0, {pinching(0.2f, {0.3f, 0.5f})}},
           {100.25, {pinching(0.2f, {0.4f, 0.5f})}},
           {100.26, {pinching(0.2f, {0.45f, 0.5f})}},
           {100.27, {pinching(0.9f, {0.6f, 0.5f})}}}),
       {0.45f, 0.5f},
       {0.25f, 0.48f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GestureStateMachine machine;
    const auto raised = processAll(machine, c.frames);
    ASSERT_FALSE(raised.empty());
    // get_if gives a null pointer for another event type where std::get would throw, so a wrong
    // last event ends in a plain test failure.
    const auto* toss = std::get_if<SnowballTossGesture>(&raised.back().event);
    ASSERT_NE(toss, nullptr);
    EXPECT_NEAR(toss->normalizedOrigin.x, c.origin.x, 1e-5);
    EXPECT_NEAR(toss->normalizedOrigin.y, c.origin.y, 1e-5);
    EXPECT_NEAR(toss->velocity.x, c.velocity.x, 1e-3);
    EXPECT_NEAR(toss->velocity.y, c.velocity.y, 1e-3);
  }
}

TEST(GestureStateMachine, TossVelocityNeedsTwoSamplesOverMoreThan0_02Seconds) {
  using Sample = GestureStateMachine::PalmSample;
  // An empty result means that no velocity can be measured, which is distinct from a velocity of
  // zero. No samples, one sample, and two samples 0.015 s apart all give it.
  EXPECT_FALSE(GestureStateMachine::tossVelocity({}).has_value());
  const std::vector<Sample> one{{1.0, {0.1f, 0.1f}}};
  EXPECT_FALSE(GestureStateMachine::tossVelocity(one).has_value());
  const std::vector<Sample> brief{{1.0, {0.1f, 0.1f}}, {1.015, {0.5f, 0.1f}}};
  EXPECT_FALSE(GestureStateMachine::tossVelocity(brief).has_value());
  const std::vector<Sample> enough{{1.0, {0.1f, 0.1f}}, {1.1, {0.2f, 0.15f}}};
  const auto velocity = GestureStateMachine::tossVelocity(enough);
  ASSERT_TRUE(velocity.has_value());
  // 0.1 across and 0.05 up in 0.1 s: the velocity is displacement over elapsed time, per second
  // and per axis.
  EXPECT_NEAR(velocity->x, 1.0f, 1e-4);
  EXPECT_NEAR(velocity->y, 0.5f, 1e-4);
}

TEST(GestureStateMachine, NoPinchBeginsWithin0_45SecondsOfAToss) {
  GestureStateMachine machine;
  const auto frames = at({{100.0, {pinching(0.2f)}},
                          {100.1, {pinching(0.2f)}},
                          {100.2, {pinching(0.9f)}},
                          // Within 0.45 s of the toss: ignored.
                          {100.3, {pinching(0.2f)}},
                          {100.5, {pinching(0.2f)}},
                          {100.6, {pinching(0.2f)}},
                          // 0.5 s after it: a pinch begins, and aims on the next frame.
                          {100.7, {pinching(0.2f)}},
                          {100.8, {pinching(0.2f)}}});
  std::vector<RaisedEvent> raised;
  // The frames are fed one by one because the state has to be looked at between them; running the
  // whole list would show only the final state.
  for (std::size_t i = 0; i < frames.size(); ++i) {
    for (const GestureEvent& event : machine.process(frames[i]))
      raised.push_back({i, event});
    // Frames 3 to 5 lie 0.1 to 0.4 s after the toss at 100.2. The missing aims alone would not
    // prove the point, since a pinch could have begun silently and aimed later, so the start time
    // is checked as well.
    if (i >= 3 && i <= 5) {
      EXPECT_FALSE(machine.state().pinchStartTime.has_value()) << i;
    }
  }
  EXPECT_EQ(summary(raised),
            (Summary{{1, "snowballAim"}, {2, "snowballToss"}, {7, "snowballAim"}}));
}

TEST(GestureStateMachine, OtherGesturesKeepAPinchFromBeginning) {
  struct Case {
    const char* name;
    Hands hands;
  };
  Hands heart = heartHands(HandPose::none, 0.15f, 0.15f);
  // A third hand, pinching and clear of the heart, is added so that something could begin a pinch
  // if the heart did not hold it back.
  heart.push_back(pinching(0.2f, {0.5f, 0.2f}));
  const Case cases[] = {
      {"a fist", {pinching(0.2f), fist({0.2f, 0.5f})}},
      {"a peace sign", {pinching(0.2f), peace({0.2f, 0.5f})}},
      {"a pointing finger", {pinching(0.2f), pointing({0.2f, 0.5f})}},
      {"both hands raised", {openPalm({0.2f, 0.5f}), openPalm({0.8f, 0.5f}), pinching(0.2f)}},
      {"a heart", heart},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GestureStateMachine machine;
    // Three frames cover 0.18 s, enough for a lone pinch to aim at frame 1, but too short for the
    // fist, peace, raised-palms or heart holds to complete. The poses therefore block a pinch as
    // soon as they are seen, before their own events. Other events are allowed here.
    for (const auto& r : processAll(machine, Frames().add(c.hands, 3).frames())) {
      EXPECT_FALSE(std::holds_alternative<SnowballAimGesture>(r.event));
    }
    EXPECT_FALSE(machine.state().pinchStartTime.has_value());
  }
}

TEST(GestureStateMachine, PendingChargeKeepsAPinchFromBeginning) {
  GestureStateMachine machine;
  const auto raised = processAll(machine, at({{100.0, {fist()}},
                                              {100.25, {fist()}},
                                              {100.5, {fist()}},
                                              {100.75, {fist()}},
                                              {101.0, {fist()}},
                                              {101.1, {}},
                                              {101.25, {}},
                                              // Thawed; the charge lives until 101.42.
                                              {101.3, {pinching(0.2f)}},
                                              {101.4, {pinching(0.2f)}},
                                              {101.5, {pinching(0.2f)}},
                                              {101.6, {pinching(0.2f)}}}));
  // The pinch is seen from frame 7 but cannot begin at 101.3 or 101.4, while the charge is alive.
  // It begins at 101.5, frame 9, and aims at frame 10. Had it begun at once, the first aim would
  // be at frame 8.
  EXPECT_EQ(summary(raised),
            (Summary{{2, "freezeChanged true"}, {6, "freezeChanged false"}, {10, "snowballAim"}}));
}

TEST(GestureStateMachine, FlushEndsFreezeAndPinchAndForgetsCooldowns) {
  GestureStateMachine idle;
  // With nothing active a flush returns no events, so it can be called without first asking what
  // is in progress.
  EXPECT_TRUE(idle.flushActiveStates().empty());

  GestureStateMachine frozen;
  (void)processAll(frozen, Frames().add({fist()}, 6).frames());
  ASSERT_TRUE(frozen.state().isFrozen);
  // The thaw is returned to the caller instead of coming from a later frame. A caller that drops
  // the list would leave its own side frozen while the machine is not.
  const GestureEventList thawed = frozen.flushActiveStates();
  ASSERT_EQ(thawed.size(), 1u);
  EXPECT_EQ(thawed[0], GestureEvent(FreezeChangedGesture{false}));
  EXPECT_FALSE(frozen.state().isFrozen);

  GestureStateMachine aiming;
  (void)processAll(aiming, Frames().add({pinching(0.2f)}, 3).frames());
  const GestureEventList flushed = aiming.flushActiveStates();
  ASSERT_EQ(flushed.size(), 1u);
  EXPECT_EQ(flushed[0], GestureEvent(SnowballCancelledGesture{}));
  // The first flush cleared the pinch, so a second one does not cancel it again.
  EXPECT_TRUE(aiming.flushActiveStates().empty());

  // After a flush the toss cooldown no longer holds a new pinch back.
  GestureStateMachine tossed;
  (void)processAll(tossed, Frames().add({pinching(0.2f)}, 2).add({pinching(0.9f)}).frames());
  ASSERT_GT(tossed.state().lastTossTime, 100.0);
  // The toss has already ended the pinch, so there is nothing to cancel, but the flush still
  // resets the toss time.
  EXPECT_TRUE(tossed.flushActiveStates().empty());
  EXPECT_EQ(tossed.state().lastTossTime, GestureStateMachine::kNever);
  // The new pinch starts at 100.27, only 0.09 s after the toss at 100.18 and well inside the 0.45
  // s cooldown, so it can aim only because the flush cleared that time. Frame 1 is counted within
  // this second list.
  const auto again =
      processAll(tossed, at({{100.27, {pinching(0.2f)}}, {100.36, {pinching(0.2f)}}}));
  EXPECT_EQ(summary(again), (Summary{{1, "snowballAim"}}));
}

}  // namespace
}  // namespace mistvale
