/*
 * Feeds timed frames to a GestureFrameAnalysis and checks which of them are analysed, when a hand
 * is reported as come or gone, and which gesture events result. A session lasts from begin() to
 * end(), and the time of a frame is an argument in seconds, so no clock or thread is involved.
 * Most tests script the hands through a fake reading's shared state, set just before each call.
 * The photo tests put the real hand models behind the same interface.
 */
#include "core/gestures/gesture_frame_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "allocation_counter/allocation_counter.h"
#include "core/handpose/hand_pose_analysis.h"
#include "gestures/camera_engine_fakes.h"
#include "gestures/gesture_test_support.h"
#include "gestures/joint_sequence_replay.h"
#include "images/jpeg_image.h"

namespace mistvale {
namespace {

using testing::FakeHandPoseReading;
using testing::FakeReadingState;

const std::vector<std::uint8_t> kPixels(32 * 24 * 3, 80);
// Points into `kPixels`, which must stay defined above it: objects in one file are initialised in
// the order of their definition. A row takes 32 * 3 = 96 bytes.
const HandPoseImageView kFrame{kPixels.data(), 32, 24, 32 * 3, PixelLayout::rgb888};

std::vector<HandJoints> pointingHand() {
  const auto frames =
      testing::loadJointSequence(std::string(MISTVALE_GESTURE_FIXTURES) + "/pointing.json");
  EXPECT_TRUE(frames) << (frames ? "" : frames.error().message);
  return frames ? (*frames)[0].hands : std::vector<HandJoints>{};
}

// `none` is a reading that succeeds and finds no hand, `failure` one that gives no answer. Only
// the first counts towards a hand being gone.
enum class Seen { hand, none, failure };

struct Step {
  double time;
  Seen seen;
};

struct Report {
  double time;
  bool present;
  // Comparing times exactly is fine here, because a report copies the time of its step or holds a
  // rounded frame number.
  friend bool operator==(const Report&, const Report&) = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print reports when a
// comparison fails.
void PrintTo(const Report& r, std::ostream* out) {
  *out << "(" << r.time << ", " << (r.present ? "present" : "gone") << ")";
}

TEST(GestureFrameAnalysis, PresenceAndThrottling) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    // The times of the frames that were taken up, including those whose reading failed.
    std::vector<double> analysed;
    std::vector<Report> reports;
  };
  // The times sit close to the two limits. 0.0909 is just below 1/11 = 0.090909…, so that frame is
  // skipped. In the third case the hand is last seen at 0.4: at 0.8 only 0.4 s have passed, 0.86
  // is late enough but just 0.06 s after the previous analysed frame, so the report comes at 0.96.
  // In the fourth the failure at 0.5 makes 0.55 too early, and the failure at 1.2 reports nothing
  // although the hand was last seen 0.6 s before.
  const Case cases[] = {
      {"the first frame is analysed, frames closer than 1/11 s are not",
       {{0.0, Seen::none}, {0.05, Seen::hand}, {0.0909, Seen::hand}, {0.1, Seen::hand}},
       {0.0, 0.1},
       {{0.1, true}}},
      {"a hand gone for 0.45 s is reported gone on the next analysed frame",
       {{0.0, Seen::hand},
        {0.2, Seen::none},
        {0.44, Seen::none},
        {0.6, Seen::none},
        {0.7, Seen::none}},
       {0.0, 0.2, 0.44, 0.6, 0.7},
       {{0.0, true}, {0.6, false}}},
      {"a hand back within 0.45 s is no change",
       {{0.0, Seen::hand},
        {0.2, Seen::none},
        {0.4, Seen::hand},
        {0.8, Seen::none},
        {0.86, Seen::none},
        {0.96, Seen::none}},
       {0.0, 0.2, 0.4, 0.8, 0.96},
       {{0.0, true}, {0.96, false}}},
      {"a failed analysis still delays the next one and changes no presence",
       {{0.0, Seen::hand},
        {0.5, Seen::failure},
        {0.55, Seen::none},
        {0.6, Seen::hand},
        {1.2, Seen::failure}},
       {0.0, 0.5, 0.6, 1.2},
       {{0.0, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new state and a new analysis for each case, so no presence or throttle time carries over.
    auto state = std::make_shared<FakeReadingState>();
    GestureFrameAnalysis analysis(std::make_unique<FakeHandPoseReading>(state));
    analysis.begin();
    std::vector<double> analysed;
    std::vector<Report> reports;
    for (const Step& step : c.steps) {
      state->hands = step.seen == Seen::hand ? pointingHand() : std::vector<HandJoints>{};
      state->fails = step.seen == Seen::failure;
      const auto outcome = analysis.analyse(step.time, kFrame);
      if (outcome.analysed) analysed.push_back(step.time);
      // `presence` is set only on a frame where it changes, so a hand that stays adds no further
      // report.
      if (outcome.presence) reports.push_back({step.time, *outcome.presence});
    }
    EXPECT_EQ(analysed, c.analysed);
    EXPECT_EQ(reports, c.reports);
  }
}

// Frames before begin() and after end() are refused without being read, which the single read at
// the end confirms.
TEST(GestureFrameAnalysis, NothingIsAnalysedOutsideASession) {
  auto state = std::make_shared<FakeReadingState>();
  GestureFrameAnalysis analysis(std::make_unique<FakeHandPoseReading>(state));
  EXPECT_FALSE(analysis.analyse(1.0, kFrame).analysed);
  analysis.begin();
  EXPECT_TRUE(analysis.analyse(2.0, kFrame).analysed);
  (void)analysis.end();
  EXPECT_FALSE(analysis.analyse(3.0, kFrame).analysed);
  EXPECT_EQ(state->reads.load(), 1);
}

TEST(GestureFrameAnalysis, SyntheticJointFramesFreezeAndThawThroughTheAnalysis) {
  const auto frames =
      testing::loadJointSequence(std::string(MISTVALE_GESTURE_FIXTURES) + "/fist_lost_frame.json");
  ASSERT_TRUE(frames) << frames.error().message;
  auto state = std::make_shared<FakeReadingState>();
  GestureFrameAnalysis analysis(std::make_unique<FakeHandPoseReading>(state));
  analysis.begin();
  std::vector<std::string> seen;
  // The recording's frames, one every 0.1 s, between camera frames the analysis skips.
  double now = 10.0;
  for (const testing::JointFrame& frame : *frames) {
    state->hands = frame.hands;
    const auto outcome = analysis.analyse(now, kFrame);
    EXPECT_TRUE(outcome.analysed);
    for (int skipped = 1; skipped <= 2; ++skipped) {
      // At 0.03 and 0.06 s after an analysed frame both are too early. They must not restart the
      // gap either: counted from 0.06, the next recorded frame at 0.1 would be only 0.04 s later
      // and would be skipped.
      EXPECT_FALSE(analysis.analyse(now + 0.03 * skipped, kFrame).analysed);
    }
    now += 0.1;
    // Presence is noted ahead of the events of the same outcome, the order in which the engine
    // delivers them.
    if (outcome.presence) seen.push_back(*outcome.presence ? "presence true" : "presence false");
    for (const GestureEvent& event : outcome.events)
      seen.push_back(testing::caseName(event));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"presence true", "freezeChanged true",
                                            "freezeChanged false"}));
  EXPECT_FALSE(analysis.stateMachine().state().isFrozen);
}

TEST(GestureFrameAnalysis, AnAnalysedFrameAllocatesNothing) {
  const auto frames =
      testing::loadJointSequence(std::string(MISTVALE_GESTURE_FIXTURES) + "/fist_blizzard.json");
  ASSERT_TRUE(frames) << frames.error().message;
  auto state = std::make_shared<FakeReadingState>();
  GestureFrameAnalysis analysis(std::make_unique<FakeHandPoseReading>(state));
  analysis.begin();
  // A first pass lets the state machine's histories reach their size.
  double now = 10.0;
  for (int pass = 0; pass < 2; ++pass) {
    for (const testing::JointFrame& frame : *frames) {
      // The hands are copied before the counter is read, so what this assignment allocates is not
      // charged to the analysis.
      state->hands = frame.hands;
      const std::int64_t before = testing::allocationCount();
      const auto outcome = analysis.analyse(now, kFrame);
      // Taken before any expectation runs, so only the analysis and the outcome it returns are
      // counted.
      const std::int64_t allocations = testing::allocationCount() - before;
      EXPECT_TRUE(outcome.analysed);
      // Allocations are allowed in the first pass and must be zero in the second.
      if (pass == 1) {
        EXPECT_EQ(allocations, 0) << "at " << now;
      }
      // The time keeps growing across both passes, since starting again at 10.0 would put the
      // second pass before frames already analysed.
      now += 0.1;
    }
  }
}

// The photographs through the real networks.
class PhotoSequence : public ::testing::Test {
protected:
  // Returns null after recording the error, so a caller that uses the result directly has to check
  // it first.
  static std::unique_ptr<HandPoseAnalysis> loadAnalysis() {
    auto analysis = HandPoseAnalysis::load(MISTVALE_HAND_MODEL_DIR);
    EXPECT_TRUE(analysis) << (analysis ? "" : analysis.error().message);
    return analysis ? std::move(*analysis) : nullptr;
  }
  static testing::RgbImage photo(const char* name) {
    auto image = testing::loadJpeg(std::string(MISTVALE_HAND_PHOTO_DIR) + "/" + name);
    EXPECT_TRUE(image) << name;
    // A photo that cannot be loaded is recorded as a failure and replaced by a default-constructed
    // image.
    return image.value_or(testing::RgbImage{});
  }
};

TEST_F(PhotoSequence, AHandHeldThenGoneIsReportedAtTheRightFrames) {
  const testing::RgbImage hand = photo("four-1.jpg");
  // The same room with the hand painted over (its box as annotated by eye, with a margin).
  const testing::RgbImage empty = hand.withRectangleFilled(205, 150, 320, 275, 128);
  GestureFrameAnalysis analysis(std::make_unique<ModelHandPoseReading>(loadAnalysis()));
  analysis.begin();
  std::vector<Report> reports;
  int analysed = 0;
  // 30 frames a second for one second: the hand for 0.5 s, then gone.
  for (int i = 0; i < 30; ++i) {
    const double now = 50.0 + i / 30.0;
    // Both operands are lvalues of one type, so the conditional makes no copy and the view points
    // into an image that outlives the call.
    const auto outcome = analysis.analyse(now, (i < 15 ? hand : empty).view());
    if (outcome.analysed) ++analysed;
    // Turns the time back into a whole frame number, for example 50.9 into 27, so that reports can
    // be compared exactly.
    if (outcome.presence) reports.push_back({std::round((now - 50.0) * 30.0), *outcome.presence});
  }
  // Frames 0, 3, 6 and so on up to 27. Frame 15 is the first one analysed without the hand, and
  // frame 24 is still only 0.4 s after frame 12.
  EXPECT_EQ(analysed, 10);
  // Present on the first frame; last seen on frame 12 (0.4 s), gone on the first analysed frame
  // at least 0.45 s later: frame 27 (0.9 s).
  EXPECT_EQ(reports, (std::vector<Report>{{0, true}, {27, false}}));
}

TEST_F(PhotoSequence, TheImageIsReadMirrored) {
  auto analysis = loadAnalysis();
  ASSERT_TRUE(analysis);
  const testing::RgbImage image = photo("four-1.jpg");
  // The hand is copied out of the result, which belongs to the analysis, before the analysis is
  // moved into the reading below.
  const DetectedHand direct = [&] {
    const auto& result = analysis->analyse(image.view());
    EXPECT_EQ(result.handCount, 1);
    return result.hands[0];
  }();
  ModelHandPoseReading reading(std::move(analysis));
  HandJointsList hands;
  ASSERT_TRUE(reading.read(image.view(), hands));
  ASSERT_EQ(hands.count, 1u);
  const HandJoints& joints = hands.hands[0];
  const HandLandmark& wrist = direct.joint(LandmarkJoint::wrist);
  // Both axes are turned over: a wrist at (0.3, 0.8) in the model's result is expected at (0.7,
  // 0.2).
  EXPECT_FLOAT_EQ(joints.wrist.location.x, 1.0f - wrist.x);
  EXPECT_FLOAT_EQ(joints.wrist.location.y, 1.0f - wrist.y);
  EXPECT_FLOAT_EQ(joints.wrist.confidence, direct.presence);

  // The hand, annotated at x 225…300, y 170…255 of the photo, lies in its mirror image.
  const auto read = readHand(joints);
  ASSERT_TRUE(read);
  const float w = static_cast<float>(image.width);
  const float h = static_cast<float>(image.height);
  // Turning an axis over swaps its limits, so the larger pixel value, 300, gives the lower bound.
  EXPECT_GT(read->palmCenter.x, 1.0f - 300 / w);
  EXPECT_LT(read->palmCenter.x, 1.0f - 225 / w);
  EXPECT_GT(read->palmCenter.y, 1.0f - 255 / h);
  EXPECT_LT(read->palmCenter.y, 1.0f - 170 / h);
}

}  // namespace
}  // namespace mistvale
