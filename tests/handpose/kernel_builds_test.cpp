// The baseline and the AVX2 builds of the kernels run the networks alike on the test photographs.
// The baseline build is what a processor without AVX2 runs, and nothing else exercises it on a
// machine that has AVX2; both builds are in every binary and a graph can be built on either.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/handpose/hand_pose_analysis.h"
#include "core/handpose/palm_detection_decoder.h"
#include "core/handpose/tflite_graph.h"
#include "core/handpose/tflite_model.h"
#include "handpose/model_files.h"
#include "images/jpeg_image.h"

namespace mistvale {
namespace {

namespace k = tensor_kernels;

constexpr int kLandmarkInputSize = 224;

// The two builds differ only in rounding: the AVX2 build fuses each multiply and add, the
// baseline build rounds the product first; the order of the sums is the same. Outputs are box
// and joint coordinates in input pixels (up to a few hundred) and scores as logits.
bool close(float baseline, float avx2) {
  return std::abs(baseline - avx2) <= 2e-3f + 1e-4f * std::abs(avx2);
}

struct NetworkPair {
  TfLiteGraph baseline;
  TfLiteGraph avx2;
};

std::optional<NetworkPair> loadPair(const char* file) {
  auto model = TfLiteModel::parse(testing::readBytes(testing::handModelDirectory() / file));
  EXPECT_TRUE(model) << file;
  if (!model) return std::nullopt;
  auto baseline = TfLiteGraph::build(*model, k::KernelIsa::baseline);
  auto avx2 = TfLiteGraph::build(*model, k::KernelIsa::avx2);
  EXPECT_TRUE(baseline && avx2) << file;
  if (!baseline || !avx2) return std::nullopt;
  return NetworkPair{std::move(*baseline), std::move(*avx2)};
}

// Runs both builds on the same input; the number of output values that differ beyond rounding.
int runAndCompare(NetworkPair& pair, const HandPoseImageView& frame,
                  const SampleTransform& transform, int size, SampleBorder border,
                  float& largestDifference) {
  sampleIntoTensor(frame, transform, size, border, pair.baseline.input(0));
  sampleIntoTensor(frame, transform, size, border, pair.avx2.input(0));
  pair.baseline.run();
  pair.avx2.run();
  int differing = 0;
  for (std::size_t o = 0; o < pair.avx2.outputCount(); ++o) {
    const auto a = pair.baseline.output(o);
    const auto b = pair.avx2.output(o);
    for (std::size_t i = 0; i < b.size(); ++i) {
      largestDifference = std::max(largestDifference, std::abs(a[i] - b[i]));
      if (!close(a[i], b[i])) ++differing;
    }
  }
  return differing;
}

TEST(KernelBuilds, BaselineAndAvx2RunTheNetworksAlikeOnThePhotos) {
  if (!k::kernelIsaSupported(k::KernelIsa::avx2)) {
    GTEST_SKIP() << "this processor has no AVX2 and FMA; only the baseline build runs here";
  }
  auto palm = loadPair(kPalmDetectionModelFile);
  auto landmarks = loadPair(kHandLandmarkModelFile);
  ASSERT_TRUE(palm && landmarks);
  PalmDetectionDecoder decoder;
  int photos = 0;
  float largestDifference = 0.0f;
  for (const auto& entry : std::filesystem::directory_iterator(MISTVALE_HAND_PHOTO_DIR)) {
    if (entry.path().extension() != ".jpg") continue;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const auto image = testing::loadJpeg(entry.path());
    ASSERT_TRUE(image);
    const HandPoseImageView frame = image->view();
    EXPECT_EQ(
        runAndCompare(*palm, frame, PalmDetectionDecoder::letterbox(frame.width, frame.height),
                      PalmDetectionDecoder::kInputSize, SampleBorder::zero, largestDifference),
        0);
    // The landmark network on the best palm's region, or on the middle of a photo without one.
    const auto palms =
        decoder.decode(palm->avx2.output(0), palm->avx2.output(1), frame.width, frame.height, 1);
    HandRegion region{static_cast<float>(frame.width) / 2, static_cast<float>(frame.height) / 2,
                      static_cast<float>(std::min(frame.width, frame.height)) / 2, 0.3f};
    if (!palms.empty()) region = regionFromPalm(palms[0], frame.width, frame.height);
    EXPECT_EQ(runAndCompare(*landmarks, frame, cropTransform(region, kLandmarkInputSize),
                            kLandmarkInputSize, SampleBorder::replicate, largestDifference),
              0);
    ++photos;
  }
  EXPECT_EQ(photos, 24);
  RecordProperty("largestDifference", std::to_string(largestDifference));
}

}  // namespace
}  // namespace mistvale
