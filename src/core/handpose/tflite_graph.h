#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/handpose/tensor_kernels.h"
#include "core/handpose/tflite_model.h"

namespace mistvale {

inline constexpr std::size_t kCacheLineBytes = 64;

// Allocates on a cache line, so that the kernels' vector loads from a tensor or from a block of
// packed weights that starts on a line never straddle two lines.
template <class T>
struct CacheLineAllocator {
  using value_type = T;
  CacheLineAllocator() = default;
  template <class U>
  explicit CacheLineAllocator(const CacheLineAllocator<U>&) {}
  T* allocate(std::size_t count) {
    return static_cast<T*>(::operator new (count * sizeof(T), std::align_val_t{kCacheLineBytes}));
  }
  void deallocate(T* pointer, std::size_t) {
    ::operator delete (pointer, std::align_val_t{kCacheLineBytes});
  }
  bool operator==(const CacheLineAllocator&) const = default;
};

// A TensorFlow Lite graph made ready to run on the CPU with our own float kernels.
//
// build() checks every operator against the operators and shapes we support (so that run() can
// trust them), folds constant subgraphs (the half-float weights' dequantisation), packs the
// convolutions' weights and biases in the blocks the kernels read, folds each residual addition
// into the convolution that computes its operand, and plans the intermediate tensors into one
// arena whose slots are reused once a tensor's last reader has run. All memory is allocated there;
// run() allocates nothing. One graph is used by one thread at a time.
class TfLiteGraph {
public:
  // The graph runs the given build of the kernels (the best one this processor supports unless
  // told otherwise; only a supported one may be asked for).
  [[nodiscard]] static Result<TfLiteGraph> build(
      const TfLiteModel& model, tensor_kernels::KernelIsa isa = tensor_kernels::bestKernelIsa());

  TfLiteGraph(TfLiteGraph&&) noexcept = default;
  TfLiteGraph& operator=(TfLiteGraph&&) noexcept = default;

  [[nodiscard]] std::size_t inputCount() const { return inputs_.size(); }
  [[nodiscard]] std::size_t outputCount() const { return outputs_.size(); }
  [[nodiscard]] const std::vector<std::int32_t>& inputShape(std::size_t index) const;
  [[nodiscard]] const std::vector<std::int32_t>& outputShape(std::size_t index) const;

  // The input's storage, written by the caller before run().
  [[nodiscard]] std::span<float> input(std::size_t index);
  // The output's values after run(); valid until the next run().
  [[nodiscard]] std::span<const float> output(std::size_t index) const;

  void run();

  // Floating-point operations of one run, two per multiply-add of the convolutions and the
  // fully connected layers (the element-wise operators' few are not counted).
  [[nodiscard]] double flops() const { return flops_; }

  // Floats in the arena of intermediate tensors (for the benchmark and the planner's test).
  [[nodiscard]] std::size_t arenaFloats() const { return arena_.size(); }

private:
  TfLiteGraph() = default;
  friend class TfLiteGraphBuilder;

  enum class StepKind {
    conv2d,
    depthwiseConv2d,
    maxPool2d,
    add,
    prelu,
    pad,
    resizeBilinear,
    concatenation,
    copy,
    mean,
    fullyConnected,
    logistic,
  };

  // Where a tensor lives: an offset into the constants or into the arena.
  struct Place {
    bool constant = false;
    std::size_t offset = 0;
    std::size_t count = 0;
  };

  struct Step {
    StepKind kind = StepKind::copy;
    std::vector<std::int32_t> inputTensors;  // the data inputs, in order
    std::int32_t outputTensor = -1;
    std::vector<Place> inputs;
    Place output;
    Place weights;
    Place bias;
    bool hasBias = false;
    // The input a convolution adds to its sums before the activation (-1: none).
    int residualInput = -1;
    tensor_kernels::Window window;
    tensor_kernels::Activation activation = tensor_kernels::Activation::none;
    tensor_kernels::Padding padding;
    tensor_kernels::SampleCentres centres = tensor_kernels::SampleCentres::legacy;
    int outChannels = 0;
    int height = 0;
    int width = 0;
    int channels = 0;
    std::size_t outer = 0;
    std::vector<std::size_t> inner;  // per input, for concatenation
    // Resolved by run() into pointers without allocation; sized once at build.
    std::vector<const float*> inputPointers;
  };

  [[nodiscard]] const float* pointer(const Place& place) const;
  [[nodiscard]] float* mutablePointer(const Place& place);

  const tensor_kernels::KernelTable* kernels_ = nullptr;
  std::vector<float, CacheLineAllocator<float>> constants_;
  std::vector<float, CacheLineAllocator<float>> arena_;
  std::vector<Step> steps_;
  Place scratch_;  // the convolutions' patch rows
  std::vector<Place> inputs_;
  std::vector<Place> outputs_;
  std::vector<std::vector<std::int32_t>> inputShapes_;
  std::vector<std::vector<std::int32_t>> outputShapes_;
  double flops_ = 0.0;
};

}  // namespace mistvale
