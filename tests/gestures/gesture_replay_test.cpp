// Joint recordings played through the whole recognition pass: reading each hand from its
// joints, then the state machine.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gestures/joint_sequence_replay.h"

namespace mistvale {
namespace {

using testing::loadJointSequence;
using testing::parseJointSequence;
using testing::RaisedEvent;
using testing::replay;
using testing::summary;
using Summary = std::vector<std::pair<std::size_t, std::string>>;

// The left operand is made a std::string first so that the two + operators join text.
// MISTVALE_GESTURE_FIXTURES must therefore expand to something a std::string can be built from,
// and it needs no trailing slash.
std::string fixture(const char* name) {
  return std::string(MISTVALE_GESTURE_FIXTURES) + "/" + name;
}

struct ReplayCase {
  const char* file;
  // Pairs of frame index and event text in the order raised. Two events on one frame stay in
  // sequence, as with the thaw and the burst both at frame 15.
  Summary expected;
  // Further checks on the payloads; the events are as expected when it runs.
  std::function<void(const std::vector<RaisedEvent>&)> payloads;
};

TEST(GestureReplay, RecordingsRaiseTheirGestures) {
  Summary aims;
  // Nine aims, on frames 2 to 10, then the toss at 11. The payload check relies on this layout
  // when it takes the next-to-last event as the final aim.
  for (std::size_t frame = 2; frame <= 10; ++frame)
    aims.emplace_back(frame, "snowballAim");
  aims.emplace_back(11, "snowballToss");

  const ReplayCase cases[] = {
      {"fist_blizzard.json",
       {{8, "freezeChanged true"}, {15, "freezeChanged false"}, {15, "blizzardBurst"}},
       [](const auto& raised) {
         EXPECT_NEAR(std::get<BlizzardBurstGesture>(raised[2].event).charge, 0.6f, 0.05f);
       }},
      {"fist_lost_frame.json", {{5, "freezeChanged true"}, {12, "freezeChanged false"}}, nullptr},
      {"swipe_right.json",
       {{2, "windGust"}},
       [](const auto& raised) {
         const auto& gust = std::get<WindGustGesture>(raised[0].event);
         EXPECT_EQ(gust.directionX, 1.0f);
         EXPECT_NEAR(gust.strength, 1.06f, 0.08f);
       }},
      {"pinch_throw.json", aims,
       [](const auto& raised) {
         const auto& first = std::get<SnowballAimGesture>(raised.front().event);
         const auto& last = std::get<SnowballAimGesture>(raised[raised.size() - 2].event);
         // The expected value is one frame of 1/11 s over the 0.55 s a full charge takes, about
         // 0.165. The charge thus already counts the frame before the first aim.
         EXPECT_NEAR(first.charge, 1.0f / 11 / 0.55f, 0.02f);
         EXPECT_EQ(last.charge, 1.0f);
         const auto& toss = std::get<SnowballTossGesture>(raised.back().event);
         // The snowball leaves from the last aimed point, not from where the opened hand is seen
         // on the toss frame.
         EXPECT_EQ(toss.normalizedOrigin, last.normalizedPoint);
         // The hand swung up to the right before letting go.
         EXPECT_GT(toss.velocity.x, 0.3f);
         EXPECT_GT(toss.velocity.y, 0.1f);
       }},
      {"peace_sign.json", {{4, "peaceFireworksAurora"}}, nullptr},
      {"both_hands_raised.json", {{5, "easterEggBurst"}}, nullptr},
      {"pointing.json",
       {{0, "frostWipe"}, {1, "frostWipe"}, {2, "frostWipe"}, {3, "frostWipe"}},
       [](const auto& raised) {
         // The wipe follows the fingertip as it moves right.
         for (std::size_t i = 1; i < raised.size(); ++i) {
           EXPECT_GT(std::get<FrostWipeGesture>(raised[i].event).normalizedPoint.x,
                     std::get<FrostWipeGesture>(raised[i - 1].event).normalizedPoint.x);
         }
       }},
  };
  for (const ReplayCase& c : cases) {
    SCOPED_TRACE(c.file);
    const auto frames = loadJointSequence(fixture(c.file));
    ASSERT_TRUE(frames.has_value()) << frames.error().message;
    // A new machine for each recording, so that no cooldown or held pose carries over from the one
    // before.
    GestureStateMachine machine;
    const auto raised = replay(*frames, machine);
    EXPECT_EQ(summary(raised), c.expected);
    // The payload checks index into the events and call std::get, which throws on another event
    // type. They run only once the summary matches, and an empty std::function counts as false.
    if (c.payloads && summary(raised) == c.expected) c.payloads(raised);
  }
}

TEST(GestureReplay, AHandWhoseWristIsUnsureIsLeftOut) {
  const auto frames = loadJointSequence(fixture("fist_lost_frame.json"));
  ASSERT_TRUE(frames.has_value()) << frames.error().message;
  // The hand is present in frame 3 but cannot be read, so the machine gets a frame without it. The
  // table above expects the freeze at frame 5 from this same recording, so the lost frame does not
  // break the hold.
  ASSERT_EQ((*frames)[3].hands.size(), 1u);
  EXPECT_FALSE(readHand((*frames)[3].hands[0]).has_value());
  EXPECT_TRUE(readHand((*frames)[2].hands[0]).has_value());
}

TEST(GestureReplay, MalformedRecordingsAreRefusedWithTheReason) {
  const std::pair<const char*, const char*> cases[] = {
      {"{", "not JSON"},
      {"[]", "no \"frames\" list"},
      {R"({"frames": [{"hands": []}]})", "frame 0: needs a number \"t\""},
      {R"({"frames": [{"t": 2, "hands": []}, {"t": 1, "hands": []}]})",
       "frame 1: goes back in time"},
      {R"({"frames": [{"t": 1, "hands": [{"elbow": [0, 0, 1]}]}]})", "unknown joint \"elbow\""},
      {R"({"frames": [{"t": 1, "hands": [{"wrist": [0, 0]}]}]})",
       "joint \"wrist\" is not [x, y, confidence]"},
      {R"({"frames": [{"t": 1, "hands": [{"wrist": [0, "a", 1]}]}]})",
       "joint \"wrist\" is not [x, y, confidence]"},
      {R"({"frames": [{"t": 1, "hands": [3]}]})", "a hand is not an object"},
  };
  for (const auto& [json, reason] : cases) {
    SCOPED_TRACE(json);
    const auto parsed = parseJointSequence(json);
    ASSERT_FALSE(parsed.has_value());
    // Only a part of the message is compared, so the parser may add context such as the frame
    // around the reason.
    EXPECT_THAT(parsed.error().message, ::testing::HasSubstr(reason));
  }
  const auto missing = loadJointSequence(fixture("no_such_recording.json"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_THAT(missing.error().message, ::testing::HasSubstr("cannot be opened"));
}

TEST(GestureReplay, AJointLeftOutWasNotFound) {
  const auto parsed =
      parseJointSequence(R"({"frames": [{"t": 1, "hands": [{"wrist": [0.5, 0.2, 0.9]}]}]})");
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message;
  const HandJoints& joints = (*parsed)[0].hands[0];
  EXPECT_EQ(joints.wrist, (HandJoint{{0.5f, 0.2f}, 0.9f}));
  // An absent joint is reported as confidence 0 rather than as a parse error. A wrist alone
  // parses, yet readHand gives no hand for it.
  EXPECT_EQ(joints.middleMCP.confidence, 0.0f);
  EXPECT_FALSE(readHand(joints).has_value());
}

}  // namespace
}  // namespace mistvale
