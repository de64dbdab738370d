#pragma once

#include <cstddef>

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

// Convolution with weights packed as [kernel row][kernel column][input channel][output channel].
// A window other than 1×1 with stride 1 needs `scratch` of convScratchFloats(window) floats.
void conv2d(const float* input, const Window& window, const float* packedWeights, const float* bias,
            int outChannels, Activation activation, float* scratch, float* output);
[[nodiscard]] inline std::size_t convScratchFloats(const Window& window) {
  return static_cast<std::size_t>(window.outWidth) * static_cast<std::size_t>(window.kernelHeight) *
         static_cast<std::size_t>(window.kernelWidth) * static_cast<std::size_t>(window.channels);
}

// Depthwise convolution (one filter per channel) with weights as [row][column][channel].
void depthwiseConv2d(const float* input, const Window& window, const float* weights,
                     const float* bias, Activation activation, float* output);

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

}  // namespace mistvale::tensor_kernels
