#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "core/base/result.h"
#include "core/handpose/hand_pose_image.h"
#include "core/handpose/hand_region.h"
#include "core/handpose/palm_detection_decoder.h"
#include "core/handpose/tflite_graph.h"

namespace mistvale {

// The 21 joints the landmark network finds, in its order.
enum class LandmarkJoint : std::uint8_t {
  wrist,
  thumbCmc,
  thumbMcp,
  thumbIp,
  thumbTip,
  indexMcp,
  indexPip,
  indexDip,
  indexTip,
  middleMcp,
  middlePip,
  middleDip,
  middleTip,
  ringMcp,
  ringPip,
  ringDip,
  ringTip,
  littleMcp,
  littlePip,
  littleDip,
  littleTip,
};
inline constexpr int kHandJointCount = 21;

// One joint in normalised frame coordinates: origin at the top left, x right, y down, 1 = the
// frame's width or height (a joint just outside the frame may fall slightly outside [0, 1]).
// The network scores the whole hand, not each joint: confidence is the hand's presence.
struct HandLandmark {
  float x = 0.0f;
  float y = 0.0f;
  float confidence = 0.0f;
};

struct DetectedHand {
  float presence = 0.0f;
  std::array<HandLandmark, kHandJointCount> joints{};
  // The rotated square the landmarks were read in (frame pixels).
  HandRegion region;

  [[nodiscard]] const HandLandmark& joint(LandmarkJoint which) const {
    return joints[static_cast<std::size_t>(which)];
  }
};

// What one analysed frame holds: at most two hands, in no particular order.
struct HandPoseAnalysisResult {
  static constexpr int kMaxHands = 2;
  std::array<DetectedHand, kMaxHands> hands{};
  int handCount = 0;

  [[nodiscard]] std::span<const DetectedHand> detectedHands() const {
    return {hands.data(), static_cast<std::size_t>(handCount)};
  }
};

// CPU milliseconds the analysing thread spent in the stages of the last analysed frame.
struct HandPoseStageTimes {
  double palmDetectionMs = 0.0;  // 0 when tracking skipped the detector
  double landmarksMs = 0.0;      // all hands together
  double totalMs = 0.0;
};

enum class HandTracking : std::uint8_t {
  // Every frame runs the palm detector.
  off,
  // A frame reuses the regions of the hands of the previous frame and runs the palm detector
  // only when no hand was found, or every few frames while fewer than two are followed.
  on,
};

// File names of the two networks in a model folder.
inline constexpr const char* kPalmDetectionModelFile = "palm_detection_lite.tflite";
inline constexpr const char* kHandLandmarkModelFile = "hand_landmark_lite.tflite";

// Where the program looks for the model folder, in order: $MISTVALE_MODEL_DIR, then
// share/mistvale/models beside the folder holding the executable (the installed layout and the
// build tree's).
[[nodiscard]] std::vector<std::filesystem::path> handPoseModelDirectories(
    const std::filesystem::path& executableDirectory);

// Finds hands and their 21 joints in camera frames: palm detection on the letterboxed frame,
// a rotated square region per palm, the landmark network on each region, and optionally the
// tracking of regions from one frame to the next. Both networks run on our own CPU kernels.
//
// An analysis belongs to one thread at a time (the capture worker's); every buffer is allocated
// when it is made, and analyse() allocates nothing.
class HandPoseAnalysis {
public:
  // Loads both networks from a model folder. A missing, unreadable or malformed file makes the
  // analysis unavailable: the error says which file and why, and it is logged here.
  [[nodiscard]] static Result<std::unique_ptr<HandPoseAnalysis>> load(
      const std::filesystem::path& modelDirectory, HandTracking tracking = HandTracking::off);

  // Analyses one frame. The result is valid until the next call.
  const HandPoseAnalysisResult& analyse(const HandPoseImageView& frame);

  // Forgets the followed hands (a new capture session starts afresh).
  void resetTracking();

  [[nodiscard]] const HandPoseStageTimes& lastStageTimes() const { return times_; }

private:
  HandPoseAnalysis(TfLiteGraph palmGraph, TfLiteGraph landmarkGraph, HandTracking tracking);

  void detectPalms(const HandPoseImageView& frame);
  // Runs the landmark network on one region; true when a hand is there.
  bool readLandmarks(const HandPoseImageView& frame, const HandRegion& region, DetectedHand& hand);

  TfLiteGraph palmGraph_;
  TfLiteGraph landmarkGraph_;
  PalmDetectionDecoder decoder_;
  HandTracking tracking_;
  HandPoseAnalysisResult result_;
  HandPoseStageTimes times_;
  std::array<HandRegion, HandPoseAnalysisResult::kMaxHands * 2> regions_{};
  int regionCount_ = 0;
  std::array<HandRegion, HandPoseAnalysisResult::kMaxHands> tracked_{};
  int trackedCount_ = 0;
  int framesSinceDetection_ = 0;
  bool warnedInvalidFrame_ = false;
};

}  // namespace mistvale
