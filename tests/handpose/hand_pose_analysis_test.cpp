/*
 * Runs the hand-pose analysis with the real model files on photos and made-up frames, and checks
 * where the joints lie, how the fingers read, and what happens with tracking, invalid frames and
 * bad models. The sign test is driven by kPhotos, whose rows give a sign, a box around the hand
 * and the outcome to expect; handInBox() picks the detected hand that fits the box. Each test
 * loads its own analysis, because tracking and the log-once rule carry over from frame to frame.
 * analyse() hands back a reference, so tests that compare two frames copy the first hand before
 * the second call.
 */
#include "core/handpose/hand_pose_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "allocation_counter/allocation_counter.h"
#include "handpose/model_files.h"
#include "images/hand_finger_reading.h"
#include "images/jpeg_image.h"
#include "support/log_capture.h"
#include "support/temporary_directory.h"

namespace mistvale {
namespace {

using testing::FingerState;
using testing::RgbImage;

// The values index the rows of kExtended, so both must keep the same order.
enum class Sign { four, call, rock };

// Which fingers each sign extends (index, middle, ring, little); the others are curled.
constexpr bool kExtended[3][4] = {
    {true, true, true, true},     // four
    {false, false, false, true},  // call
    {true, false, false, true},   // rock
};

// What the lite networks make of a photo, where they fall short.
enum class Outcome {
  read,          // the hand is found and its fingers read as the sign
  foundMisread,  // the hand is found, but a finger reads otherwise
  missed,        // the palm detector does not find the hand
};

struct Photo {
  const char* file;
  Sign sign;
  // The hand as a person sees it, annotated once by eye: pixels, end exclusive.
  int x0, y0, x1, y1;
  // Decides how far the sign test goes: a missed photo is skipped, and a foundMisread one stops
  // after the joint checks.
  Outcome outcome;
  // The reason for an outcome other than read; rows that read well leave it out.
  const char* why = "";
};

const Photo kPhotos[] = {
    {"four-1.jpg", Sign::four, 225, 170, 300, 255, Outcome::read},
    {"four-2.jpg", Sign::four, 135, 250, 195, 315, Outcome::read},
    {"four-3.jpg", Sign::four, 120, 425, 165, 485, Outcome::read},
    {"four-4.jpg", Sign::four, 235, 175, 335, 285, Outcome::read},
    {"four-5.jpg", Sign::four, 30, 230, 120, 345, Outcome::read},
    {"four-6.jpg", Sign::four, 190, 80, 290, 200, Outcome::read},
    {"call-1.jpg", Sign::call, 285, 100, 385, 195, Outcome::read},
    {"call-2.jpg", Sign::call, 180, 175, 305, 275, Outcome::read},
    {"call-3.jpg", Sign::call, 135, 140, 225, 225, Outcome::foundMisread,
     "the hand lies sideways: the folded ring finger's tip is as far from the wrist as an "
     "extended one"},
    {"call-4.jpg", Sign::call, 230, 150, 340, 260, Outcome::missed,
     "a dark, noisy picture with the hand against the face"},
    {"call-5.jpg", Sign::call, 110, 370, 200, 460, Outcome::foundMisread,
     "a dark picture with the hand against the face: the folded fingers read as neither curled "
     "nor extended"},
    {"call-6.jpg", Sign::call, 160, 120, 275, 225, Outcome::read},
    {"rock-1.jpg", Sign::rock, 45, 115, 125, 220, Outcome::read},
    {"rock-2.jpg", Sign::rock, 105, 240, 160, 300, Outcome::read},
    {"rock-3.jpg", Sign::rock, 62, 200, 125, 285, Outcome::read},
    {"rock-4.jpg", Sign::rock, 190, 135, 245, 205, Outcome::read},
    {"rock-5.jpg", Sign::rock, 135, 230, 220, 320, Outcome::read},
    {"rock-6.jpg", Sign::rock, 75, 270, 145, 370, Outcome::read},
};

// The wrist and the five tips are the ends of the hand, so a box that holds them all fits this
// hand. The joints in between are not looked at.
constexpr LandmarkJoint kCheckedJoints[] = {LandmarkJoint::wrist,    LandmarkJoint::thumbTip,
                                            LandmarkJoint::indexTip, LandmarkJoint::middleTip,
                                            LandmarkJoint::ringTip,  LandmarkJoint::littleTip};

// Returns null after recording a failure. The ASSERT macros need a function that returns void, so
// the caller has to check the pointer with ASSERT_NE before using it.
std::unique_ptr<HandPoseAnalysis> loadAnalysis(HandTracking tracking = HandTracking::off) {
  auto analysis = HandPoseAnalysis::load(testing::handModelDirectory(), tracking);
  EXPECT_TRUE(analysis) << (analysis ? "" : analysis.error().message);
  return analysis ? std::move(*analysis) : nullptr;
}

// A photo that cannot be loaded fails the test here and comes back as an empty image.
RgbImage loadPhoto(const char* file) {
  auto image = testing::loadJpeg(testing::handPhoto(file));
  EXPECT_TRUE(image) << file;
  return image.value_or(RgbImage{});
}

// The first hand whose wrist, thumb tip and fingertips all lie in the photo's box.
const DetectedHand* handInBox(const HandPoseAnalysisResult& result, const Photo& photo,
                              const RgbImage& image) {
  for (const DetectedHand& hand : result.detectedHands()) {
    const bool inside =
        std::all_of(std::begin(kCheckedJoints), std::end(kCheckedJoints), [&](LandmarkJoint joint) {
          // Joints are fractions of the frame and the boxes are in pixels: at a width of 640, an x
          // of 0.4 is pixel 256.
          const float x = hand.joint(joint).x * image.width;
          const float y = hand.joint(joint).y * image.height;
          return x >= photo.x0 && x < photo.x1 && y >= photo.y0 && y < photo.y1;
        });
    // Points into `result`, so it must not be used after the result is gone or overwritten.
    if (inside) return &hand;
  }
  return nullptr;
}

// Each photo of a sign yields a hand whose wrist, thumb tip and fingertips lie on the hand, and
// the gesture logic's ratios read its fingers as the sign shows them.
TEST(HandPoseAnalysis, FindsTheHandOfEverySignPhotoAndReadsItsFingers) {
  // Tracking is off, so a hand found in one photo cannot steer the search in the next.
  auto analysis = loadAnalysis();
  ASSERT_NE(analysis, nullptr);
  int found = 0;
  int read = 0;
  for (const Photo& photo : kPhotos) {
    if (photo.outcome == Outcome::missed) continue;  // see the row's reason
    SCOPED_TRACE(photo.file);
    const RgbImage image = loadPhoto(photo.file);
    const auto& result = analysis->analyse(image.view());
    const DetectedHand* hand = handInBox(result, photo, image);
    // Has to end the test, since the lines below use the pointer.
    ASSERT_NE(hand, nullptr) << result.handCount << " hands, none inside the annotated box";
    ++found;
    EXPECT_GE(hand->presence, 0.5f);
    // The joints have no confidence of their own; each carries the presence of the whole hand.
    for (const HandLandmark& joint : hand->joints)
      EXPECT_EQ(joint.confidence, hand->presence);
    if (photo.outcome != Outcome::read) continue;
    const auto reading = testing::readFingers(*hand);
    ASSERT_TRUE(reading.readable);
    for (int f = 0; f < 4; ++f) {
      // A folded finger must read as curled, not merely as something other than extended, so a
      // finger that reads as neither fails here.
      const bool extended = kExtended[static_cast<int>(photo.sign)][f];
      EXPECT_EQ(reading.fingers[f], extended ? FingerState::extended : FingerState::curled)
          << testing::FingerReading::kNames[f] << " ratio " << reading.ratios[f];
    }
    ++read;
  }
  // These totals keep rows from dropping out unnoticed: 18 photos less 1 missed are 17 found, and
  // less 2 misread are 15 read. A changed outcome in kPhotos must be matched here.
  EXPECT_EQ(found, 17);
  EXPECT_EQ(read, 15);
}

TEST(HandPoseAnalysis, FindsNoHandWhereThereIsNone) {
  auto analysis = loadAnalysis();
  ASSERT_NE(analysis, nullptr);
  struct Case {
    const char* name;
    RgbImage image;
  };
  RgbImage blank{640, 480, std::vector<std::uint8_t>(640 * 480 * 3, 0)};
  RgbImage white{640, 480, std::vector<std::uint8_t>(640 * 480 * 3, 255)};
  // The painted photos keep the person and the room and lose only the hand. In four-1 the grey
  // runs from (215, 160) to (310, 330): 10 pixels beyond the annotated box at the left, top and
  // right, and 75 below it for the forearm.
  const RgbImage four = loadPhoto("four-1.jpg");
  const RgbImage rock = loadPhoto("rock-3.jpg");
  // The hand and its raised forearm painted over with the wall's grey.
  const Case cases[] = {
      {"black frame", blank},
      {"white frame", white},
      {"four-1 with the hand cut away", four.withRectangleFilled(215, 160, 310, 330, 128)},
      {"rock-3 with the hand cut away", rock.withRectangleFilled(40, 190, 135, 420, 128)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(analysis->analyse(c.image.view()).handCount, 0);
  }
}

TEST(HandPoseAnalysis, SkipsAnInvalidFrameAndSaysSoOnce) {
  auto analysis = loadAnalysis();
  ASSERT_NE(analysis, nullptr);
  const std::vector<std::uint8_t> pixels(64 * 48 * 3, 0);
  struct Case {
    const char* name;
    HandPoseImageView frame;
  };
  // A row of 64 RGB pixels needs 64 * 3 = 192 bytes, and the second case offers only 128. The
  // buffer itself is large enough, so in each case one field of the view is at fault.
  const Case cases[] = {
      {"no pixels", {nullptr, 64, 48, 64 * 3, PixelLayout::rgb888}},
      {"rows too short", {pixels.data(), 64, 48, 64 * 2, PixelLayout::rgb888}},
      {"no width", {pixels.data(), 0, 48, 64 * 3, PixelLayout::rgb888}},
  };
  // Starts after the models are loaded, so that only what analyse() logs is counted.
  testing::LogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(analysis->analyse(c.frame).handCount, 0);
  }
  // One analysis sees all three frames, so a count of 1 means that the later ones stay silent
  // although their faults differ. The text is that of the first case.
  EXPECT_EQ(log.count(), 1u);
  EXPECT_NE(log.text().find("64x48 frame without pixels"), std::string::npos) << log.text();
}

TEST(HandPoseAnalysis, MirroredPhotoGivesMirroredJoints) {
  auto analysis = loadAnalysis();
  ASSERT_NE(analysis, nullptr);
  constexpr float kTolerance = 0.025f;  // of the frame's width or height
  for (const char* file : {"four-1.jpg", "rock-1.jpg", "call-2.jpg"}) {
    SCOPED_TRACE(file);
    const RgbImage image = loadPhoto(file);
    const auto& first = analysis->analyse(image.view());
    ASSERT_EQ(first.handCount, 1);
    // A copy, because the next analyse() may overwrite the result that `first` refers to.
    const DetectedHand hand = first.hands[0];
    const auto& second = analysis->analyse(image.mirrored().view());
    ASSERT_EQ(second.handCount, 1);
    for (int j = 0; j < kHandJointCount; ++j) {
      EXPECT_NEAR(second.hands[0].joints[j].x, 1.0f - hand.joints[j].x, kTolerance)
          << "joint " << j;
      EXPECT_NEAR(second.hands[0].joints[j].y, hand.joints[j].y, kTolerance) << "joint " << j;
    }
  }
}

// The palm detector's time shows which way a frame went: above 0 when the detector ran, and
// exactly 0 when the hand was followed from the frame before. The same picture is used twice, so
// the joints should hardly move.
TEST(HandPoseAnalysis, TrackingFollowsTheHandWithoutThePalmDetector) {
  auto analysis = loadAnalysis(HandTracking::on);
  ASSERT_NE(analysis, nullptr);
  const RgbImage image = loadPhoto("four-4.jpg");
  const auto& first = analysis->analyse(image.view());
  ASSERT_EQ(first.handCount, 1);
  EXPECT_GT(analysis->lastStageTimes().palmDetectionMs, 0.0);
  const DetectedHand seen = first.hands[0];
  const auto& second = analysis->analyse(image.view());
  ASSERT_EQ(second.handCount, 1);
  EXPECT_EQ(analysis->lastStageTimes().palmDetectionMs, 0.0);
  for (int j = 0; j < kHandJointCount; ++j) {
    EXPECT_NEAR(second.hands[0].joints[j].x, seen.joints[j].x, 0.02f) << "joint " << j;
    EXPECT_NEAR(second.hands[0].joints[j].y, seen.joints[j].y, 0.02f) << "joint " << j;
  }
  // Once the hand has gone, the next frame looks for palms again.
  RgbImage blank{640, 480, std::vector<std::uint8_t>(640 * 480 * 3, 0)};
  EXPECT_EQ(analysis->analyse(blank.view()).handCount, 0);
  // The first blank frame loses the hand. The time is read after a second one, which starts with
  // no hand to follow and so has to run the detector.
  analysis->analyse(blank.view());
  EXPECT_GT(analysis->lastStageTimes().palmDetectionMs, 0.0);
}

TEST(HandPoseAnalysis, AnalysingAFrameAllocatesNothing) {
  auto analysis = loadAnalysis(HandTracking::on);
  ASSERT_NE(analysis, nullptr);
  const RgbImage image = loadPhoto("rock-1.jpg");
  RgbImage blank{640, 480, std::vector<std::uint8_t>(640 * 480 * 3, 0)};
  analysis->analyse(image.view());
  // Both images exist and one frame has been analysed by now, so neither their buffers nor any
  // first-use set-up is counted. Anything that allocates between here and the last line fails the
  // test, so nothing but analyse() belongs there.
  const auto before = testing::allocationCount();
  analysis->analyse(image.view());  // tracked
  analysis->analyse(blank.view());  // hand lost
  analysis->analyse(image.view());  // detected again
  EXPECT_EQ(testing::allocationCount(), before);
}

// Each case writes its pair of model files to a temporary folder and loads from there. Loading
// must fail with a single message that names the full path of the file at fault, the reason and
// the consequence, even when both files are missing or wrong.
TEST(HandPoseAnalysis, MissingOrCorruptModelMakesTheAnalysisUnavailable) {
  testing::TemporaryDirectory folder;
  ASSERT_FALSE(folder.path().empty());
  const auto palm = testing::readBytes(testing::handModelDirectory() / kPalmDetectionModelFile);
  const auto landmarks = testing::readBytes(testing::handModelDirectory() / kHandLandmarkModelFile);
  ASSERT_FALSE(palm.empty());
  ASSERT_FALSE(landmarks.empty());
  struct Case {
    const char* name;
    std::vector<std::uint8_t> palm;  // empty: no file
    std::vector<std::uint8_t> landmarks;
    const char* file;
    const char* reason;
  };
  // Cutting at 100000 bytes relies on the real palm file being at least that long. In the swapped
  // case both files are whole models, so only a check of the network inside can refuse them.
  const Case cases[] = {
      {"no files", {}, {}, kPalmDetectionModelFile, "cannot read it"},
      {"palm detector cut short", std::vector<std::uint8_t>(palm.begin(), palm.begin() + 100000),
       landmarks, kPalmDetectionModelFile, "TfLiteModel::parse()"},
      {"landmark file of text", palm, std::vector<std::uint8_t>(4096, 'a'), kHandLandmarkModelFile,
       "no TFL3 identifier"},
      {"the networks swapped", landmarks, palm, kPalmDetectionModelFile,
       "not the expected network"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case wrote, so that its files cannot be loaded in this one.
    // Removing a file that does not exist is not an error, which the first case relies on.
    std::filesystem::remove(folder.path() / kPalmDetectionModelFile);
    std::filesystem::remove(folder.path() / kHandLandmarkModelFile);
    if (!c.palm.empty()) testing::writeBytes(folder.path() / kPalmDetectionModelFile, c.palm);
    if (!c.landmarks.empty())
      testing::writeBytes(folder.path() / kHandLandmarkModelFile, c.landmarks);
    // A new capture for each case, made before load(), so that its message is caught and the count
    // starts at zero.
    testing::LogCapture log;
    auto analysis = HandPoseAnalysis::load(folder.path());
    ASSERT_FALSE(analysis);
    const std::string text = log.text();
    EXPECT_EQ(log.count(), 1u) << text;
    EXPECT_NE(text.find((folder.path() / c.file).string()), std::string::npos) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    EXPECT_NE(text.find("hand-pose analysis is unavailable"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace mistvale
