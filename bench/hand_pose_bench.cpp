// Runs the hand-pose analysis over the image files named on the command line and prints one JSON
// object per image on its own line: the analysis time, and for every hand its presence score,
// which fingers the gesture logic reads as extended and curled, and its joints (normalised,
// origin top left). Then a summary of the stage times with each image scaled to a 640×480
// camera frame, median over all images: palm detection, landmarks, the whole frame, and the whole
// frame when tracking lets it skip the palm detector.
//
// Then the arithmetic: each network's floating-point operations (two per multiply-add, counted
// from its graph), the median milliseconds of one run of it alone, and the rate those achieve as
// a share of one core's peak, which a register-blocked loop of independent 8-wide fused
// multiply-adds measures in the same run (so that a busy machine slows both alike); and the
// share of peak of the whole frame (palm detection and the landmarks of one hand, sampling and
// decoding included).
//
//   hand_pose_bench [--models DIR] IMAGE.jpg...
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/handpose/hand_pose_analysis.h"
#include "core/handpose/tflite_graph.h"
#include "core/handpose/tflite_model.h"
#include "images/hand_finger_reading.h"
#include "images/jpeg_image.h"

using namespace mistvale;

namespace {

constexpr const char* kJointNames[kHandJointCount] = {
    "wrist",    "thumbCmc", "thumbMcp",  "thumbIp",   "thumbTip",  "indexMcp",  "indexPip",
    "indexDip", "indexTip", "middleMcp", "middlePip", "middleDip", "middleTip", "ringMcp",
    "ringPip",  "ringDip",  "ringTip",   "littleMcp", "littlePip", "littleDip", "littleTip"};
constexpr int kTimedRuns = 5;
constexpr int kNetworkRuns = 40;

double threadMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

#if defined(__x86_64__)
// One core's peak rate of fused multiply-adds on 8-float vectors, in GFLOP/s: twelve independent
// accumulators (more than latency × issue width on current cores) updated in a loop, CPU time of
// this thread, the best of a few tries.
__attribute__((target("avx2,fma"))) double peakGflops() {
  constexpr long kIterations = 20'000'000;
  constexpr int kAccumulators = 12;
  double best = 0.0;
  for (int attempt = 0; attempt < 5; ++attempt) {
    __m256 a0 = _mm256_set1_ps(0.1f), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0,
           a8 = a0, a9 = a0, a10 = a0, a11 = a0;
    const __m256 scale = _mm256_set1_ps(0.999999f);
    const __m256 offset = _mm256_set1_ps(1e-7f);
    const double start = threadMilliseconds();
    for (long i = 0; i < kIterations; ++i) {
      a0 = _mm256_fmadd_ps(a0, scale, offset);
      a1 = _mm256_fmadd_ps(a1, scale, offset);
      a2 = _mm256_fmadd_ps(a2, scale, offset);
      a3 = _mm256_fmadd_ps(a3, scale, offset);
      a4 = _mm256_fmadd_ps(a4, scale, offset);
      a5 = _mm256_fmadd_ps(a5, scale, offset);
      a6 = _mm256_fmadd_ps(a6, scale, offset);
      a7 = _mm256_fmadd_ps(a7, scale, offset);
      a8 = _mm256_fmadd_ps(a8, scale, offset);
      a9 = _mm256_fmadd_ps(a9, scale, offset);
      a10 = _mm256_fmadd_ps(a10, scale, offset);
      a11 = _mm256_fmadd_ps(a11, scale, offset);
      // Keeps the twelve chains in registers and the loop as written.
      __asm__ volatile(""
                       : "+x"(a0), "+x"(a1), "+x"(a2), "+x"(a3), "+x"(a4), "+x"(a5), "+x"(a6),
                         "+x"(a7), "+x"(a8), "+x"(a9), "+x"(a10), "+x"(a11));
    }
    const double ms = threadMilliseconds() - start;
    __m256 sum = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(a0, a1), _mm256_add_ps(a2, a3)),
                               _mm256_add_ps(_mm256_add_ps(a4, a5), _mm256_add_ps(a6, a7)));
    sum = _mm256_add_ps(sum, _mm256_add_ps(_mm256_add_ps(a8, a9), _mm256_add_ps(a10, a11)));
    // The sums are used, so that the loop is not removed.
    __asm__ volatile("" : : "x"(sum));
    const double flops = 2.0 * 8.0 * kAccumulators * static_cast<double>(kIterations);
    if (ms > 0.0) best = std::max(best, flops / (ms * 1e6));
  }
  return best;
}
#else
double peakGflops() {
  return 0.0;
}
#endif

// One network loaded on its own, to count its operations and time its runs alone.
std::optional<TfLiteGraph> loadNetwork(const std::filesystem::path& path,
                                       tensor_kernels::KernelIsa isa) {
  std::ifstream stream(path, std::ios::binary);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(stream),
                                  std::istreambuf_iterator<char>()};
  auto model = TfLiteModel::parse(std::move(bytes));
  if (!model) return std::nullopt;
  auto graph = TfLiteGraph::build(*model, isa);
  if (!graph) return std::nullopt;
  return std::move(*graph);
}

// Median milliseconds of one run of the network on an input of mid-grey.
double medianRunMs(TfLiteGraph& graph) {
  std::vector<double> times;
  std::fill(graph.input(0).begin(), graph.input(0).end(), 0.5f);
  graph.run();
  for (int run = 0; run < kNetworkRuns; ++run) {
    const double start = threadMilliseconds();
    graph.run();
    times.push_back(threadMilliseconds() - start);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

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
  const double peak = peakGflops();
  const auto best = tensor_kernels::bestKernelIsa();
  auto palmGraph = loadNetwork(models / kPalmDetectionModelFile, best);
  auto landmarkGraph = loadNetwork(models / kHandLandmarkModelFile, best);
  auto palmBaseline =
      loadNetwork(models / kPalmDetectionModelFile, tensor_kernels::KernelIsa::baseline);
  auto landmarkBaseline =
      loadNetwork(models / kHandLandmarkModelFile, tensor_kernels::KernelIsa::baseline);
  if (!palmGraph || !landmarkGraph || !palmBaseline || !landmarkBaseline) return 1;
  const double palmRunMs = medianRunMs(*palmGraph);
  const double landmarkRunMs = medianRunMs(*landmarkGraph);
  // The baseline build, which processors without AVX2 run, for comparison.
  const double palmBaselineMs = medianRunMs(*palmBaseline);
  const double landmarkBaselineMs = medianRunMs(*landmarkBaseline);
  // GFLOP/s as a share of the peak; FLOPs over milliseconds is MFLOP/s.
  auto share = [peak](double flops, double ms) {
    return peak > 0.0 && ms > 0.0 ? flops / (ms * 1e6) / peak : 0.0;
  };
  const double frameFlops = palmGraph->flops() + landmarkGraph->flops();
  const double oneHandFrameMs = median(palmMs) + median(landmarkMs);
  std::printf(
      "{\"arithmetic\": {\"peakGflopsOneCore\": %.1f, \"palmDetectionFlops\": %.0f, "
      "\"palmDetectionRunMs\": %.2f, \"palmDetectionShareOfPeak\": %.3f, "
      "\"landmarkFlops\": %.0f, \"landmarkRunMs\": %.2f, \"landmarkShareOfPeak\": %.3f, "
      "\"frameFlops\": %.0f, \"frameOneHandMs\": %.2f, \"frameShareOfPeak\": %.3f, "
      "\"kernels\": \"%s\", \"baselineBuildPalmRunMs\": %.2f, \"baselineBuildLandmarkRunMs\": "
      "%.2f}}\n",
      peak, palmGraph->flops(), palmRunMs, share(palmGraph->flops(), palmRunMs),
      landmarkGraph->flops(), landmarkRunMs, share(landmarkGraph->flops(), landmarkRunMs),
      frameFlops, oneHandFrameMs, share(frameFlops, oneHandFrameMs),
      best == tensor_kernels::KernelIsa::avx2 ? "avx2" : "baseline", palmBaselineMs,
      landmarkBaselineMs);
  std::printf(
      "{\"summary\": {\"frame\": \"640x480\", \"images\": %zu, \"palmDetectionMs\": %.2f, "
      "\"landmarksPerHandMs\": %.2f, \"frameMs\": %.2f, \"trackedFrameMs\": %.2f, "
      "\"targetFrameMs\": 30, \"targetTrackedFrameMs\": 12}}\n",
      files.size(), median(palmMs), median(landmarkMs), median(frameMs), median(trackedMs));
  return 0;
}
