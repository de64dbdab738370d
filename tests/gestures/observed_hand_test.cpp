// One hand built from its fields, and one read from the joints of the hand-pose analysis.

#include "core/gestures/observed_hand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "core/gestures/hand_joints.h"

namespace mistvale {
namespace {

// The cases lie below, on and above the floor: 0.01 is raised to 0.03, while 0.03 and 0.5 are
// stored unchanged.
TEST(ObservedHand, StoredPalmScaleHasAFloorOf0_03) {
  struct Case {
    float given;
    float stored;
  };
  for (const Case c : {Case{0.01f, 0.03f}, Case{0.03f, 0.03f}, Case{0.5f, 0.5f}}) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(ObservedHand({}, {}, {}, HandPose::none, 1.0f, c.given).palmScale, c.stored);
  }
}

// The points make a 3-4-5 triangle: 0.3 across and 0.4 up from (0.1, 0.1) to (0.4, 0.5) is a
// distance of 0.5. The palm centre is about 0.28 and 0.22 from them, so measuring from it by
// mistake would fail.
TEST(ObservedHand, OmittedPinchDistanceIsTheThumbToIndexDistance) {
  const ObservedHand measured({0.3f, 0.3f}, {0.1f, 0.1f}, {0.4f, 0.5f}, HandPose::none,
                              std::nullopt, 0.1f);
  EXPECT_FLOAT_EQ(measured.pinchDistance, 0.5f);
  // A given distance wins over the points, which are still 0.5 apart.
  const ObservedHand given({0.3f, 0.3f}, {0.1f, 0.1f}, {0.4f, 0.5f}, HandPose::none, 0.2f, 0.1f);
  EXPECT_FLOAT_EQ(given.pinchDistance, 0.2f);
}

TEST(ObservedHand, PoseSetsExactlyItsOwnFlag) {
  for (const HandPose pose : {HandPose::none, HandPose::fist, HandPose::openPalm,
                              HandPose::peaceSign, HandPose::indexPoint}) {
    const ObservedHand hand({}, {}, {}, pose, 1.0f, 0.1f);
    EXPECT_EQ(hand.pose(), pose);
    // Counting the flags catches a second one set beside the right one, which comparing pose()
    // alone might not show.
    const int flags =
        int(hand.isFist) + int(hand.isOpenPalm) + int(hand.isPeaceSign) + int(hand.isIndexPoint);
    EXPECT_EQ(flags, pose == HandPose::none ? 0 : 1);
  }
}

// The first hand gives 0.05 / 0.1 = 0.5. The second hand's scale of 0.01 is stored as 0.03, yet
// the division uses 0.035: 0.07 / 0.035 = 2. Dividing by the stored scale would give about 2.33.
TEST(ObservedHand, PinchRatioDividesByTheScaleNoSmallerThan0_035) {
  EXPECT_FLOAT_EQ(ObservedHand({}, {}, {}, HandPose::none, 0.05f, 0.1f).pinchRatio(), 0.5f);
  EXPECT_FLOAT_EQ(ObservedHand({}, {}, {}, HandPose::none, 0.07f, 0.01f).pinchRatio(), 2.0f);
}

// A hand whose wrist is at (0.5, 0) and whose palm reference is 0.25 above it, so that a
// finger's extension ratio is its distance from the wrist divided by 0.25, exactly.
constexpr Float2 kWrist{0.5f, 0.0f};
constexpr Float2 kPalmReference{0.5f, 0.25f};
// A power of two, so multiplying and dividing by it does not round. With the wrist's y at 0 as
// well, finger(1.24f) gives back a ratio of exactly 1.24f, which the rows on the curl line rely
// on.
constexpr float kScale = 0.25f;
// Far from the index finger: the thumb is apart.
constexpr Float2 kThumbAway{0.1f, 0.1f};

// A fingertip at `ratio` hand sizes from the wrist, `degrees` off the vertical. Straight up
// the distance is exact, so a ratio on a threshold stays on it.
Float2 finger(float ratio, float degrees = 0) {
  if (degrees == 0) return {kWrist.x, kWrist.y + ratio * kScale};
  const float radians = degrees * std::numbers::pi_v<float> / 180.0f;
  // The angle is measured from the vertical, so the sine goes to x and the cosine to y, and a
  // negative angle leans towards smaller x. finger(1.8f, -20) lies 0.45 from the wrist, at about
  // (0.346, 0.423).
  return {kWrist.x + ratio * kScale * std::sin(radians),
          kWrist.y + ratio * kScale * std::cos(radians)};
}

// One row of the pose table: the fingertips given to fromJoints() and the pose they must make.
// nullopt means the finger was not found, which the rules treat differently from a folded one. The
// rows are filled by position, so the order of the fields matters.
struct PoseCase {
  const char* name;
  std::optional<Float2> thumb;
  std::optional<Float2> index;
  std::optional<Float2> middle;
  std::optional<Float2> ring;
  std::optional<Float2> little;
  HandPose expected;
};

// In the rows, ratios of 1.0 and 1.1 are curled, 1.3 and 1.35 half raised, and 1.6 upwards raised;
// the last three rows sit on or just under the curl line of 1.24. The angles set how far apart the
// tips are: two tips at 1.8 and 15 degrees to either side are about 0.93 hand sizes apart, which
// makes a peace sign, but at 2 degrees only about 0.13, which does not.
TEST(ObservedHandFromJoints, ClassifiesThePose) {
  const PoseCase cases[] = {
      {"all four raised", kThumbAway, finger(1.8f, -20), finger(1.9f, -5), finger(1.8f, 10),
       finger(1.6f, 25), HandPose::openPalm},
      {"all four folded", kThumbAway, finger(1.0f, -20), finger(1.0f, -5), finger(1.0f, 10),
       finger(1.0f, 25), HandPose::fist},
      {"index and middle raised apart", kThumbAway, finger(1.8f, -15), finger(1.8f, 15),
       finger(1.0f, 20), finger(1.0f, 30), HandPose::peaceSign},
      {"index and middle raised together", kThumbAway, finger(1.8f, -2), finger(1.8f, 2),
       finger(1.0f, 20), finger(1.0f, 30), HandPose::none},
      {"index raised alone", kThumbAway, finger(1.8f), finger(1.0f, 10), finger(1.0f, 20),
       finger(1.0f, 30), HandPose::indexPoint},
      {"index raised, thumb touching it", finger(1.75f, 3), finger(1.8f), finger(1.0f, 10),
       finger(1.0f, 20), finger(1.0f, 30), HandPose::none},
      {"all four fingers missing", kThumbAway, std::nullopt, std::nullopt, std::nullopt,
       std::nullopt, HandPose::none},
      {"only index and middle, both curled", kThumbAway, finger(1.0f), finger(1.1f, 10),
       std::nullopt, std::nullopt, HandPose::fist},
      {"only one finger, curled", kThumbAway, finger(1.0f), std::nullopt, std::nullopt,
       std::nullopt, HandPose::none},
      {"three curled, the fourth half raised", kThumbAway, finger(1.0f), finger(1.35f, 10),
       finger(1.0f, 20), finger(1.0f, 30), HandPose::fist},
      {"index half raised: never a fist", kThumbAway, finger(1.3f), finger(1.0f, 10),
       finger(1.0f, 20), finger(1.0f, 30), HandPose::none},
      {"three raised, little folded low", kThumbAway, finger(1.8f, -20), finger(1.9f, -5),
       finger(1.8f, 10), finger(1.0f, 25), HandPose::none},
      {"three raised, little missing", kThumbAway, finger(1.8f, -20), finger(1.9f, -5),
       finger(1.8f, 10), std::nullopt, HandPose::openPalm},
      {"three raised, little missing, thumb on index", finger(1.78f, -21), finger(1.8f, -20),
       finger(1.9f, -5), finger(1.8f, 10), std::nullopt, HandPose::none},
      {"three present, two raised, none curled", kThumbAway, finger(1.8f, -20), finger(1.9f, -5),
       finger(1.3f, 10), std::nullopt, HandPose::openPalm},
      {"three present, two raised, one curled", kThumbAway, finger(1.8f, -20), finger(1.9f, -5),
       finger(1.1f, 10), std::nullopt, HandPose::peaceSign},
      {"no thumb: the thumb counts as apart", std::nullopt, finger(1.8f, -20), finger(1.9f, -5),
       finger(1.8f, 10), finger(1.6f, 25), HandPose::openPalm},
      // On the curl line exactly: the little finger is curled (so index and little make a
      // fist) but not lowered (so three raised fingers stay an open palm).
      {"little exactly 1.24 counts as curled", kThumbAway, finger(1.0f), std::nullopt, std::nullopt,
       finger(1.24f), HandPose::fist},
      {"little exactly 1.24 is not lowered", kThumbAway, finger(1.8f, -20), finger(1.9f, -5),
       finger(1.8f, 10), finger(1.24f), HandPose::openPalm},
      {"little just below 1.24 is lowered", kThumbAway, finger(1.8f, -20), finger(1.9f, -5),
       finger(1.8f, 10), finger(1.2399f), HandPose::none},
  };
  for (const PoseCase& c : cases) {
    // Names the row in a failure, since the expectation below is the same line for all of them.
    SCOPED_TRACE(c.name);
    const ObservedHand hand = ObservedHand::fromJoints(kWrist, kPalmReference, c.thumb, c.index,
                                                       c.middle, c.ring, c.little);
    EXPECT_EQ(hand.pose(), c.expected);
  }
}

// The palm centre is halfway from the wrist (0.5, 0) to the reference (0.5, 0.25), and the scale
// is the 0.25 between them. Thumb and index are 0.3 across and 0.4 up from each other, so the
// pinch distance is 0.5.
TEST(ObservedHandFromJoints, PointsAndDistances) {
  const ObservedHand hand =
      ObservedHand::fromJoints(kWrist, kPalmReference, Float2{0.3f, 0.2f}, Float2{0.6f, 0.6f},
                               finger(1.0f), finger(1.0f), finger(1.0f));
  EXPECT_EQ(hand.palmCenter, (Float2{0.5f, 0.125f}));
  EXPECT_EQ(hand.thumbTip, (Float2{0.3f, 0.2f}));
  EXPECT_EQ(hand.indexTip, (Float2{0.6f, 0.6f}));
  EXPECT_FLOAT_EQ(hand.pinchDistance, 0.5f);
  EXPECT_FLOAT_EQ(hand.palmScale, kScale);
}

// With the palm centre at (0.5, 0.125), the index tip falls back to (0.5, 0.375). The two fallback
// points are 0.25 apart, but the pinch distance must be the fixed 1.0, or 4 palm scales here, so
// that a missing thumb does not look like a pinch.
TEST(ObservedHandFromJoints, MissingThumbAndIndexFallBackToThePalm) {
  const ObservedHand hand = ObservedHand::fromJoints(
      kWrist, kPalmReference, std::nullopt, std::nullopt, finger(1.0f), std::nullopt, std::nullopt);
  EXPECT_EQ(hand.thumbTip, hand.palmCenter);
  EXPECT_EQ(hand.indexTip, (Float2{hand.palmCenter.x, hand.palmCenter.y + kScale}));
  EXPECT_EQ(hand.pinchDistance, 1.0f);
}

// Wrist and reference are only 0.01 apart. fromJoints() raises that to 0.035, which is above the
// constructor's own floor of 0.03, so the higher value is the one stored.
TEST(ObservedHandFromJoints, PalmScaleHasAFloorOf0_035) {
  const ObservedHand hand =
      ObservedHand::fromJoints({0.5f, 0.5f}, {0.5f, 0.51f}, std::nullopt, std::nullopt,
                               std::nullopt, std::nullopt, std::nullopt);
  EXPECT_FLOAT_EQ(hand.palmScale, 0.035f);
  // The floor is also the divisor: fingertips about 0.04 from the wrist are folded (under
  // 1.24 floors), where the measured 0.01 would have made every one of them raised.
  const ObservedHand curled =
      ObservedHand::fromJoints({0.5f, 0.5f}, {0.5f, 0.51f}, Float2{0.1f, 0.1f}, Float2{0.5f, 0.54f},
                               Float2{0.51f, 0.54f}, Float2{0.49f, 0.54f}, Float2{0.5f, 0.535f});
  // The farthest tips are about 0.0412 from the wrist: 0.0412 / 0.035 is about 1.18, still curled.
  // Divided by 0.01 it would be over 4.
  EXPECT_TRUE(curled.isFist);
}

// Joints of an open hand, every one found with full confidence.
HandJoints openHandJoints() {
  HandJoints joints;
  const auto at = [](Float2 point, float confidence = 0.9f) {
    return HandJoint{point, confidence};
  };
  joints.wrist = at(kWrist);
  joints.middleMCP = at(kPalmReference);
  // The index and ring knuckles lie to either side of the middle one, so each choice of palm
  // reference gives a different palm centre.
  joints.indexMCP = at({0.45f, 0.24f});
  joints.ringMCP = at({0.55f, 0.24f});
  joints.thumbTip = at(kThumbAway);
  joints.indexTip = at(finger(1.8f, -20));
  // Each middle joint is on the same line as its tip but nearer the wrist, so the point that comes
  // out shows which of the two was used.
  joints.indexPIP = at(finger(1.3f, -20));
  joints.middleTip = at(finger(1.9f, -5));
  joints.middlePIP = at(finger(1.3f, -5));
  joints.ringTip = at(finger(1.8f, 10));
  joints.ringPIP = at(finger(1.3f, 10));
  joints.littleTip = at(finger(1.6f, 25));
  joints.littlePIP = at(finger(1.2f, 25));
  return joints;
}

// The fingertips have the ratios and angles of the first row of the pose table, so reading them
// through joints must give the same open palm.
TEST(ReadHand, ReadsAnOpenHand) {
  const auto hand = readHand(openHandJoints());
  ASSERT_TRUE(hand.has_value());
  EXPECT_TRUE(hand->isOpenPalm);
  EXPECT_EQ(hand->palmCenter, (kWrist + kPalmReference) * 0.5f);
}

// Losing the wrist alone drops the hand, while the palm reference is lost only when all three
// knuckles are too unsure. The line is at 0.2 and belongs to the accepted side: a wrist at 0.19 is
// refused, one at 0.2 is read.
TEST(ReadHand, DropsTheHandWithoutAWristOrPalmReference) {
  HandJoints noWrist = openHandJoints();
  noWrist.wrist.confidence = 0.19f;
  EXPECT_FALSE(readHand(noWrist).has_value());

  HandJoints noPalm = openHandJoints();
  noPalm.middleMCP.confidence = 0.19f;
  noPalm.indexMCP.confidence = 0.1f;
  noPalm.ringMCP.confidence = 0.0f;
  EXPECT_FALSE(readHand(noPalm).has_value());

  HandJoints wristAt0_2 = openHandJoints();
  wristAt0_2.wrist.confidence = 0.2f;
  EXPECT_TRUE(readHand(wristAt0_2).has_value());
}

// The first row has all three knuckles equally sure, so it shows that the order decides. In the
// last row the index knuckle at 0.19 is passed over and the ring knuckle at exactly 0.2 is taken.
TEST(ReadHand, PalmReferenceFallsBackFromMiddleToIndexToRing) {
  struct Case {
    const char* name;
    float middle;
    float index;
    float ring;
    Float2 reference;
  };
  const HandJoints base = openHandJoints();
  const Case cases[] = {
      {"middle", 0.3f, 0.3f, 0.3f, base.middleMCP.location},
      {"index when middle is unsure", 0.1f, 0.3f, 0.3f, base.indexMCP.location},
      {"ring when both are unsure", 0.1f, 0.19f, 0.2f, base.ringMCP.location},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each row, so that one row's confidences do not carry over to the next.
    HandJoints joints = base;
    joints.middleMCP.confidence = c.middle;
    joints.indexMCP.confidence = c.index;
    joints.ringMCP.confidence = c.ring;
    const auto hand = readHand(joints);
    ASSERT_TRUE(hand.has_value());
    // The reference shows only through the palm centre: the index knuckle at (0.45, 0.24) moves it
    // to (0.475, 0.12).
    EXPECT_EQ(hand->palmCenter, (kWrist + c.reference) * 0.5f);
  }
}

TEST(ReadHand, FingerFallsBackToItsMiddleJointAtAHigherConfidence) {
  struct Case {
    const char* name;
    float tip;
    float middleJoint;
    std::optional<Float2> expectedIndex;  // none: the palm centre moved up by the scale
  };
  const HandJoints base = openHandJoints();
  const Case cases[] = {
      {"tip", 0.2f, 0.9f, base.indexTip.location},
      {"middle joint at 0.24", 0.15f, 0.24f, base.indexPIP.location},
      {"middle joint at 0.23 is too unsure", 0.15f, 0.23f, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandJoints joints = base;
    joints.indexTip.confidence = c.tip;
    joints.indexPIP.confidence = c.middleJoint;
    const auto hand = readHand(joints);
    ASSERT_TRUE(hand.has_value());
    // The fallback is worked out from the hand that was read, as its centre and scale come from
    // the wrist and knuckle, which no row changes. Here it is (0.5, 0.375).
    const Float2 expected =
        c.expectedIndex.value_or(Float2{hand->palmCenter.x, hand->palmCenter.y + hand->palmScale});
    EXPECT_EQ(hand->indexTip, expected);
  }
}

// The hand stays readable without its thumb, and it is still an open palm because a missing thumb
// counts as apart.
TEST(ReadHand, MissingThumbMakesThePinchDistanceOne) {
  HandJoints joints = openHandJoints();
  joints.thumbTip.confidence = 0.05f;
  const auto hand = readHand(joints);
  ASSERT_TRUE(hand.has_value());
  EXPECT_EQ(hand->thumbTip, hand->palmCenter);
  EXPECT_EQ(hand->pinchDistance, 1.0f);
  EXPECT_TRUE(hand->isOpenPalm);
}

// Every ordered comparison with NaN is false, so a test such as "confidence < 0.2" would let it
// through. Both the location and the confidence are tried.
TEST(ReadHand, JointsThatAreNotNumbersCountAsNotFound) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  HandJoints badWrist = openHandJoints();
  badWrist.wrist.location.x = nan;
  EXPECT_FALSE(readHand(badWrist).has_value());

  HandJoints badConfidence = openHandJoints();
  badConfidence.wrist.confidence = nan;
  EXPECT_FALSE(readHand(badConfidence).has_value());

  HandJoints badThumb = openHandJoints();
  // Infinity is not NaN, so it needs a case of its own. Only the thumb is lost; the rest of the
  // hand is still read.
  badThumb.thumbTip.location.y = std::numeric_limits<float>::infinity();
  const auto hand = readHand(badThumb);
  ASSERT_TRUE(hand.has_value());
  EXPECT_EQ(hand->pinchDistance, 1.0f);
}

}  // namespace
}  // namespace mistvale
