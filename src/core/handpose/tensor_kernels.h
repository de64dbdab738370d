#pragma once

#include <cstddef>
#include <cstdint>

namespace mistvale::tensor_kernels {

// Float kernels for the operators of the hand-pose networks. Tensors are dense, batch 1, in
// height × width × channels order (channels fastest). The caller (TfLiteGraph) has checked every
// shape when it built the graph, so the kernels trust their arguments and never allocate.

enum class Activation { none, relu, relu6 };

// A window over an image: the output size, strides and the padding before the first row/column.
struct Window {
  int inHeight = 0;
  int inWidth = 0;
  int channels = 0;  // input channels
  int kernelHeight = 1;
  int kernelWidth = 1;
  int strideHeight = 1;
  int strideWidth = 1;
  int padTop = 0;
  int padLeft = 0;
  int outHeight = 0;
  int outWidth = 0;
};

// The kernels work on vectors of eight floats. Packed weights and biases are padded with zeros
// to whole vectors, so that the kernels never step through a channel at a time; the tensors
// between the layers of the hand-pose networks hold a multiple of eight channels already (only
// the image input and the detector's output heads do not).
inline constexpr int kVectorFloats = 8;
[[nodiscard]] inline constexpr int paddedChannels(int channels) {
  return (channels + kVectorFloats - 1) / kVectorFloats * kVectorFloats;
}

// Convolution weights packed for conv2d(): the output channels in blocks of 16 (the last block 8
// wide when at most eight channels are left), each block holding, for every kernel row, column
// and input channel in that order, the block's 16 (or 8) weights, zeros past the last channel.
// The kernel then reads each block's weights as one sequential stream.
[[nodiscard]] std::size_t packedConvWeightFloats(int outChannels, int taps, int inChannels);
// From TensorFlow Lite's [output channel][row][column][input channel] order.
void packConvWeights(const float* weights, int outChannels, int taps, int inChannels,
                     float* packed);

// Depthwise weights packed for depthwiseConv2d(): channels in blocks of eight, each block holding
// its eight weights of every tap, row by row; zeros past the last channel.
[[nodiscard]] std::size_t packedDepthwiseWeightFloats(int channels, int taps);
// From TensorFlow Lite's [row][column][channel] order.
void packDepthwiseWeights(const float* weights, int channels, int taps, float* packed);

// A bias padded with zeros to paddedChannels(count) floats (all zeros without a bias).
void padBias(const float* bias, int count, float* padded);

// Convolution with packed weights and a padded bias. When `residual` is given (a tensor of the
// output's shape) it is added to the sums before the activation, which is how a residual
// connection's addition is fused into the convolution before it. A window other than 1×1 with
// stride 1 needs `scratch` of convScratchFloats(window) floats.
void conv2d(const float* input, const Window& window, const float* packedWeights,
            const float* paddedBias, int outChannels, Activation activation, const float* residual,
            float* scratch, float* output);
[[nodiscard]] inline std::size_t convScratchFloats(const Window& window) {
  return static_cast<std::size_t>(window.outWidth) * static_cast<std::size_t>(window.kernelHeight) *
         static_cast<std::size_t>(window.kernelWidth) * static_cast<std::size_t>(window.channels);
}

// Depthwise convolution (one filter per channel) with packed weights and a padded bias.
void depthwiseConv2d(const float* input, const Window& window, const float* packedWeights,
                     const float* paddedBias, Activation activation, float* output);

void maxPool2d(const float* input, const Window& window, float* output);

void add(const float* a, const float* b, std::size_t count, Activation activation, float* output);

// Per-channel parametric ReLU: x for x ≥ 0, alpha[channel] · x otherwise.
void prelu(const float* input, std::size_t pixels, int channels, const float* alpha, float* output);

// Zero padding of a height × width × channels tensor on each of its three axes.
struct Padding {
  int before[3] = {0, 0, 0};
  int after[3] = {0, 0, 0};
};
void pad(const float* input, int height, int width, int channels, const Padding& padding,
         float* output);

enum class SampleCentres { corners, legacy, halfPixel };
void resizeBilinear(const float* input, int height, int width, int channels, int outHeight,
                    int outWidth, SampleCentres centres, float* output);

// Joins `count` tensors along one axis: each is `outer` blocks of `inner[i]` floats.
void concatenate(const float* const* inputs, const std::size_t* inner, int count, std::size_t outer,
                 float* output);

// The average over height and width, one value per channel.
void meanOverPixels(const float* input, std::size_t pixels, int channels, float* output);

// output[o] = bias[o] + Σ input[i] · weights[o][i].
void fullyConnected(const float* input, int inputs, const float* weights, const float* bias,
                    int outputs, Activation activation, float* output);

void logistic(const float* input, std::size_t count, float* output);

// The kernels that carry the networks' arithmetic are built twice: for the baseline x86-64
// processor and for processors with AVX2 and FMA (every x86 desktop processor since 2013). The
// functions above run the best build this processor supports; a graph may also hold the table
// of one build (the tests run both on the same input).
enum class KernelIsa : std::uint8_t { baseline, avx2 };

struct KernelTable {
  KernelIsa isa;
  void (*conv2d)(const float* input, const Window& window, const float* packedWeights,
                 const float* paddedBias, int outChannels, Activation activation,
                 const float* residual, float* scratch, float* output);
  void (*depthwiseConv2d)(const float* input, const Window& window, const float* packedWeights,
                          const float* paddedBias, Activation activation, float* output);
  void (*add)(const float* a, const float* b, std::size_t count, Activation activation,
              float* output);
  void (*prelu)(const float* input, std::size_t pixels, int channels, const float* alpha,
                float* output);
};

[[nodiscard]] bool kernelIsaSupported(KernelIsa isa);
// The best build this processor supports.
[[nodiscard]] KernelIsa bestKernelIsa();
// The table of one build; only for a build kernelIsaSupported() accepts.
[[nodiscard]] const KernelTable& kernelTable(KernelIsa isa);

}  // namespace mistvale::tensor_kernels
