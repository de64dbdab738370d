// Runs the hand-pose analysis over the image files named on the command line and prints one JSON
// object per image on its own line: the analysis time, and for every hand its presence score,
// which fingers the gesture logic reads as extended and curled, and its joints (normalised,
// origin top left). Then a summary of the stage times with each image scaled to a 640×480
// camera frame, median over all images: palm detection, landmarks, the whole frame, and the whole
// frame when tracking lets it skip the palm detector.
//
//   hand_pose_bench [--models DIR] IMAGE.jpg...
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/handpose/hand_pose_analysis.h"
#include "images/hand_finger_reading.h"
#include "images/jpeg_image.h"

using namespace mistvale;

namespace {

constexpr const char* kJointNames[kHandJointCount] = {
    "wrist",    "thumbCmc", "thumbMcp",  "thumbIp",   "thumbTip",  "indexMcp",  "indexPip",
    "indexDip", "indexTip", "middleMcp", "middlePip", "middleDip", "middleTip", "ringMcp",
    "ringPip",  "ringDip",  "ringTip",   "littleMcp", "littlePip", "littleDip", "littleTip"};
constexpr int kTimedRuns = 5;

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

testing::RgbImage scaledTo(const testing::RgbImage& image, int width, int height) {
  testing::RgbImage scaled;
  scaled.width = width;
  scaled.height = height;
  scaled.pixels.resize(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    const int sy = std::min(image.height - 1, y * image.height / height);
    for (int x = 0; x < width; ++x) {
      const int sx = std::min(image.width - 1, x * image.width / width);
      std::memcpy(&scaled.pixels[(static_cast<std::size_t>(y) * width + x) * 3],
                  &image.pixels[(static_cast<std::size_t>(sy) * image.width + sx) * 3], 3);
    }
  }
  return scaled;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

void printHands(const std::string& file, double ms, const HandPoseAnalysisResult& result) {
  std::printf("{\"file\": %s, \"ms\": %.1f, \"hands\": [", jsonString(file).c_str(), ms);
  int index = 0;
  for (const DetectedHand& hand : result.detectedHands()) {
    if (index++ > 0) std::printf(", ");
    const auto reading = testing::readFingers(hand);
    std::string extended, curled;
    for (int f = 0; f < 4; ++f) {
      std::string* list = nullptr;
      if (reading.fingers[f] == testing::FingerState::extended) list = &extended;
      if (reading.fingers[f] == testing::FingerState::curled) list = &curled;
      if (list == nullptr) continue;
      if (!list->empty()) *list += ", ";
      *list += std::string("\"") + testing::FingerReading::kNames[f] + "\"";
    }
    std::printf("{\"score\": %.3f, \"extended\": [%s], \"curled\": [%s], \"joints\": {",
                hand.presence, extended.c_str(), curled.c_str());
    for (int j = 0; j < kHandJointCount; ++j) {
      std::printf("%s\"%s\": [%.4f, %.4f]", j > 0 ? ", " : "", kJointNames[j],
                  hand.joints[static_cast<std::size_t>(j)].x,
                  hand.joints[static_cast<std::size_t>(j)].y);
    }
    std::printf("}}");
  }
  std::printf("]}\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path models = MISTVALE_HAND_MODEL_DIR;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--models") == 0 && i + 1 < argc) {
      models = argv[++i];
    } else {
      files.emplace_back(argv[i]);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: hand_pose_bench [--models DIR] IMAGE.jpg...\n");
    return 2;
  }
  auto analysis = HandPoseAnalysis::load(models, HandTracking::off);
  auto tracked = HandPoseAnalysis::load(models, HandTracking::on);
  if (!analysis || !tracked) return 1;  // load() has said why

  std::vector<double> palmMs, landmarkMs, frameMs, trackedMs;
  for (const std::string& file : files) {
    auto image = testing::loadJpeg(file);
    if (!image) {
      std::fprintf(stderr, "hand_pose_bench: %s: cannot decode\n", file.c_str());
      continue;
    }
    (*analysis)->analyse(image->view());  // warms the caches
    const auto& result = (*analysis)->analyse(image->view());
    printHands(file, (*analysis)->lastStageTimes().totalMs, result);

    const auto frame = scaledTo(*image, 640, 480);
    for (int run = 0; run < kTimedRuns; ++run) {
      const auto& found = (*analysis)->analyse(frame.view());
      const auto& times = (*analysis)->lastStageTimes();
      palmMs.push_back(times.palmDetectionMs);
      if (found.handCount > 0) landmarkMs.push_back(times.landmarksMs / found.handCount);
      frameMs.push_back(times.totalMs);
    }
    (*tracked)->resetTracking();
    if ((*tracked)->analyse(frame.view()).handCount > 0) {
      for (int run = 0; run < kTimedRuns; ++run) {
        (*tracked)->analyse(frame.view());
        if ((*tracked)->lastStageTimes().palmDetectionMs == 0.0) {
          trackedMs.push_back((*tracked)->lastStageTimes().totalMs);
        }
      }
    }
  }
  std::printf(
      "{\"summary\": {\"frame\": \"640x480\", \"images\": %zu, \"palmDetectionMs\": %.2f, "
      "\"landmarksPerHandMs\": %.2f, \"frameMs\": %.2f, \"trackedFrameMs\": %.2f, "
      "\"targetFrameMs\": 30, \"targetTrackedFrameMs\": 12}}\n",
      files.size(), median(palmMs), median(landmarkMs), median(frameMs), median(trackedMs));
  return 0;
}
