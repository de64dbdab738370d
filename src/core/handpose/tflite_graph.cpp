/*
 * Compiles a parsed model into a flat list of steps and then runs that list. The builder walks the
 * operators in file order, tracking for each tensor whether it is unknown, constant or computed,
 * so an operator can read only what an earlier one has settled. Constants go into one growing
 * store. Once all operators are accepted, residual additions are folded into convolutions, and
 * after that the computed tensors receive slots in one shared arena, because folding changes which
 * tensors exist and how long they live. At run time the steps execute in order, turning stored
 * offsets into pointers and calling one kernel each. Callers fill the inputs, run, then read the
 * outputs.
 */
#include "core/handpose/tflite_graph.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace mistvale {
namespace {

using tensor_kernels::Activation;

constexpr int kMaxStride = 8;
constexpr int kMaxKernel = 15;
constexpr int kMaxPad = 1024;
// At this limit on both sides, 4096 × 4096 is 2^24, so a one-channel result just reaches
// kMaxTensorFloats and anything with more channels is refused by writeOutput().
constexpr int kMaxResize = 4096;
// Bounds on what a file may ask of the machine, far above the hand-pose networks' needs (their
// largest tensor holds about 800,000 floats; a run of the palm detector takes 0.29 billion
// multiply-adds, one of the landmark network 0.15 billion) and
// far below what would exhaust memory or stall the analysis: a garbled or hostile file that
// declares gigantic tensors is refused instead of allocated.
constexpr std::size_t kMaxTensorFloats = std::size_t{1} << 24;
// Bounds the slots plus the convolutions' scratch area, 2^25 floats or 128 MiB. The constants are
// not counted here.
constexpr std::size_t kMaxArenaFloats = std::size_t{1} << 25;
// Compared with a running total after each operator, so building stops at the operator that
// crosses it.
constexpr double kMaxMultiplyAdds = 4e9;

// The product starts at 1, so an empty shape counts as one element, as for a scalar. shape() also
// returns an empty shape for an omitted tensor, so a count of 1 does not prove that the tensor
// exists.
std::size_t elementsOf(const std::vector<std::int32_t>& shape) {
  std::size_t count = 1;
  for (std::int32_t dimension : shape)
    count *= static_cast<std::size_t>(dimension);
  return count;
}

// Offsets of constants and arena slots are rounded up to a cache line, so that a tensor or a
// block of packed weights starts on one (both stores are themselves aligned to a line).
std::size_t alignedFloats(std::size_t offset) {
  // With a 64-byte line this is 16 floats: offset 16 stays 16 and offset 17 becomes 32. The unit
  // is floats throughout, never bytes.
  constexpr std::size_t kLineFloats = kCacheLineBytes / sizeof(float);
  return (offset + kLineFloats - 1) / kLineFloats * kLineFloats;
}

std::string shapeText(const std::vector<std::int32_t>& shape) {
  std::string text = "[";
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (i > 0) text += ",";
    text += std::to_string(shape[i]);
  }
  return text + "]";
}

// Widens an IEEE half float (1 sign, 5 exponent and 10 mantissa bits) exactly. Example: 0xC000 has
// sign 1, exponent 16 and mantissa 0, giving 1024 · 2^(16−25) = 2 and, after the sign, −2.
float halfToFloat(std::uint16_t half) {
  const std::uint32_t sign = (half >> 15) & 1u;
  const std::uint32_t exponent = (half >> 10) & 0x1fu;
  const std::uint32_t mantissa = half & 0x3ffu;
  float value;
  if (exponent == 0) {
    // Zero and subnormals have no implicit leading bit and share one scale, so 0x0001 becomes
    // 2^-24. A zero mantissa gives 0, to which the sign is still applied below, keeping negative
    // zero.
    value = std::ldexp(static_cast<float>(mantissa), -24);
  } else if (exponent == 31) {
    // The top exponent is reserved for infinity and NaN. The payload bits of a NaN are not carried
    // over.
    value = mantissa == 0 ? std::numeric_limits<float>::infinity()
                          : std::numeric_limits<float>::quiet_NaN();
  } else {
    // 0x400 restores the implicit leading bit. The 25 is the exponent bias of 15 plus the 10
    // fraction bits, since the mantissa is taken here as an integer: 0x3c00 gives 1024 · 2^(15−25)
    // = 1.
    value = std::ldexp(static_cast<float>(mantissa | 0x400u), static_cast<int>(exponent) - 25);
  }
  return sign != 0 ? -value : value;
}

}  // namespace

// Turns a parsed model into a TfLiteGraph, checking as it goes. Each failure names the operator
// and what is wrong with it.
class TfLiteGraphBuilder {
public:
  // Sorts the model's tensors before any operator is looked at. Those with data become constants
  // of their type; those without stay unknown until a graph input or an operator's output claims
  // them. `isa` must be a build that this processor supports, because run() calls straight through
  // the table chosen here.
  TfLiteGraphBuilder(const TfLiteModel& model, tensor_kernels::KernelIsa isa) : model_(model) {
    graph_.kernels_ = &tensor_kernels::kernelTable(isa);
    const auto& tensors = model.tensors();
    states_.resize(tensors.size());
    // Every constant may be stored up to twice (half floats widened, convolution weights
    // repacked): reserving that much up front spares the growing array its copies.
    std::size_t constantFloats = 0;
    for (const auto& tensor : tensors)
      constantFloats += tensor.data.size() / 2;
    graph_.constants_.reserve(constantFloats * 2);
    for (std::size_t i = 0; i < tensors.size(); ++i) {
      const auto& tensor = tensors[i];
      // No data means the tensor is to be computed, so its state stays unknown. That is the only
      // state writeOutput() accepts for a result.
      if (tensor.data.empty()) continue;
      if (tensor.type == TfLiteElementType::float32) {
        states_[i].kind = Kind::constantFloat;
        states_[i].place = appendConstant(tensor.data.size() / 4);
        std::memcpy(graph_.constants_.data() + states_[i].place.offset, tensor.data.data(),
                    tensor.data.size());
      } else if (tensor.type == TfLiteElementType::float16) {
        // Halves are not widened here. A dequantise operator does that later, and until then
        // readFloat() and constantFloat() refuse the tensor.
        states_[i].kind = Kind::constantHalf;
      } else if (tensor.type == TfLiteElementType::int32) {
        states_[i].kind = Kind::constantInt;
        // Integers are kept beside the tensor's state instead of in the float store. They serve
        // only as padding amounts, output sizes and axes while building, and run() never sees
        // them.
        states_[i].ints.resize(tensor.data.size() / 4);
        std::memcpy(states_[i].ints.data(), tensor.data.data(), tensor.data.size());
      }
    }
  }

  // Good for one call, since the finished graph is moved out of the builder. The order is fixed:
  // inputs are marked first so that operators may read them, outputs are checked after all
  // operators, then additions are fused, and plan() comes last because it needs the final steps
  // and lifetimes.
  Result<TfLiteGraph> build() {
    const auto& tensors = model_.tensors();
    for (std::int32_t input : model_.inputs()) {
      // An input holding constant data is refused, and so is one listed twice: the first pass has
      // already made it dynamic.
      if (states_[input].kind != Kind::unknown ||
          tensors[input].type != TfLiteElementType::float32) {
        return failure("the graph's input " + std::to_string(input) + " is not a float tensor");
      }
      if (elementsOf(tensors[input].shape) > kMaxTensorFloats) {
        return failure("the graph's input " + std::to_string(input) + " is too large");
      }
      states_[input].kind = Kind::dynamic;
      states_[input].producer = -1;
    }
    if (model_.outputs().empty()) return failure("the graph has no outputs");
    const auto& ops = model_.operations();
    for (std::size_t i = 0; i < ops.size(); ++i) {
      opIndex_ = i;
      if (auto added = addOperation(ops[i]); !added) return Unexpected{added.error()};
      if (multiplyAdds_ > kMaxMultiplyAdds) {
        return failure("needs more than " + std::to_string(kMaxMultiplyAdds) +
                       " multiply-adds per run");
      }
    }
    for (std::int32_t output : model_.outputs()) {
      // A constant is refused as an output too. A graph input listed as an output passes, as it is
      // already dynamic.
      if (states_[output].kind != Kind::dynamic) {
        return failure("the graph's output " + std::to_string(output) + " is never computed");
      }
    }
    fuseResidualAdditions();
    if (!plan()) return failure("needs too much memory to run");
    return std::move(graph_);
  }

private:
  enum class Kind { unknown, constantFloat, constantHalf, constantInt, dynamic };
  // What the builder knows of one tensor, at the same index as in the model. `place` is filled in
  // for float constants only; a computed tensor's place depends on its slot and is worked out in
  // plan().
  struct TensorState {
    Kind kind = Kind::unknown;
    TfLiteGraph::Place place;
    std::vector<std::int32_t> ints;
    // INT_MIN means no producer, −1 a graph input, and zero or more the index of the step that
    // computes the tensor. Both negative values keep a tensor from being taken for a convolution's
    // result when additions are fused.
    int producer = INT_MIN;
    // The index of the last step that reads the tensor, or −1 if none does. plan() sets it to
    // INT_MAX for graph inputs and outputs, an index no step reaches, so that their slots are
    // never released.
    int lastUse = -1;
  };

  // opIndex_ is the operator's position in the model, not the step's index: the two part ways once
  // a dequantise operator has been handled without adding a step.
  Unexpected failure(const std::string& why) const {
    return makeError("TfLiteGraph::build(): operator " + std::to_string(opIndex_) + ": " + why);
  }

  // Reserves `count` floats at the next aligned offset; the gap in front and the new floats are
  // zero from resize(). The store may move when it grows, so pointers and iterators into it are
  // stale after this call. That is why a Place holds an offset.
  TfLiteGraph::Place appendConstant(std::size_t count) {
    TfLiteGraph::Place place{true, alignedFloats(graph_.constants_.size()), count};
    graph_.constants_.resize(place.offset + count);
    return place;
  }

  // An omitted optional input (-1) has no shape; the operand checks refuse it where it is
  // needed.
  const std::vector<std::int32_t>& shape(std::int32_t tensor) const {
    static const std::vector<std::int32_t> kNoShape;
    if (tensor < 0) return kNoShape;
    return model_.tensors()[static_cast<std::size_t>(tensor)].shape;
  }

  // A float operand read by the step: computed earlier or constant.
  Result<void> readFloat(std::int32_t tensor, TfLiteGraph::Step& step) {
    // The sign is tested before the tensor is used as an index. The constant and computed cases
    // are both allowed because pointer() can resolve either when the graph runs.
    if (tensor < 0) return failure("a required input is omitted");
    auto& state = states_[tensor];
    if (state.kind != Kind::dynamic && state.kind != Kind::constantFloat) {
      return failure("reads tensor " + std::to_string(tensor) +
                     " which is neither computed before it nor a float constant");
    }
    // The order of these entries matters. plan() makes one Place for each in the same order, and
    // run() picks its operands by position.
    step.inputTensors.push_back(tensor);
    return {};
  }

  // For operands that must be known while building, such as weights, biases and slopes. A
  // half-float tensor qualifies only through the dequantised copy that an earlier operator made of
  // it.
  std::optional<TfLiteGraph::Place> constantFloat(std::int32_t tensor) const {
    if (tensor < 0 || states_[tensor].kind != Kind::constantFloat) return std::nullopt;
    return states_[tensor].place;
  }

  // The pointer stays good for the rest of the build, because states_ is sized once in the
  // constructor and not resized afterwards.
  const std::vector<std::int32_t>* constantInts(std::int32_t tensor) const {
    if (tensor < 0 || states_[tensor].kind != Kind::constantInt) return nullptr;
    return &states_[tensor].ints;
  }

  // Claims the operator's single output tensor. It is called after the inputs have been read, so
  // an operator that names its own output as an input has already failed, the tensor still being
  // unknown then. `expected` is the shape worked out from the inputs, or null where the case has
  // checked the element count itself.
  Result<void> writeOutput(const TfLiteOperation& op, TfLiteGraph::Step& step,
                           const std::vector<std::int32_t>* expected) {
    if (op.outputs.size() != 1)
      return failure("has " + std::to_string(op.outputs.size()) + " outputs");
    const std::int32_t tensor = op.outputs[0];
    if (states_[tensor].kind != Kind::unknown ||
        model_.tensors()[tensor].type != TfLiteElementType::float32) {
      return failure("writes tensor " + std::to_string(tensor) +
                     " which is a constant, is written twice or is not float");
    }
    if (elementsOf(shape(tensor)) > kMaxTensorFloats) {
      return failure("writes tensor " + std::to_string(tensor) + " which is too large");
    }
    if (expected != nullptr && *expected != shape(tensor)) {
      return failure("declares output shape " + shapeText(shape(tensor)) + ", computes " +
                     shapeText(*expected));
    }
    states_[tensor].kind = Kind::dynamic;
    // The index this step will receive when addOperation() appends it. Nothing may be appended to
    // steps_ between here and there.
    states_[tensor].producer = static_cast<int>(graph_.steps_.size());
    step.outputTensor = tensor;
    return {};
  }

  // Only the activations the kernels can apply are translated; any other refuses the model instead
  // of being dropped silently.
  Result<Activation> activation(TfLiteActivation fused) const {
    switch (fused) {
      case TfLiteActivation::none: return Activation::none;
      case TfLiteActivation::relu: return Activation::relu;
      case TfLiteActivation::relu6: return Activation::relu6;
      default: return failure("uses an unsupported fused activation");
    }
  }

  // Output size and padding of a sliding window, the format's SAME and VALID rules.
  Result<void> fillWindow(const TfLiteOperation& op, int kernelHeight, int kernelWidth,
                          tensor_kernels::Window& window) const {
    // Strides are checked before `side` divides by them.
    if (op.strideHeight < 1 || op.strideHeight > kMaxStride || op.strideWidth < 1 ||
        op.strideWidth > kMaxStride) {
      return failure("has stride " + std::to_string(op.strideHeight) + "x" +
                     std::to_string(op.strideWidth));
    }
    if (op.dilationHeight != 1 || op.dilationWidth != 1) return failure("uses dilation");
    if (kernelHeight < 1 || kernelHeight > kMaxKernel || kernelWidth < 1 ||
        kernelWidth > kMaxKernel) {
      return failure("has an unsupported kernel size");
    }
    window.kernelHeight = kernelHeight;
    window.kernelWidth = kernelWidth;
    window.strideHeight = op.strideHeight;
    window.strideWidth = op.strideWidth;
    // Works out one axis at a time and returns false when a VALID window does not fit. A SAME
    // window always gets an output size, because padding makes up what is missing.
    auto side = [&](int in, int kernel, int stride, int& out, int& before) -> bool {
      if (op.padding == TfLitePadding::same) {
        // The input divided by the stride, rounded up. For input 224, kernel 3 and stride 2: out =
        // 225 / 2 = 112 and total = 111 · 2 + 3 − 224 = 1. Then before = 0, so the odd pixel of
        // padding falls at the bottom or right.
        out = (in + stride - 1) / stride;
        // The clamp matters when the stride exceeds the kernel: input 8, kernel 1 and stride 2
        // give out = 4 and 3 · 2 + 1 − 8 = −1, which means no padding.
        const int total = std::max((out - 1) * stride + kernel - in, 0);
        before = total / 2;
        return true;
      }
      if (in < kernel) return false;
      // Counts the windows that lie wholly inside. Input 224, kernel 3 and stride 2 give 223 / 2 =
      // 111, one fewer than with SAME.
      out = (in - kernel + stride) / stride;
      before = 0;
      return true;
    };
    if (!side(window.inHeight, kernelHeight, op.strideHeight, window.outHeight, window.padTop) ||
        !side(window.inWidth, kernelWidth, op.strideWidth, window.outWidth, window.padLeft)) {
      return failure("has a window larger than its input");
    }
    return {};
  }

  // The data input of an image operator: [1, height, width, channels].
  Result<void> readImage(const TfLiteOperation& op, TfLiteGraph::Step& step,
                         tensor_kernels::Window& window) {
    if (op.inputs.empty()) return failure("has no input");
    // The image becomes operand 0 of the step, which run() reads as `in`. Its size must be in
    // `window` before fillWindow() is called, since that derives the output from it.
    if (auto read = readFloat(op.inputs[0], step); !read) return read;
    const auto& in = shape(op.inputs[0]);
    if (in.size() != 4 || in[0] != 1)
      return failure("input shape " + shapeText(in) + " is not an image");
    window.inHeight = in[1];
    window.inWidth = in[2];
    window.channels = in[3];
    return {};
  }

  Result<void> readBias(const TfLiteOperation& op, TfLiteGraph::Step& step, int count) {
    // A bias is optional: a missing or omitted one leaves hasBias alone and succeeds, while one
    // that is present but of the wrong length or not constant is an error.
    if (op.inputs.size() < 3 || op.inputs[2] < 0) return {};
    auto bias = constantFloat(op.inputs[2]);
    if (!bias || bias->count != static_cast<std::size_t>(count)) {
      return failure("has a bias that is not a float constant of " + std::to_string(count));
    }
    step.bias = *bias;
    step.hasBias = true;
    return {};
  }

  // Returns a copy on purpose. Callers go on to append to the same store, which may move it and
  // would leave a pointer to the source dangling while they pack or pad from it.
  std::vector<float> constantValues(const TfLiteGraph::Place& place) const {
    const auto first = graph_.constants_.begin() + static_cast<std::ptrdiff_t>(place.offset);
    return {first, first + static_cast<std::ptrdiff_t>(place.count)};
  }

  // Replaces the step's bias (or its absence) by one padded to whole vectors.
  void padBias(TfLiteGraph::Step& step, int count) {
    // Copied out before appendConstant() can move the store. An empty copy becomes a null pointer
    // below, which makes the padded bias all zeros.
    const std::vector<float> source =
        step.hasBias ? constantValues(step.bias) : std::vector<float>{};
    // A count of 21 gives 24 floats. After this call the step has a bias in every case, so the two
    // convolution kernels are never handed a null one.
    step.bias = appendConstant(static_cast<std::size_t>(tensor_kernels::paddedChannels(count)));
    tensor_kernels::padBias(source.empty() ? nullptr : source.data(), count,
                            graph_.constants_.data() + step.bias.offset);
    step.hasBias = true;
  }

// Passes on the error of a step whose success carries no value. The result is wrapped in
// Unexpected again, so it also fits a function whose Result has another value type. Calls whose
// value is needed, such as activation(), are tested by hand.
#define MV_TRY(expression)                   \
  do {                                       \
    if (auto tried = (expression); !tried) { \
      return Unexpected{tried.error()};      \
    }                                        \
  } while (false)

  // Checks one operator and appends at most one step. Each case reads its inputs, derives the
  // output shape and then claims the output with writeOutput(). After a failure the constants and
  // states may be half updated, which does no harm because build() gives up at once.
  Result<void> addOperation(const TfLiteOperation& op) {
    TfLiteGraph::Step step;
    switch (op.code) {
      // Constants are converted here, once, and no step is added, so a run does not pay for it.
      // The result becomes an ordinary float constant that later operators can use as weights or
      // bias.
      case TfLiteOpCode::dequantize: {
        if (op.inputs.size() != 1 || op.outputs.size() != 1 || op.inputs[0] < 0) {
          return failure("dequantises other than one tensor");
        }
        const std::int32_t from = op.inputs[0];
        const std::int32_t to = op.outputs[0];
        const auto& source = model_.tensors()[from];
        if ((states_[from].kind != Kind::constantHalf &&
             states_[from].kind != Kind::constantFloat) ||
            states_[to].kind != Kind::unknown ||
            model_.tensors()[to].type != TfLiteElementType::float32 ||
            elementsOf(shape(from)) != elementsOf(shape(to))) {
          return failure("dequantises a tensor that is not a matching constant");
        }
        const std::size_t count = elementsOf(shape(from));
        auto place = appendConstant(count);
        if (states_[from].kind == Kind::constantHalf) {
          for (std::size_t i = 0; i < count; ++i) {
            std::uint16_t half;
            // The model stores raw bytes, so each half is copied out instead of being read through
            // a cast pointer, which could be misaligned.
            std::memcpy(&half, source.data.data() + 2 * i, 2);
            graph_.constants_[place.offset + i] = halfToFloat(half);
          }
        } else {
          // Both iterators are taken after appendConstant(), as earlier ones might point into the
          // store's old memory.
          std::copy_n(
              graph_.constants_.begin() + static_cast<std::ptrdiff_t>(states_[from].place.offset),
              count, graph_.constants_.begin() + static_cast<std::ptrdiff_t>(place.offset));
        }
        states_[to].kind = Kind::constantFloat;
        states_[to].place = place;
        return {};
      }
      case TfLiteOpCode::conv2d: {
        step.kind = TfLiteGraph::StepKind::conv2d;
        MV_TRY(readImage(op, step, step.window));
        auto weights = op.inputs.size() >= 2 ? constantFloat(op.inputs[1]) : std::nullopt;
        if (!weights) return failure("has no constant float weights");
        const auto& filter = shape(op.inputs[1]);
        // The filter is [output channels, height, width, input channels]. Requiring its last
        // dimension to equal the image's channels rules out grouped convolutions, which the kernel
        // cannot compute.
        if (filter.size() != 4 || filter[3] != step.window.channels) {
          return failure("has weights " + shapeText(filter) + " for input channels " +
                         std::to_string(step.window.channels));
        }
        MV_TRY(fillWindow(op, filter[1], filter[2], step.window));
        step.outChannels = filter[0];
        MV_TRY(readBias(op, step, step.outChannels));
        auto fused = activation(op.activation);
        if (!fused) return Unexpected{fused.error()};
        step.activation = *fused;
        // Packed once here in the blocks of output channels the kernel reads.
        const int taps = filter[1] * filter[2];
        const std::vector<float> source = constantValues(*weights);
        // Packing pads the output channels. For 20 of them, 9 taps and 16 input channels, the
        // blocks are 16 and 8 wide, so 24 · 9 · 16 = 3456 floats are stored for 2880 weights. The
        // unpacked weights stay in the store as well.
        step.weights = appendConstant(
            tensor_kernels::packedConvWeightFloats(filter[0], taps, step.window.channels));
        tensor_kernels::packConvWeights(source.data(), filter[0], taps, step.window.channels,
                                        graph_.constants_.data() + step.weights.offset);
        padBias(step, step.outChannels);
        const std::vector<std::int32_t> out = {1, step.window.outHeight, step.window.outWidth,
                                               step.outChannels};
        MV_TRY(writeOutput(op, step, &out));
        // The maximum is enough because steps run one after another and share the area. A 3×3
        // window over 16 channels with an output 112 wide needs 112 · 9 · 16 = 16128 floats.
        scratchFloats_ = std::max(scratchFloats_, tensor_kernels::convScratchFloats(step.window));
        break;
      }
      case TfLiteOpCode::depthwiseConv2d: {
        step.kind = TfLiteGraph::StepKind::depthwiseConv2d;
        MV_TRY(readImage(op, step, step.window));
        auto weights = op.inputs.size() >= 2 ? constantFloat(op.inputs[1]) : std::nullopt;
        if (!weights) return failure("has no constant float weights");
        const auto& filter = shape(op.inputs[1]);
        // The filter must be [1, height, width, channels] with multiplier 1, so each input channel
        // yields exactly one output channel and the output keeps the channel count.
        if (filter.size() != 4 || filter[0] != 1 || filter[3] != step.window.channels ||
            op.depthMultiplier != 1) {
          return failure("has weights " + shapeText(filter) + " other than one filter per channel");
        }
        MV_TRY(fillWindow(op, filter[1], filter[2], step.window));
        const int taps = filter[1] * filter[2];
        const std::vector<float> source = constantValues(*weights);
        step.weights =
            appendConstant(tensor_kernels::packedDepthwiseWeightFloats(step.window.channels, taps));
        tensor_kernels::packDepthwiseWeights(source.data(), step.window.channels, taps,
                                             graph_.constants_.data() + step.weights.offset);
        MV_TRY(readBias(op, step, step.window.channels));
        padBias(step, step.window.channels);
        auto fused = activation(op.activation);
        if (!fused) return Unexpected{fused.error()};
        step.activation = *fused;
        const std::vector<std::int32_t> out = {1, step.window.outHeight, step.window.outWidth,
                                               step.window.channels};
        MV_TRY(writeOutput(op, step, &out));
        break;
      }
      case TfLiteOpCode::maxPool2d: {
        step.kind = TfLiteGraph::StepKind::maxPool2d;
        MV_TRY(readImage(op, step, step.window));
        MV_TRY(fillWindow(op, op.filterHeight, op.filterWidth, step.window));
        if (op.activation != TfLiteActivation::none) return failure("pools with an activation");
        const std::vector<std::int32_t> out = {1, step.window.outHeight, step.window.outWidth,
                                               step.window.channels};
        MV_TRY(writeOutput(op, step, &out));
        break;
      }
      case TfLiteOpCode::add: {
        step.kind = TfLiteGraph::StepKind::add;
        if (op.inputs.size() != 2) return failure("adds other than two tensors");
        MV_TRY(readFloat(op.inputs[0], step));
        MV_TRY(readFloat(op.inputs[1], step));
        // Shapes must match exactly, with no broadcasting: run() passes the kernel one count for
        // both operands.
        if (shape(op.inputs[0]) != shape(op.inputs[1]))
          return failure("adds tensors of different shapes");
        auto fused = activation(op.activation);
        if (!fused) return Unexpected{fused.error()};
        step.activation = *fused;
        MV_TRY(writeOutput(op, step, &shape(op.inputs[0])));
        break;
      }
      case TfLiteOpCode::prelu: {
        step.kind = TfLiteGraph::StepKind::prelu;
        MV_TRY(readImage(op, step, step.window));
        auto alpha = op.inputs.size() == 2 ? constantFloat(op.inputs[1]) : std::nullopt;
        // The element count and the last dimension must both equal the channel count, so the other
        // dimensions multiply to 1. For 64 channels, [1,1,64] passes and [64,1,1] does not. The
        // count test comes first, which also keeps shape() from being used for an omitted slope.
        if (!alpha || alpha->count != static_cast<std::size_t>(step.window.channels) ||
            shape(op.inputs[1]).back() != step.window.channels) {
          return failure("has no per-channel constant slope");
        }
        step.weights = *alpha;
        MV_TRY(writeOutput(op, step, &shape(op.inputs[0])));
        break;
      }
      case TfLiteOpCode::pad: {
        step.kind = TfLiteGraph::StepKind::pad;
        MV_TRY(readImage(op, step, step.window));
        const auto* amounts = op.inputs.size() == 2 ? constantInts(op.inputs[1]) : nullptr;
        // Eight integers are a before and after pair for each of batch, height, width and
        // channels. The batch pair must be zero, because the tensors hold one image.
        if (amounts == nullptr || amounts->size() != 8 || (*amounts)[0] != 0 ||
            (*amounts)[1] != 0) {
          return failure("has no constant padding of an image");
        }
        for (std::int32_t amount : *amounts) {
          if (amount < 0 || amount > kMaxPad) return failure("pads by " + std::to_string(amount));
        }
        for (int axis = 0; axis < 3; ++axis) {
          // Pair 0 is the batch, so the image axes start at index 2. With amounts 0,0, 1,1, 2,3,
          // 0,8 the width (axis 1) gets 2 before and 3 after, and the channels (axis 2) get 0 and
          // 8.
          step.padding.before[axis] = (*amounts)[2 + 2 * axis];
          step.padding.after[axis] = (*amounts)[3 + 2 * axis];
        }
        step.height = step.window.inHeight;
        step.width = step.window.inWidth;
        step.channels = step.window.channels;
        const std::vector<std::int32_t> out = {
            1, step.height + step.padding.before[0] + step.padding.after[0],
            step.width + step.padding.before[1] + step.padding.after[1],
            step.channels + step.padding.before[2] + step.padding.after[2]};
        MV_TRY(writeOutput(op, step, &out));
        break;
      }
      case TfLiteOpCode::resizeBilinear: {
        step.kind = TfLiteGraph::StepKind::resizeBilinear;
        MV_TRY(readImage(op, step, step.window));
        const auto* size = op.inputs.size() == 2 ? constantInts(op.inputs[1]) : nullptr;
        if (size == nullptr || size->size() != 2 || (*size)[0] < 1 || (*size)[0] > kMaxResize ||
            (*size)[1] < 1 || (*size)[1] > kMaxResize) {
          return failure("has no constant output size");
        }
        if (op.alignCorners && op.halfPixelCenters) return failure("asks for two sampling rules");
        // At most one flag is set at this point, so the order of the tests does not matter; with
        // neither, the legacy rule applies.
        step.centres = op.alignCorners       ? tensor_kernels::SampleCentres::corners
                       : op.halfPixelCenters ? tensor_kernels::SampleCentres::halfPixel
                                             : tensor_kernels::SampleCentres::legacy;
        step.window.outHeight = (*size)[0];
        step.window.outWidth = (*size)[1];
        const std::vector<std::int32_t> out = {1, (*size)[0], (*size)[1], step.window.channels};
        MV_TRY(writeOutput(op, step, &out));
        break;
      }
      case TfLiteOpCode::concatenation: {
        step.kind = TfLiteGraph::StepKind::concatenation;
        if (op.inputs.empty() || op.outputs.size() != 1) return failure("joins nothing");
        if (op.activation != TfLiteActivation::none) return failure("joins with an activation");
        // If the first input is omitted, tensor 0 stands in only to obtain a rank; readFloat() in
        // the loop below then refuses the omitted input.
        const auto rank =
            static_cast<std::int32_t>(shape(op.inputs[0] < 0 ? 0 : op.inputs[0]).size());
        // A negative axis counts from the end: −1 with rank 4 means axis 3. The check that follows
        // also refuses rank 0, so an empty `out` below can only mean the first input.
        const std::int32_t axis = op.axis < 0 ? op.axis + rank : op.axis;
        if (axis < 0 || axis >= rank) return failure("joins along axis " + std::to_string(op.axis));
        std::vector<std::int32_t> out;
        for (std::int32_t input : op.inputs) {
          MV_TRY(readFloat(input, step));
          const auto& in = shape(input);
          if (static_cast<std::int32_t>(in.size()) != rank)
            return failure("joins tensors of different ranks");
          if (out.empty()) {
            out = in;
            continue;
          }
          for (std::int32_t d = 0; d < rank; ++d) {
            if (d != axis && in[d] != out[d]) return failure("joins tensors of different shapes");
          }
          // The joined axis is the only one allowed to differ, and its sizes add up.
          out[axis] += in[axis];
        }
        // Dimensions before the axis become the number of blocks, and the rest of each tensor is
        // its block size. Joining [1,8,8,16] and [1,8,8,32] along axis 3 gives outer = 64, inner =
        // 16 and 32, and an output of 48 channels.
        step.outer = 1;
        for (std::int32_t d = 0; d < axis; ++d)
          step.outer *= static_cast<std::size_t>(out[d]);
        for (std::int32_t input : op.inputs)
          step.inner.push_back(elementsOf(shape(input)) / step.outer);
        // Sized while building so that run() can fill in the pointers without allocating.
        step.inputPointers.resize(op.inputs.size());
        MV_TRY(writeOutput(op, step, &out));
        break;
      }
      case TfLiteOpCode::reshape: {
        // Reshaping leaves the order of the floats alone, so a plain copy does. The shape comes
        // from the declared output tensor; a shape given as a second input is not consulted.
        step.kind = TfLiteGraph::StepKind::copy;
        if (op.inputs.empty() || op.outputs.size() != 1) return failure("reshapes nothing");
        MV_TRY(readFloat(op.inputs[0], step));
        if (elementsOf(shape(op.inputs[0])) != elementsOf(shape(op.outputs[0]))) {
          return failure("reshapes " + shapeText(shape(op.inputs[0])) + " into " +
                         shapeText(shape(op.outputs[0])));
        }
        MV_TRY(writeOutput(op, step, nullptr));
        break;
      }
      case TfLiteOpCode::mean: {
        step.kind = TfLiteGraph::StepKind::mean;
        MV_TRY(readImage(op, step, step.window));
        const auto* axes = op.inputs.size() == 2 ? constantInts(op.inputs[1]) : nullptr;
        // The axes must be exactly 1 then 2. The same axes in the other order are refused.
        if (axes == nullptr || *axes != std::vector<std::int32_t>{1, 2}) {
          return failure("averages over other axes than height and width");
        }
        // Only the element count is fixed, so [1,C] and [1,1,1,C] are both accepted; that is why
        // writeOutput() gets no expected shape.
        if (op.outputs.size() != 1 ||
            elementsOf(shape(op.outputs[0])) != static_cast<std::size_t>(step.window.channels)) {
          return failure("declares an output that is not one value per channel");
        }
        MV_TRY(writeOutput(op, step, nullptr));
        break;
      }
      case TfLiteOpCode::fullyConnected: {
        step.kind = TfLiteGraph::StepKind::fullyConnected;
        if (op.inputs.size() < 2 || op.outputs.size() != 1) return failure("has too few operands");
        MV_TRY(readFloat(op.inputs[0], step));
        auto weights = constantFloat(op.inputs[1]);
        const auto& filter = shape(op.inputs[1]);
        // The filter is [outputs, inputs]. Input and output may have any shape with the right
        // number of elements, since the kernel sees them as flat rows.
        if (!weights || filter.size() != 2 ||
            elementsOf(shape(op.inputs[0])) != static_cast<std::size_t>(filter[1]) ||
            elementsOf(shape(op.outputs[0])) != static_cast<std::size_t>(filter[0])) {
          return failure("has weights that do not fit its input and output");
        }
        // Used in the model's own order, unlike the convolutions' weights, so the step points at
        // the existing constant without a copy. Its bias is not padded either and may be absent.
        step.weights = *weights;
        step.outChannels = filter[0];
        step.channels = filter[1];
        MV_TRY(readBias(op, step, step.outChannels));
        auto fused = activation(op.activation);
        if (!fused) return Unexpected{fused.error()};
        step.activation = *fused;
        MV_TRY(writeOutput(op, step, nullptr));
        break;
      }
      case TfLiteOpCode::logistic: {
        step.kind = TfLiteGraph::StepKind::logistic;
        if (op.inputs.size() != 1) return failure("has other than one input");
        MV_TRY(readFloat(op.inputs[0], step));
        MV_TRY(writeOutput(op, step, &shape(op.inputs[0])));
        break;
      }
      default: return failure("uses the unsupported operator code " + std::to_string(op.rawCode));
    }
    // Must follow the switch: costOf() reads the output's shape through outputTensor, which
    // writeOutput() has set by now.
    const double cost = costOf(step);
    multiplyAdds_ += cost;
    if (step.kind == TfLiteGraph::StepKind::conv2d ||
        step.kind == TfLiteGraph::StepKind::depthwiseConv2d ||
        step.kind == TfLiteGraph::StepKind::fullyConnected) {
      // A multiply-add counts as two operations. Pooling, additions and the other steps count
      // towards the limit in build() but not towards this figure.
      graph_.flops_ += 2.0 * cost;
    }
    const int index = static_cast<int>(graph_.steps_.size());
    // Steps are added in running order, so the last assignment stands.
    for (std::int32_t tensor : step.inputTensors)
      states_[tensor].lastUse = index;
    graph_.steps_.push_back(std::move(step));
    return {};
  }

#undef MV_TRY

  // Folds an addition into the convolution that computes one of its operands, where that
  // convolution has no activation of its own, its result is read by the addition alone and the
  // other operand is ready before the convolution runs: the convolution then adds the other
  // operand to its sums and applies the addition's activation, sparing a pass over the tensor
  // (the residual connections of both networks).
  void fuseResidualAdditions() {
    auto& steps = graph_.steps_;
    // Counts operands, not steps: adding a tensor to itself counts two readers. Being a graph
    // output counts as one more, so a result the caller wants to see is not folded away.
    std::vector<int> readers(model_.tensors().size(), 0);
    for (const auto& step : steps) {
      for (std::int32_t tensor : step.inputTensors)
        ++readers[static_cast<std::size_t>(tensor)];
    }
    for (std::int32_t output : model_.outputs())
      ++readers[static_cast<std::size_t>(output)];
    std::vector<bool> removed(steps.size(), false);
    for (std::size_t i = 0; i < steps.size(); ++i) {
      auto& add = steps[i];
      if (add.kind != TfLiteGraph::StepKind::add) continue;
      // Either operand may be the convolution's result, so both are tried. If both qualify, the
      // first one wins, and `break` keeps the addition from being folded twice.
      for (int operand = 0; operand < 2; ++operand) {
        const std::int32_t sum = add.inputTensors[static_cast<std::size_t>(operand)];
        const std::int32_t other = add.inputTensors[static_cast<std::size_t>(1 - operand)];
        const int producer = states_[sum].producer;
        if (sum == other || producer < 0 || readers[static_cast<std::size_t>(sum)] != 1) continue;
        auto& conv = steps[static_cast<std::size_t>(producer)];
        // The kernel takes one residual, hence the test of residualInput. It adds that before the
        // activation, so a convolution with a ReLU of its own must stay separate: for a sum of −3
        // and a residual of 5, relu(−3) + 5 is 5 but relu(−3 + 5) is 2.
        if (conv.kind != TfLiteGraph::StepKind::conv2d || conv.residualInput >= 0 ||
            conv.activation != Activation::none || removed[static_cast<std::size_t>(producer)]) {
          continue;
        }
        // The other operand: a constant, the graph's input or computed before the convolution.
        if (states_[other].kind == Kind::dynamic && states_[other].producer >= producer) continue;
        // Records the position of the residual among the operands, not its tensor index, so run()
        // finds it in step.inputs. As an operand it also keeps its slot until the convolution has
        // run.
        conv.residualInput = static_cast<int>(conv.inputTensors.size());
        conv.inputTensors.push_back(other);
        conv.activation = add.activation;
        // The convolution now writes the addition's tensor directly; its former output is neither
        // written nor read and so gets no slot.
        conv.outputTensor = add.outputTensor;
        // Indices still refer to the list before compaction here, so later additions in this loop
        // look up the right step.
        states_[add.outputTensor].producer = producer;
        removed[i] = true;
        break;
      }
    }
    // Closes the gaps while keeping the order. The test against `i` avoids moving a step onto
    // itself.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      if (removed[i]) continue;
      if (kept != i) steps[kept] = std::move(steps[i]);
      ++kept;
    }
    steps.resize(kept);
    // Removal shifts the later steps, so producers and last uses are recomputed: with the addition
    // at step 6 gone, step 7 becomes step 6. A stale last use would free a slot too early or
    // never.
    for (std::size_t i = 0; i < steps.size(); ++i) {
      states_[steps[i].outputTensor].producer = static_cast<int>(i);
      for (std::int32_t tensor : steps[i].inputTensors)
        states_[tensor].lastUse = static_cast<int>(i);
    }
  }

  // Gives every computed tensor a slot of the arena. A slot is free again after the last step
  // that reads its tensor; the graph's inputs and outputs keep theirs for good. A step's output
  // never shares a slot with its inputs.
  // False when the arena would be larger than kMaxArenaFloats (then nothing is allocated).
  bool plan() {
    const auto& tensors = model_.tensors();
    std::vector<std::size_t> slotSize;
    std::vector<bool> slotFree;
    std::vector<int> slotOf(tensors.size(), -1);
    // Only sizes are settled here. Because offsets are assigned once all sizes are final, a slot
    // can still grow after earlier tensors have been given it.
    auto allocate = [&](std::int32_t tensor) {
      const std::size_t need = elementsOf(shape(tensor));
      // The smallest free slot that fits; else the largest free one, which grows.
      int best = -1;
      // With free slots of 100 and 300 floats, a need of 200 takes the 300. A need of 400 fits
      // neither, so the second search takes the 300 and grows it to 400, which costs less than a
      // new slot.
      for (std::size_t s = 0; s < slotSize.size(); ++s) {
        if (slotFree[s] && slotSize[s] >= need && (best < 0 || slotSize[s] < slotSize[best])) {
          best = static_cast<int>(s);
        }
      }
      for (std::size_t s = 0; best < 0 && s < slotSize.size(); ++s) {
        if (!slotFree[s]) continue;
        int largest = static_cast<int>(s);
        for (std::size_t t = s + 1; t < slotSize.size(); ++t) {
          if (slotFree[t] && slotSize[t] > slotSize[largest]) largest = static_cast<int>(t);
        }
        best = largest;
      }
      if (best < 0) {
        slotSize.push_back(need);
        slotFree.push_back(false);
        best = static_cast<int>(slotSize.size()) - 1;
      }
      slotSize[best] = std::max(slotSize[best], need);
      slotFree[best] = false;
      slotOf[tensor] = best;
    };
    for (std::int32_t input : model_.inputs()) {
      // The slots of the inputs are never released and no step writes to them, so the caller's
      // data survives a run.
      states_[input].lastUse = INT_MAX;
      allocate(input);
    }
    for (std::int32_t output : model_.outputs())
      states_[output].lastUse = INT_MAX;
    for (std::size_t i = 0; i < graph_.steps_.size(); ++i) {
      const auto& step = graph_.steps_[i];
      // The output is given its slot before the inputs' slots are released. Swapping the two would
      // let a step write over what it is still reading, which a convolution or memcpy() cannot
      // stand.
      allocate(step.outputTensor);
      for (std::int32_t tensor : step.inputTensors) {
        // Constants live in the other store and have no slot. A tensor read twice by the step is
        // released twice, with no effect.
        if (states_[tensor].kind == Kind::dynamic &&
            states_[tensor].lastUse == static_cast<int>(i) && slotOf[tensor] >= 0) {
          slotFree[slotOf[tensor]] = true;
        }
      }
      // A result that no step reads and that is no graph output still needs room while its step
      // runs, but the next step may reuse it.
      if (states_[step.outputTensor].lastUse < 0) slotFree[slotOf[step.outputTensor]] = true;
    }
    std::vector<std::size_t> slotOffset(slotSize.size());
    std::size_t total = 0;
    for (std::size_t s = 0; s < slotSize.size(); ++s) {
      slotOffset[s] = alignedFloats(total);
      total = slotOffset[s] + slotSize[s];
    }
    // The convolutions' patch rows share one area after the slots (steps run one at a time).
    const std::size_t scratchOffset = alignedFloats(total);
    total = scratchOffset + scratchFloats_;
    // Checked before the arena is allocated, so a graph over the limit costs no memory here.
    if (total > kMaxArenaFloats) return false;
    graph_.arena_.assign(total, 0.0f);
    graph_.scratch_ = TfLiteGraph::Place{false, scratchOffset, scratchFloats_};
    auto placeOf = [&](std::int32_t tensor) {
      if (states_[tensor].kind != Kind::dynamic) return states_[tensor].place;
      // The count is the tensor's own, not the slot's, which may be larger. run() relies on this
      // when it passes output.count as the number of floats to process.
      return TfLiteGraph::Place{false, slotOffset[slotOf[tensor]], elementsOf(shape(tensor))};
    };
    for (auto& step : graph_.steps_) {
      // One Place per operand in the same order, residual included, so positions in inputTensors
      // are valid in inputs too.
      for (std::int32_t tensor : step.inputTensors)
        step.inputs.push_back(placeOf(tensor));
      step.output = placeOf(step.outputTensor);
    }
    for (std::int32_t input : model_.inputs()) {
      graph_.inputs_.push_back(placeOf(input));
      graph_.inputShapes_.push_back(shape(input));
    }
    for (std::int32_t output : model_.outputs()) {
      graph_.outputs_.push_back(placeOf(output));
      graph_.outputShapes_.push_back(shape(output));
    }
    return true;
  }

  // Multiply-adds (or element operations) of one run of the step.
  double costOf(const TfLiteGraph::Step& step) const {
    const double outputs = static_cast<double>(elementsOf(shape(step.outputTensor)));
    const double taps = static_cast<double>(step.window.kernelHeight) * step.window.kernelWidth;
    switch (step.kind) {
      case TfLiteGraph::StepKind::conv2d: return outputs * taps * step.window.channels;
      case TfLiteGraph::StepKind::depthwiseConv2d:
      case TfLiteGraph::StepKind::maxPool2d: return outputs * taps;
      case TfLiteGraph::StepKind::fullyConnected: return outputs * step.channels;
      case TfLiteGraph::StepKind::mean: return outputs * step.window.inHeight * step.window.inWidth;
      default: return outputs;
    }
  }

  // Must outlive the builder. The finished graph holds its own copies of constants and shapes and
  // does not refer to the model.
  const TfLiteModel& model_;
  TfLiteGraph graph_;
  double multiplyAdds_ = 0.0;
  // The largest need of any one convolution, not the sum.
  std::size_t scratchFloats_ = 0;
  std::vector<TensorState> states_;
  std::size_t opIndex_ = 0;
};

Result<TfLiteGraph> TfLiteGraph::build(const TfLiteModel& model, tensor_kernels::KernelIsa isa) {
  return TfLiteGraphBuilder(model, isa).build();
}

const std::vector<std::int32_t>& TfLiteGraph::inputShape(std::size_t index) const {
  MV_ASSERT(index < inputShapes_.size(), "TfLiteGraph::inputShape(): index out of range");
  return inputShapes_[index];
}

const std::vector<std::int32_t>& TfLiteGraph::outputShape(std::size_t index) const {
  MV_ASSERT(index < outputShapes_.size(), "TfLiteGraph::outputShape(): index out of range");
  return outputShapes_[index];
}

// The span points into the arena at the input's reserved slot. Its contents stay until the caller
// overwrites them, so an unchanged input need not be filled again before the next run.
std::span<float> TfLiteGraph::input(std::size_t index) {
  MV_ASSERT(index < inputs_.size(), "TfLiteGraph::input(): index out of range");
  return {mutablePointer(inputs_[index]), inputs_[index].count};
}

// Valid to read after run(). The slot is not shared with later steps, so the values hold until the
// next run overwrites them.
std::span<const float> TfLiteGraph::output(std::size_t index) const {
  MV_ASSERT(index < outputs_.size(), "TfLiteGraph::output(): index out of range");
  return {pointer(outputs_[index]), outputs_[index].count};
}

// Resolves an offset at the moment of use, so steps hold no addresses that moving the graph could
// leave stale.
const float* TfLiteGraph::pointer(const Place& place) const {
  return (place.constant ? constants_.data() : arena_.data()) + place.offset;
}

float* TfLiteGraph::mutablePointer(const Place& place) {
  MV_ASSERT(!place.constant, "TfLiteGraph: writing a constant");
  return arena_.data() + place.offset;
}

// Runs the steps in order on the calling thread. All steps share the arena and the scratch area,
// and concatenations also write their pointer lists, so one graph must not be run from two threads
// at once.
void TfLiteGraph::run() {
  namespace k = tensor_kernels;
  // Only the convolutions, additions and parametric ReLUs go through the chosen table; the other
  // kernels are called directly and do not depend on the build selected.
  const k::KernelTable& kernels = *kernels_;
  for (auto& step : steps_) {
    // Every kind of step has at least one operand, as each case in addOperation() reads its first
    // input before it is accepted.
    const float* in = pointer(step.inputs[0]);
    float* out = mutablePointer(step.output);
    const float* bias = step.hasBias ? pointer(step.bias) : nullptr;
    switch (step.kind) {
      case StepKind::conv2d:
        // The scratch area is passed whatever the window, though a 1×1 window with stride 1 does
        // not need it. The residual is null unless an addition was fused into this step.
        kernels.conv2d(in, step.window, pointer(step.weights), bias, step.outChannels,
                       step.activation,
                       step.residualInput >= 0
                           ? pointer(step.inputs[static_cast<std::size_t>(step.residualInput)])
                           : nullptr,
                       arena_.data() + scratch_.offset, out);
        break;
      case StepKind::depthwiseConv2d:
        kernels.depthwiseConv2d(in, step.window, pointer(step.weights), bias, step.activation, out);
        break;
      case StepKind::maxPool2d: k::maxPool2d(in, step.window, out); break;
      case StepKind::add:
        kernels.add(in, pointer(step.inputs[1]), step.output.count, step.activation, out);
        break;
      case StepKind::prelu:
        // With a batch of 1, the element count divided by the channels is the number of pixels.
        kernels.prelu(in, step.output.count / static_cast<std::size_t>(step.window.channels),
                      step.window.channels, pointer(step.weights), out);
        break;
      case StepKind::pad:
        k::pad(in, step.height, step.width, step.channels, step.padding, out);
        break;
      case StepKind::resizeBilinear:
        k::resizeBilinear(in, step.window.inHeight, step.window.inWidth, step.window.channels,
                          step.window.outHeight, step.window.outWidth, step.centres, out);
        break;
      case StepKind::concatenation:
        for (std::size_t i = 0; i < step.inputs.size(); ++i) {
          // Filled in on each run from the places, in the order of step.inner, so that each
          // pointer goes with its own block size.
          step.inputPointers[i] = pointer(step.inputs[i]);
        }
        k::concatenate(step.inputPointers.data(), step.inner.data(),
                       static_cast<int>(step.inputs.size()), step.outer, out);
        break;
      // memcpy() requires that the two ranges do not overlap, which holds because plan() never
      // gives an output the slot of an input.
      case StepKind::copy: std::memcpy(out, in, sizeof(float) * step.output.count); break;
      case StepKind::mean:
        k::meanOverPixels(in, static_cast<std::size_t>(step.window.inHeight) * step.window.inWidth,
                          step.window.channels, out);
        break;
      case StepKind::fullyConnected:
        // Here `bias` may be null, since only the convolutions have theirs padded and always
        // present.
        k::fullyConnected(in, step.channels, pointer(step.weights), bias, step.outChannels,
                          step.activation, out);
        break;
      case StepKind::logistic: k::logistic(in, step.output.count, out); break;
    }
  }
}

}  // namespace mistvale
