#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/base/result.h"

namespace mistvale {

// The built-in operators of the TensorFlow Lite format that the hand-pose networks use, with
// their codes in the format. Any other code is kept as `other`; the graph refuses it.
enum class TfLiteOpCode : std::int32_t {
  add = 0,
  concatenation = 2,
  conv2d = 3,
  depthwiseConv2d = 4,
  dequantize = 6,
  fullyConnected = 9,
  logistic = 14,
  maxPool2d = 17,
  reshape = 22,
  resizeBilinear = 23,
  pad = 34,
  mean = 40,
  prelu = 54,
  other = -1,
};

// Element types of tensors, with their codes in the format.
enum class TfLiteElementType : std::int8_t {
  float32 = 0,
  float16 = 1,
  int32 = 2,
  other = -1,
};

enum class TfLitePadding : std::uint8_t { same = 0, valid = 1 };

// Activation fused into an operator, with its code in the format.
enum class TfLiteActivation : std::uint8_t {
  none = 0,
  relu = 1,
  reluN1To1 = 2,
  relu6 = 3,
  tanh = 4,
  other = 255
};

struct TfLiteTensor {
  std::vector<std::int32_t> shape;
  TfLiteElementType type = TfLiteElementType::other;
  // The constant bytes of the tensor, empty for a tensor computed when the graph runs. It views
  // the bytes owned by the model.
  std::span<const std::uint8_t> data;
  std::string name;
};

// One operator with the options of whichever kind it is (the others keep their defaults).
struct TfLiteOperation {
  TfLiteOpCode code = TfLiteOpCode::other;
  std::int32_t rawCode = 0;
  std::vector<std::int32_t> inputs;   // tensor indices, -1 for an omitted optional input
  std::vector<std::int32_t> outputs;  // tensor indices
  TfLitePadding padding = TfLitePadding::same;
  std::int32_t strideWidth = 1;
  std::int32_t strideHeight = 1;
  std::int32_t dilationWidth = 1;
  std::int32_t dilationHeight = 1;
  std::int32_t depthMultiplier = 1;
  std::int32_t filterWidth = 1;
  std::int32_t filterHeight = 1;
  TfLiteActivation activation = TfLiteActivation::none;
  std::int32_t axis = 0;
  bool alignCorners = false;
  bool halfPixelCenters = false;
  bool keepDims = false;
};

// The first subgraph of a TensorFlow Lite flatbuffer: its tensors with their constant data, its
// operators in execution order, and its inputs and outputs. Parsing checks every offset and size
// against the file before it reads, and every tensor index against the tensor list, so that a
// truncated or garbled file yields an error and never a read outside the bytes. Whether the
// operators make sense together (shapes, operand kinds) is the graph's check, not the reader's.
class TfLiteModel {
public:
  [[nodiscard]] static Result<TfLiteModel> parse(std::vector<std::uint8_t> bytes);

  TfLiteModel(TfLiteModel&&) noexcept = default;
  TfLiteModel& operator=(TfLiteModel&&) noexcept = default;
  TfLiteModel(const TfLiteModel&) = delete;
  TfLiteModel& operator=(const TfLiteModel&) = delete;

  [[nodiscard]] const std::vector<TfLiteTensor>& tensors() const { return tensors_; }
  [[nodiscard]] const std::vector<TfLiteOperation>& operations() const { return operations_; }
  [[nodiscard]] const std::vector<std::int32_t>& inputs() const { return inputs_; }
  [[nodiscard]] const std::vector<std::int32_t>& outputs() const { return outputs_; }

private:
  TfLiteModel() = default;

  // The file's bytes; the tensors' data views point into them (a vector keeps its storage when
  // moved, so the views stay valid when the model moves).
  std::vector<std::uint8_t> bytes_;
  std::vector<TfLiteTensor> tensors_;
  std::vector<TfLiteOperation> operations_;
  std::vector<std::int32_t> inputs_;
  std::vector<std::int32_t> outputs_;
};

}  // namespace mistvale
