/*
 * Loads the two networks and turns each camera frame into at most two hands with their joints.
 * analyse() gathers candidate regions in regions_, first those carried over from the previous
 * frame and then those detectPalms() adds, and passes each to readLandmarks() until two hands are
 * kept. With tracking on, the joints of the kept hands give the regions in tracked_ that the next
 * call starts from, so a change of stream needs resetTracking(). The result and the counters are
 * members without a lock.
 */
#include "core/handpose/hand_pose_analysis.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/base/log.h"

namespace mistvale {
namespace {

constexpr int kLandmarkInputSize = 224;
constexpr float kMinPresence = 0.5f;
// While fewer than two hands are followed, the palm detector still runs on every this many
// frames, so that a second hand coming into view is found.
constexpr int kRedetectInterval = 5;
// Two hands whose joints' bounding boxes overlap more than this are one hand found twice.
constexpr float kDuplicateOverlap = 0.5f;
// A network file larger than this is not one of ours.
constexpr std::uintmax_t kMaxModelBytes = 64u << 20;

// Stage times are the analysing thread's CPU time, which is what the frame budget on one core
// is about and which other busy processes on the machine do not inflate.
double threadMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

double millisecondsSince(double start) {
  return threadMilliseconds() - start;
}

// Reads a whole file, or returns a reason without the path, which load() puts in front. The size
// is checked first, so an oversized file is refused before memory is allocated for it. An empty
// file passes here and is left to the parser.
Result<std::vector<std::uint8_t>> readFile(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return makeError("cannot read it (" + error.message() + ")");
  if (size > kMaxModelBytes) return makeError("it is too large to be a network");
  std::ifstream stream(path, std::ios::binary);
  if (!stream) return makeError("cannot open it");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (!stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    return makeError("cannot read it");
  }
  return bytes;
}

using Shape = std::vector<std::int32_t>;

Result<TfLiteGraph> loadGraph(const std::filesystem::path& path, const Shape& inputShape,
                              std::span<const Shape> outputShapes) {
  auto bytes = readFile(path);
  if (!bytes) return Unexpected{bytes.error()};
  auto model = TfLiteModel::parse(std::move(*bytes));
  if (!model) return Unexpected{model.error()};
  auto graph = TfLiteGraph::build(*model);
  if (!graph) return Unexpected{graph.error()};
  // analyse() later reads input 0 and the listed outputs by index without checking, so their
  // number and shapes are settled here. Outputs beyond the listed ones are accepted and ignored.
  if (graph->inputCount() != 1 || graph->inputShape(0) != inputShape ||
      graph->outputCount() < outputShapes.size()) {
    return makeError("it is not the expected network (inputs or outputs differ)");
  }
  for (std::size_t i = 0; i < outputShapes.size(); ++i) {
    if (graph->outputShape(i) != outputShapes[i]) {
      return makeError("it is not the expected network (output " + std::to_string(i) + " differs)");
    }
  }
  return std::move(*graph);
}

}  // namespace

std::vector<std::filesystem::path> handPoseModelDirectories(
    const std::filesystem::path& executableDirectory) {
  std::vector<std::filesystem::path> directories;
  if (const char* configured = std::getenv("MISTVALE_MODEL_DIR");
      configured != nullptr && configured[0] != '\0') {
    directories.emplace_back(configured);
  }
  // For an executable folder /opt/app/bin this gives /opt/app/share/mistvale/models.
  directories.push_back(executableDirectory.parent_path() / "share" / "mistvale" / "models");
  return directories;
}

Result<std::unique_ptr<HandPoseAnalysis>> HandPoseAnalysis::load(
    const std::filesystem::path& modelDirectory, HandTracking tracking) {
  const Shape palmOutputs[] = {
      {1, PalmDetectionDecoder::kAnchorCount, PalmDetectionDecoder::kValuesPerAnchor},
      {1, PalmDetectionDecoder::kAnchorCount, 1}};
  const Shape landmarkOutputs[] = {{1, 3 * kHandJointCount}, {1, 1}};
  auto fail = [](const std::filesystem::path& path, const Error& error) {
    const std::string message = "HandPoseAnalysis::load(): " + path.string() + ": " +
                                error.message + "; hand-pose analysis is unavailable";
    logError(message);
    return makeError(message);
  };
  const auto palmPath = modelDirectory / kPalmDetectionModelFile;
  auto palm = loadGraph(palmPath,
                        {1, PalmDetectionDecoder::kInputSize, PalmDetectionDecoder::kInputSize, 3},
                        palmOutputs);
  if (!palm) return fail(palmPath, palm.error());
  const auto landmarkPath = modelDirectory / kHandLandmarkModelFile;
  auto landmarks =
      loadGraph(landmarkPath, {1, kLandmarkInputSize, kLandmarkInputSize, 3}, landmarkOutputs);
  if (!landmarks) return fail(landmarkPath, landmarks.error());
  return std::unique_ptr<HandPoseAnalysis>(
      new HandPoseAnalysis(std::move(*palm), std::move(*landmarks), tracking));
}

HandPoseAnalysis::HandPoseAnalysis(TfLiteGraph palmGraph, TfLiteGraph landmarkGraph,
                                   HandTracking tracking)
    : palmGraph_(std::move(palmGraph)),
      landmarkGraph_(std::move(landmarkGraph)),
      tracking_(tracking) {}

// With no hand tracked, the next analyse() cannot take the followed path and runs the palm
// detector.
void HandPoseAnalysis::resetTracking() {
  trackedCount_ = 0;
  framesSinceDetection_ = 0;
}

const HandPoseAnalysisResult& HandPoseAnalysis::analyse(const HandPoseImageView& frame) {
  const auto start = threadMilliseconds();
  // Only the count is cleared: old hands stay in the array, but detectedHands() no longer shows
  // them.
  result_.handCount = 0;
  times_ = {};
  regionCount_ = 0;
  if (!frame.valid()) {
    // Said once per analysis: a camera that delivers such frames delivers nothing else.
    if (!warnedInvalidFrame_) {
      warnedInvalidFrame_ = true;
      logWarning("HandPoseAnalysis::analyse(): a " + std::to_string(frame.width) + "x" +
                 std::to_string(frame.height) +
                 " frame without pixels or with too short rows is skipped");
    }
    trackedCount_ = 0;
    return result_;
  }

  // Two tracked hands skip the detector for as long as both are kept. With one, the counter rises
  // from 0 to 5 over five frames without the detector, and the frame after them runs it and sets
  // the counter back to 0.
  const bool followed = tracking_ == HandTracking::on && trackedCount_ > 0 &&
                        (trackedCount_ >= HandPoseAnalysisResult::kMaxHands ||
                         framesSinceDetection_ < kRedetectInterval);
  // Tracked regions go in first, also on frames that run the detector: detectPalms() compares new
  // palms with them, and the loop below offers them the result slots first.
  if (tracking_ == HandTracking::on) {
    for (int i = 0; i < trackedCount_; ++i)
      regions_[static_cast<std::size_t>(regionCount_++)] = tracked_[static_cast<std::size_t>(i)];
  }
  if (followed) {
    ++framesSinceDetection_;
  } else {
    detectPalms(frame);
    framesSinceDetection_ = 0;
  }

  const auto landmarksStart = threadMilliseconds();
  for (int r = 0; r < regionCount_ && result_.handCount < HandPoseAnalysisResult::kMaxHands; ++r) {
    // The hand is written straight into the next free slot and counts only once handCount is
    // raised, so a duplicate is overwritten by the next hand found.
    DetectedHand& hand = result_.hands[static_cast<std::size_t>(result_.handCount)];
    if (!readLandmarks(frame, regions_[static_cast<std::size_t>(r)], hand)) continue;
    auto bounds = [](const DetectedHand& h) {
      std::array<float, 4> box = {h.joints[0].x, h.joints[0].y, h.joints[0].x, h.joints[0].y};
      for (const HandLandmark& joint : h.joints) {
        box[0] = std::min(box[0], joint.x);
        box[1] = std::min(box[1], joint.y);
        box[2] = std::max(box[2], joint.x);
        box[3] = std::max(box[3], joint.y);
      }
      return box;
    };
    const auto box = bounds(hand);
    bool duplicate = false;
    for (int other = 0; other < result_.handCount && !duplicate; ++other) {
      const auto seen = bounds(result_.hands[static_cast<std::size_t>(other)]);
      const float ix = std::min(box[2], seen[2]) - std::max(box[0], seen[0]);
      const float iy = std::min(box[3], seen[3]) - std::max(box[1], seen[1]);
      if (ix <= 0.0f || iy <= 0.0f) continue;
      const float both = ix * iy;
      // Intersection over union: two boxes of 0.2 by 0.2 shifted by 0.05 along x share 0.15 × 0.2
      // = 0.03 of a united 0.04 + 0.04 − 0.03 = 0.05, which is 0.6 and a duplicate. Shifted by 0.1
      // they reach 0.02 / 0.06 = 0.33 and both stay.
      const float united =
          (box[2] - box[0]) * (box[3] - box[1]) + (seen[2] - seen[0]) * (seen[3] - seen[1]) - both;
      duplicate = united > 0.0f && both / united > kDuplicateOverlap;
    }
    if (!duplicate) ++result_.handCount;
  }
  times_.landmarksMs = millisecondsSince(landmarksStart);

  // Only hands kept in this frame are followed into the next. Their joints go back to pixels
  // because regionFromLandmarks() measures angles and lengths, which normalised coordinates would
  // distort in a frame that is not square.
  trackedCount_ = 0;
  if (tracking_ == HandTracking::on) {
    const auto w = static_cast<float>(frame.width);
    const auto h = static_cast<float>(frame.height);
    for (const DetectedHand& hand : result_.detectedHands()) {
      std::array<FramePoint, kHandJointCount> points;
      for (std::size_t j = 0; j < points.size(); ++j) {
        points[j] = {hand.joints[j].x * w, hand.joints[j].y * h};
      }
      tracked_[static_cast<std::size_t>(trackedCount_++)] = regionFromLandmarks(points);
    }
  }
  times_.totalMs = millisecondsSince(start);
  return result_;
}

void HandPoseAnalysis::detectPalms(const HandPoseImageView& frame) {
  const auto start = threadMilliseconds();
  sampleIntoTensor(frame, PalmDetectionDecoder::letterbox(frame.width, frame.height),
                   PalmDetectionDecoder::kInputSize, SampleBorder::zero, palmGraph_.input(0));
  palmGraph_.run();
  const auto palms = decoder_.decode(palmGraph_.output(0), palmGraph_.output(1), frame.width,
                                     frame.height, HandPoseAnalysisResult::kMaxHands);
  for (const PalmDetection& palm : palms) {
    const HandRegion region = regionFromPalm(palm, frame.width, frame.height);
    // A palm inside a region already followed is that hand again.
    bool known = false;
    for (int i = 0; i < regionCount_ && !known; ++i) {
      const HandRegion& other = regions_[static_cast<std::size_t>(i)];
      // Closer than half the larger side counts as the same hand: for sides of 200 and 160 pixels
      // the limit is 100, so centres 90 apart match and centres 110 apart do not. Palms added
      // earlier in this loop are compared too.
      const float distance =
          std::hypot(region.centerX - other.centerX, region.centerY - other.centerY);
      known = distance < 0.5f * std::max(region.size, other.size);
    }
    if (!known && regionCount_ < static_cast<int>(regions_.size())) {
      regions_[static_cast<std::size_t>(regionCount_++)] = region;
    }
  }
  times_.palmDetectionMs = millisecondsSince(start);
}

bool HandPoseAnalysis::readLandmarks(const HandPoseImageView& frame, const HandRegion& region,
                                     DetectedHand& hand) {
  // Written as a negated comparison so that a NaN size is refused as well, before any sampling is
  // done with it.
  if (!(region.size > 1.0f) || !std::isfinite(region.centerX) || !std::isfinite(region.centerY) ||
      !std::isfinite(region.rotation)) {
    return false;
  }
  sampleIntoTensor(frame, cropTransform(region, kLandmarkInputSize), kLandmarkInputSize,
                   SampleBorder::replicate, landmarkGraph_.input(0));
  landmarkGraph_.run();
  const float presence = landmarkGraph_.output(1)[0];
  // A NaN score counts as no hand, and hand has not been written at this point.
  if (!(presence >= kMinPresence)) return false;
  const auto coordinates = landmarkGraph_.output(0);
  const auto w = static_cast<float>(frame.width);
  const auto h = static_cast<float>(frame.height);
  constexpr auto kSize = static_cast<float>(kLandmarkInputSize);
  hand.presence = presence;
  hand.region = region;
  for (std::size_t j = 0; j < hand.joints.size(); ++j) {
    // Each joint has three values, of which the first two are used as positions in the 224-pixel
    // crop. For an unrotated region of side 300, x = 168 becomes 168 / 224 = 0.75 and lands (0.75
    // − 0.5) × 300 = 75 pixels right of the region's centre.
    const FramePoint point =
        region.toFrame(coordinates[3 * j] / kSize, coordinates[3 * j + 1] / kSize);
    hand.joints[j] = {point.x / w, point.y / h, presence};
  }
  return true;
}

}  // namespace mistvale
