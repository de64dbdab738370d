// Our analysis against MediaPipe's own runtime on the test photographs: the same hands, and the
// same joints to within a hundredth of each hand's size. The reference joints were recorded
// with the same networks (see photos/NOTICE), so any difference comes from how we sample their
// inputs, run their operators or read their outputs; this is the test that catches a kernel or
// sampler change that moves the joints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/handpose/hand_pose_analysis.h"
#include "handpose/model_files.h"
#include "images/jpeg_image.h"

namespace mistvale {
namespace {

struct ReferencePoint {
  float x = 0.0f;  // frame pixels
  float y = 0.0f;
};
using ReferenceHand = std::array<ReferencePoint, kHandJointCount>;

struct ReferencePhoto {
  std::string file;
  int width = 0;
  int height = 0;
  std::vector<ReferenceHand> hands;
};

// The largest mean joint distance allowed, in units of the reference hand's wrist to
// middle-finger knuckle length. MediaPipe's runtime differs from itself by up to 0.012 of that
// between its WebGL and its CPU inference (median 0.003); ours runs the same arithmetic in the
// same order up to the kernels' summation order.
constexpr float kMaxMeanJointError = 0.01f;
constexpr std::size_t kReferencePhotoCount = 24;

std::vector<ReferencePhoto> loadReference() {
  std::ifstream stream(testing::handPhoto("reference-landmarks.json"));
  const auto json = nlohmann::json::parse(stream, nullptr, false);
  std::vector<ReferencePhoto> photos;
  if (json.is_discarded() || !json.contains("images")) return photos;
  for (const auto& [file, image] : json["images"].items()) {
    ReferencePhoto photo{file, image["width"].get<int>(), image["height"].get<int>(), {}};
    for (const auto& hand : image["hands"]) {
      ReferenceHand joints{};
      for (std::size_t j = 0; j < joints.size(); ++j) {
        const auto& point = hand["landmarks"].at(j);
        joints[j] = {point.at(0).get<float>() * static_cast<float>(photo.width),
                     point.at(1).get<float>() * static_cast<float>(photo.height)};
      }
      photo.hands.push_back(joints);
    }
    photos.push_back(std::move(photo));
  }
  return photos;
}

// Mean distance between the joints of our hand and the reference's, over the reference hand's
// wrist to middle-finger knuckle length. Both in frame pixels: the reference is not mirrored and
// neither is the analysis of a photo (only the camera engine mirrors what it hands over).
float meanJointError(const ReferenceHand& reference, const DetectedHand& ours, int width,
                     int height) {
  const auto& wrist = reference[static_cast<std::size_t>(LandmarkJoint::wrist)];
  const auto& knuckle = reference[static_cast<std::size_t>(LandmarkJoint::middleMcp)];
  const float size = std::hypot(knuckle.x - wrist.x, knuckle.y - wrist.y);
  float sum = 0.0f;
  for (std::size_t j = 0; j < reference.size(); ++j) {
    sum += std::hypot(ours.joints[j].x * static_cast<float>(width) - reference[j].x,
                      ours.joints[j].y * static_cast<float>(height) - reference[j].y);
  }
  return sum / static_cast<float>(reference.size()) / size;
}

TEST(HandPoseReference, FindsTheReferenceHandsWithTheirJoints) {
  const auto photos = loadReference();
  ASSERT_EQ(photos.size(), kReferencePhotoCount);
  auto loaded = HandPoseAnalysis::load(testing::handModelDirectory(), HandTracking::off);
  ASSERT_TRUE(loaded) << loaded.error().message;
  HandPoseAnalysis& analysis = **loaded;
  float worst = 0.0f;
  std::string worstFile;
  for (const ReferencePhoto& photo : photos) {
    SCOPED_TRACE(photo.file);
    const auto image = testing::loadJpeg(testing::handPhoto(photo.file.c_str()));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, photo.width);
    ASSERT_EQ(image->height, photo.height);
    const auto& result = analysis.analyse(image->view());
    ASSERT_EQ(result.handCount, static_cast<int>(photo.hands.size()));
    // Each reference hand against the nearest of ours; two reference hands never share one.
    std::vector<int> matched;
    for (const ReferenceHand& reference : photo.hands) {
      int nearest = -1;
      float nearestError = 0.0f;
      for (int h = 0; h < result.handCount; ++h) {
        const float error = meanJointError(reference, result.hands[static_cast<std::size_t>(h)],
                                           photo.width, photo.height);
        if (nearest < 0 || error < nearestError) {
          nearest = h;
          nearestError = error;
        }
      }
      EXPECT_EQ(std::count(matched.begin(), matched.end(), nearest), 0)
          << "two reference hands are nearest to the same hand of ours";
      matched.push_back(nearest);
      EXPECT_LE(nearestError, kMaxMeanJointError);
      if (nearestError > worst) {
        worst = nearestError;
        worstFile = photo.file;
      }
    }
  }
  RecordProperty("worstMeanJointError", std::to_string(worst) + " (" + worstFile + ")");
}

}  // namespace
}  // namespace mistvale
