#include "core/handpose/tflite_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "allocation_counter/allocation_counter.h"
#include "core/handpose/tflite_graph.h"
#include "handpose/model_files.h"

namespace mistvale {
namespace {

using testing::handModelDirectory;
using testing::readBytes;

std::vector<std::uint8_t> palmBytes() {
  return readBytes(handModelDirectory() / "palm_detection_lite.tflite");
}

TEST(TfLiteModel, ReadsBothNetworksAndBuildsTheirGraphs) {
  struct Case {
    const char* file;
    std::size_t tensors;
    std::vector<std::int32_t> input;
    std::vector<std::vector<std::int32_t>> outputs;
  };
  const Case cases[] = {
      {"palm_detection_lite.tflite", 353, {1, 192, 192, 3}, {{1, 2016, 18}, {1, 2016, 1}}},
      {"hand_landmark_lite.tflite", 271, {1, 224, 224, 3}, {{1, 63}, {1, 1}, {1, 1}, {1, 63}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto model = TfLiteModel::parse(readBytes(handModelDirectory() / c.file));
    ASSERT_TRUE(model) << model.error().message;
    EXPECT_EQ(model->tensors().size(), c.tensors);
    ASSERT_EQ(model->inputs().size(), 1u);
    EXPECT_EQ(model->tensors()[model->inputs()[0]].shape, c.input);
    auto graph = TfLiteGraph::build(*model);
    ASSERT_TRUE(graph) << graph.error().message;
    EXPECT_EQ(graph->inputShape(0), c.input);
    ASSERT_EQ(graph->outputCount(), c.outputs.size());
    for (std::size_t i = 0; i < c.outputs.size(); ++i)
      EXPECT_EQ(graph->outputShape(i), c.outputs[i]);
  }
}

TEST(TfLiteModel, ReadsConvolutionOptions) {
  auto model = TfLiteModel::parse(palmBytes());
  ASSERT_TRUE(model) << model.error().message;
  // The detector's first layer: a 5×5 convolution of stride 2 with "same" padding.
  const auto& ops = model->operations();
  auto first = std::find_if(ops.begin(), ops.end(), [](const TfLiteOperation& op) {
    return op.code == TfLiteOpCode::conv2d;
  });
  ASSERT_NE(first, ops.end());
  EXPECT_EQ(first->strideWidth, 2);
  EXPECT_EQ(first->strideHeight, 2);
  EXPECT_EQ(first->padding, TfLitePadding::same);
  EXPECT_EQ(model->tensors()[first->inputs[1]].shape, (std::vector<std::int32_t>{32, 5, 5, 3}));
}

// Writes a little-endian 32-bit value into a copy of the file.
std::vector<std::uint8_t> patched(std::vector<std::uint8_t> bytes, std::size_t at,
                                  std::uint32_t value) {
  std::memcpy(bytes.data() + at, &value, 4);
  return bytes;
}

TEST(TfLiteModel, RejectsMalformedFilesWithTheReason) {
  const auto good = palmBytes();
  ASSERT_GT(good.size(), 1000u);
  std::uint32_t root;
  std::memcpy(&root, good.data(), 4);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"empty", {}, "no TFL3 identifier"},
      {"other file", std::vector<std::uint8_t>(64, 'x'), "no TFL3 identifier"},
      {"header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 8),
       "outside the file"},
      {"root past the end", patched(good, 0, 0xfffffff0u), "outside the file"},
      {"root field table far away", patched(good, root, 0x7ffffff0u),
       "field table outside the file"},
      {"cut in half", std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2),
       "TfLiteModel::parse():"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = TfLiteModel::parse(c.bytes);
    ASSERT_FALSE(model);
    EXPECT_NE(model.error().message.find(c.reason), std::string::npos) << model.error().message;
  }
}

// Garbles the structure of the file (not the weights, where a change is merely a wrong number)
// and cuts it at many lengths: reading and building must fail cleanly or succeed, never read
// outside the bytes (the sanitizer build checks that) or hang.
TEST(TfLiteModel, SurvivesGarbledAndTruncatedFiles) {
  const auto good = palmBytes();
  auto model = TfLiteModel::parse(good);
  ASSERT_TRUE(model);
  std::mt19937 random(20261216u);
  const std::size_t size = good.size();
  // Structure lies in the first and last few kilobytes of these files (tables and field
  // tables); the middle is mostly weights.
  std::uniform_int_distribution<std::size_t> head(0, 4095);
  std::uniform_int_distribution<std::size_t> tail(size - 16384, size - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  int rejected = 0;
  int built = 0;
  constexpr int kGarbled = 150;
  constexpr int kBuilt = 6;
  auto bytes = good;
  for (int i = 0; i < kGarbled; ++i) {
    std::copy(good.begin(), good.end(), bytes.begin());
    for (int flips = 0; flips < 1 + i % 4; ++flips) {
      const std::size_t at = (i + flips) % 2 == 0 ? head(random) : tail(random);
      bytes[at] = static_cast<std::uint8_t>(byte(random));
    }
    auto garbled = TfLiteModel::parse(bytes);
    if (!garbled) {
      ++rejected;
      EXPECT_FALSE(garbled.error().message.empty());
      continue;
    }
    // Building repacks megabytes of weights: a few garbled models that still parse suffice.
    if (built++ < kBuilt && !TfLiteGraph::build(*garbled)) ++rejected;
  }
  EXPECT_GT(rejected, 0);
  for (std::size_t length = 0; length < size; length += size / 47 + 1) {
    auto cut = TfLiteModel::parse(std::vector<std::uint8_t>(good.begin(), good.begin() + length));
    EXPECT_FALSE(cut) << "a file cut at " << length << " bytes was accepted";
  }
}

// Files the fuzzer found: each is read, and the graph refuses it before allocating, reading
// out of bounds or running.
TEST(TfLiteGraph, RefusesGraphsThatAskTooMuch) {
  struct Case {
    const char* file;
    const char* reason;
  };
  const Case cases[] = {
      // The tiny graph's input declared as 8×8×2,752,515 floats (700 MB), and no outputs.
      {"gigantic_input.tflite", "is too large"},
      // A fully connected operator whose weights are an omitted input (-1).
      {"omitted_weights.tflite", "has weights that do not fit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto model =
        TfLiteModel::parse(readBytes(std::filesystem::path(MISTVALE_HAND_FUZZ_SEED_DIR) / c.file));
    ASSERT_TRUE(model) << model.error().message;
    auto graph = TfLiteGraph::build(*model);
    ASSERT_FALSE(graph);
    EXPECT_NE(graph.error().message.find(c.reason), std::string::npos) << graph.error().message;
  }
}

// tests/handpose/fuzz/make_tiny_model.py writes this graph: every operator of the two networks
// once, on an 8×8×3 input, with half-float weights.
TEST(TfLiteGraph, RunsEveryOperatorOfTheNetworksInPlannedMemory) {
  auto model = TfLiteModel::parse(
      readBytes(std::filesystem::path(MISTVALE_HAND_FUZZ_SEED_DIR) / "tiny_model.tflite"));
  ASSERT_TRUE(model) << model.error().message;
  auto graph = TfLiteGraph::build(*model);
  ASSERT_TRUE(graph) << graph.error().message;
  ASSERT_EQ(graph->outputCount(), 2u);
  EXPECT_EQ(graph->outputShape(0), (std::vector<std::int32_t>{1, 5}));
  EXPECT_EQ(graph->outputShape(1), (std::vector<std::int32_t>{1, 16, 12}));
  // Every computed tensor together holds 1,030 floats; slots are shared once a tensor is read
  // for the last time.
  EXPECT_LT(graph->arenaFloats(), 1030u);

  auto input = graph->input(0);
  for (std::size_t i = 0; i < input.size(); ++i)
    input[i] = static_cast<float>(i % 7) / 7.0f;
  const auto before = testing::allocationCount();
  graph->run();
  EXPECT_EQ(testing::allocationCount(), before);
  const std::vector<float> first(graph->output(0).begin(), graph->output(0).end());
  for (float score : first) {
    EXPECT_GT(score, 0.0f);  // a logistic
    EXPECT_LT(score, 1.0f);
  }
  // The second output is the reshaped concatenation; a second run repeats the first exactly.
  for (float value : graph->output(1))
    EXPECT_TRUE(std::isfinite(value));
  graph->run();
  EXPECT_EQ(std::vector<float>(graph->output(0).begin(), graph->output(0).end()), first);
}

}  // namespace
}  // namespace mistvale
