#include "core/handpose/tensor_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/base/assert.h"

namespace mistvale::tensor_kernels {
namespace {

inline float activate(float value, Activation activation) {
  switch (activation) {
    case Activation::none: return value;
    case Activation::relu: return std::max(value, 0.0f);
    case Activation::relu6: return std::min(std::max(value, 0.0f), 6.0f);
  }
  return value;
}

// Eight floats as one value, in two forms: one AVX register (GCC's vector extension) for the
// AVX2 build, and a pair of four-float SSE registers for the baseline build, whose code for an
// eight-float vector extension value would go through memory for every broadcast. The kernels
// below are templates over the form and use only these operations.
typedef float Float8 __attribute__((vector_size(32)));
typedef float Float4 __attribute__((vector_size(16)));
struct Float4x2 {
  Float4 low, high;
};

[[gnu::always_inline]] inline Float4x2 operator+(Float4x2 a, Float4x2 b) {
  return {a.low + b.low, a.high + b.high};
}
[[gnu::always_inline]] inline Float4x2 operator*(Float4x2 a, Float4x2 b) {
  return {a.low * b.low, a.high * b.high};
}
// A scalar times a vector: GCC broadcasts the scalar with one instruction (an eight-float
// vector built element by element would take one per element).
[[gnu::always_inline]] inline Float4x2 operator*(float a, Float4x2 b) {
  return {a * b.low, a * b.high};
}
[[gnu::always_inline]] inline Float4x2& operator+=(Float4x2& a, Float4x2 b) {
  a = a + b;
  return a;
}

template <class V>
[[gnu::always_inline]] inline V loadV(const float* from) {
  static_assert(sizeof(V) == 8 * sizeof(float));
  V value;
  std::memcpy(&value, from, sizeof value);
  return value;
}

template <class V>
[[gnu::always_inline]] inline void storeV(float* to, V value) {
  std::memcpy(to, &value, sizeof value);
}

template <class Vector>
[[gnu::always_inline]] inline Vector activateNative(Vector value, Activation activation) {
  const Vector zero{};
  switch (activation) {
    case Activation::none: return value;
    case Activation::relu: return value > zero ? value : zero;
    case Activation::relu6: {
      const Vector six = zero + 6.0f;
      value = value > zero ? value : zero;
      return value < six ? value : six;
    }
  }
  return value;
}

[[gnu::always_inline]] inline Float8 activateV(Float8 value, Activation activation) {
  return activateNative(value, activation);
}
[[gnu::always_inline]] inline Float4x2 activateV(Float4x2 value, Activation activation) {
  return {activateNative(value.low, activation), activateNative(value.high, activation)};
}

// Stores the first `count` floats of a vector (all eight when count ≥ 8).
template <class V>
[[gnu::always_inline]] inline void storePartV(float* to, V value, int count) {
  if (count >= 8) {
    storeV(to, value);
  } else {
    std::memcpy(to, &value, sizeof(float) * static_cast<std::size_t>(count));
  }
}

// The packed convolution weights' blocks of output channels: 16 wide, the last one 8 wide when at
// most eight channels are left.
constexpr int kWideBlock = 16;
[[nodiscard]] inline int convBlockWidth(int firstChannel, int outChannels) {
  return outChannels - firstChannel > kVectorFloats ? kWideBlock : kVectorFloats;
}

// Where the inputs of a run of output pixels are: pixel p's inputs (in the packed weights' order
// of kernel row, column and input channel) are `segments` runs of `segmentLength` floats, run s
// starting at start + p · pixelStride + s · segmentStride. A 1×1 convolution's pixel is one run
// of its channels; a window inside the input is one run per kernel row (its columns' channels
// lie side by side in the tensor); gathered patches are one run each.
struct PixelInputs {
  const float* start = nullptr;
  std::size_t pixelStride = 0;
  std::size_t segments = 1;
  std::size_t segmentStride = 0;
  std::size_t segmentLength = 0;

  [[nodiscard]] std::size_t inputsPerPixel() const { return segments * segmentLength; }
  [[nodiscard]] PixelInputs from(std::size_t pixel) const {
    PixelInputs moved = *this;
    moved.start += pixel * pixelStride;
    return moved;
  }
};

// The register tile of the convolutions: kRows output pixels × kVectors · 8 output channels of one
// weight block, their sums held in registers while the loop runs over the inputs of each pixel
// (input channels × taps). Each step loads the block's weights for one input once and
// multiplies them with that input of every pixel: kRows · kVectors fused multiply-adds for
// kVectors loads and kRows broadcasts. `out` (and `residual`) hold the pixels' outputs
// `outStride` floats apart; `valid` output channels of the block are stored.
template <class V, int kRows, int kVectors>
[[gnu::always_inline]] inline void convTile(const PixelInputs& inputs,
                                            const float* __restrict weights,
                                            const float* __restrict bias, Activation activation,
                                            const float* __restrict residual, float* __restrict out,
                                            std::size_t outStride, int valid) {
  V sum[kRows][kVectors];
  for (int v = 0; v < kVectors; ++v) {
    const V b = loadV<V>(bias + 8 * v);
    for (int r = 0; r < kRows; ++r)
      sum[r][v] = b;
  }
  const std::size_t inStride = inputs.pixelStride;
  for (std::size_t segment = 0; segment < inputs.segments; ++segment) {
    const float* __restrict in = inputs.start + segment * inputs.segmentStride;
    for (std::size_t c = 0; c < inputs.segmentLength; ++c) {
      V w[kVectors];
      for (int v = 0; v < kVectors; ++v)
        w[v] = loadV<V>(weights + c * (8 * kVectors) + 8 * v);
      for (int r = 0; r < kRows; ++r) {
        const float a = in[static_cast<std::size_t>(r) * inStride + c];
        for (int v = 0; v < kVectors; ++v)
          sum[r][v] += a * w[v];
      }
    }
    weights += inputs.segmentLength * (8 * kVectors);
  }
  if (valid == 8 * kVectors) {
    // A whole block (every layer but the detector's output heads).
    for (int r = 0; r < kRows; ++r) {
      float* o = out + static_cast<std::size_t>(r) * outStride;
      for (int v = 0; v < kVectors; ++v) {
        V value = sum[r][v];
        if (residual != nullptr)
          value += loadV<V>(residual + static_cast<std::size_t>(r) * outStride + 8 * v);
        storeV(o + 8 * v, activateV(value, activation));
      }
    }
    return;
  }
  for (int r = 0; r < kRows; ++r) {
    float* o = out + static_cast<std::size_t>(r) * outStride;
    for (int v = 0; v < kVectors; ++v) {
      const int count = std::min(8, valid - 8 * v);
      V value = sum[r][v];
      if (residual != nullptr) {
        V extra{};
        std::memcpy(&extra, residual + static_cast<std::size_t>(r) * outStride + 8 * v,
                    sizeof(float) * static_cast<std::size_t>(count));
        value += extra;
      }
      storePartV(o + 8 * v, activateV(value, activation), count);
    }
  }
}

// The pixels left after the last full tile of kRows: one smaller tile.
template <class V, int kRows, int kVectors>
[[gnu::always_inline]] inline void convTileRest(int rows, const PixelInputs& inputs,
                                                const float* weights, const float* bias,
                                                Activation activation, const float* residual,
                                                float* out, std::size_t outStride, int valid) {
  if constexpr (kRows > 1) {
    if (rows == kRows) {
      convTile<V, kRows, kVectors>(inputs, weights, bias, activation, residual, out, outStride,
                                   valid);
      return;
    }
    convTileRest<V, kRows - 1, kVectors>(rows, inputs, weights, bias, activation, residual, out,
                                         outStride, valid);
  } else {
    convTile<V, 1, kVectors>(inputs, weights, bias, activation, residual, out, outStride, valid);
  }
}

// The matrix product at the heart of every convolution: the inputs of `pixels` output pixels by
// the packed weights. The pixels go in chunks whose inputs stay in the level-1 cache while every
// block of output channels passes over them.
template <class V, int kRows>
[[gnu::always_inline]] inline void convRows(const PixelInputs& inputs, std::size_t pixels,
                                            const float* packedWeights, const float* bias,
                                            int outChannels, Activation activation,
                                            const float* residual, float* output) {
  const auto co = static_cast<std::size_t>(outChannels);
  const std::size_t k = inputs.inputsPerPixel();
  // Weights that fit the level-1 cache with room to spare are read once per tile: each tile's
  // outputs are then written whole before the next. Larger ones are read once per chunk of
  // pixels whose inputs fill about half that cache.
  constexpr std::size_t kCacheBytes = 24 * 1024;
  const std::size_t weightBytes = sizeof(float) * k * packedConvWeightFloats(outChannels, 1, 1);
  const std::size_t chunkTiles =
      weightBytes <= kCacheBytes
          ? 1
          : std::max<std::size_t>(1, kCacheBytes / (sizeof(float) * k * kRows));
  const std::size_t chunk = chunkTiles * kRows;
  for (std::size_t p0 = 0; p0 < pixels; p0 += chunk) {
    const std::size_t p1 = std::min(pixels, p0 + chunk);
    const float* weights = packedWeights;
    for (int o0 = 0; o0 < outChannels; o0 += convBlockWidth(o0, outChannels)) {
      const int width = convBlockWidth(o0, outChannels);
      const int valid = std::min(width, outChannels - o0);
      const float* b = bias + o0;
      std::size_t p = p0;
      for (; p + kRows <= p1; p += kRows) {
        const PixelInputs in = inputs.from(p);
        float* out = output + p * co + static_cast<std::size_t>(o0);
        const float* res = residual != nullptr ? residual + p * co + o0 : nullptr;
        if (width == kWideBlock) {
          convTile<V, kRows, 2>(in, weights, b, activation, res, out, co, valid);
        } else {
          convTile<V, kRows, 1>(in, weights, b, activation, res, out, co, valid);
        }
      }
      if (p < p1) {
        const int rows = static_cast<int>(p1 - p);
        const PixelInputs in = inputs.from(p);
        float* out = output + p * co + static_cast<std::size_t>(o0);
        const float* res = residual != nullptr ? residual + p * co + o0 : nullptr;
        if (width == kWideBlock) {
          convTileRest<V, kRows - 1, 2>(rows, in, weights, b, activation, res, out, co, valid);
        } else {
          convTileRest<V, kRows - 1, 1>(rows, in, weights, b, activation, res, out, co, valid);
        }
      }
      weights += k * static_cast<std::size_t>(width);
    }
  }
}

// The output columns [first, last) whose window lies inside the input horizontally.
struct ColumnRange {
  int first;
  int last;
};
[[gnu::always_inline]] inline ColumnRange insideColumns(const Window& window) {
  const int stride = window.strideWidth;
  const int first = std::min(window.outWidth, (window.padLeft + stride - 1) / stride);
  // The last column starts at most inWidth − kernelWidth; none does when the kernel is wider
  // than the padded input allows (a negative numerator, which division would round up).
  const int room = window.inWidth - window.kernelWidth + window.padLeft;
  const int last = room < 0 ? first : std::min(window.outWidth, room / stride + 1);
  return {first, std::max(first, last)};
}

// Lays out the input patches of output pixels [ox0, ox1) of row oy as rows of `patch` floats,
// with zeros where the window leaves the input.
[[gnu::always_inline]] inline void gatherPatches(const float* input, const Window& window, int oy,
                                                 int ox0, int ox1, float* scratch) {
  const auto ci = static_cast<std::size_t>(window.channels);
  float* row = scratch;
  for (int ox = ox0; ox < ox1; ++ox) {
    for (int ky = 0; ky < window.kernelHeight; ++ky) {
      const int iy = oy * window.strideHeight - window.padTop + ky;
      for (int kx = 0; kx < window.kernelWidth; ++kx) {
        const int ix = ox * window.strideWidth - window.padLeft + kx;
        if (iy < 0 || iy >= window.inHeight || ix < 0 || ix >= window.inWidth) {
          std::fill(row, row + ci, 0.0f);
        } else {
          std::memcpy(row, input + (static_cast<std::size_t>(iy) * window.inWidth + ix) * ci,
                      sizeof(float) * ci);
        }
        row += ci;
      }
    }
  }
}

// Runs the gathered patches of output columns [ox0, ox1) of row oy. (A function rather than a
// lambda: a lambda would not inherit the processor its caller is compiled for.)
template <class V, int kRows>
[[gnu::always_inline]] inline void convolveGathered(const float* input, const Window& window,
                                                    const float* packedWeights, const float* bias,
                                                    int outChannels, Activation activation,
                                                    const float* residual, float* scratch,
                                                    float* output, int oy, int ox0, int ox1) {
  if (ox1 <= ox0) return;
  const std::size_t patch = static_cast<std::size_t>(window.kernelHeight) * window.kernelWidth *
                            static_cast<std::size_t>(window.channels);
  gatherPatches(input, window, oy, ox0, ox1, scratch);
  const std::size_t offset = (static_cast<std::size_t>(oy) * window.outWidth + ox0) *
                             static_cast<std::size_t>(outChannels);
  convRows<V, kRows>(PixelInputs{scratch, patch, 1, 0, patch}, static_cast<std::size_t>(ox1 - ox0),
                     packedWeights, bias, outChannels, activation,
                     residual != nullptr ? residual + offset : nullptr, output + offset);
}

// A convolution. A 1×1 one with stride 1 is the matrix product of the pixels by the weights.
// Any other window reads the input in place where the window lies inside it (a run of columns ×
// channels per kernel row), and gathers the patches of the pixels at the edges, zeros where the
// window leaves the input, into rows that the packed weights multiply in the same way.
template <class V, int kRows>
[[gnu::always_inline]] inline void convolve(const float* input, const Window& window,
                                            const float* packedWeights, const float* bias,
                                            int outChannels, Activation activation,
                                            const float* residual, float* scratch, float* output) {
  const auto ci = static_cast<std::size_t>(window.channels);
  const auto co = static_cast<std::size_t>(outChannels);
  const auto inWidth = static_cast<std::size_t>(window.inWidth);
  if (window.kernelHeight == 1 && window.kernelWidth == 1 && window.strideHeight == 1 &&
      window.strideWidth == 1 && window.padTop == 0 && window.padLeft == 0 &&
      window.outHeight == window.inHeight && window.outWidth == window.inWidth) {
    const PixelInputs pixels{input, ci, 1, 0, ci};
    convRows<V, kRows>(pixels, static_cast<std::size_t>(window.inHeight) * inWidth, packedWeights,
                       bias, outChannels, activation, residual, output);
    return;
  }
  const int stride = window.strideWidth;
  const auto [inside0, inside1] = insideColumns(window);
  for (int oy = 0; oy < window.outHeight; ++oy) {
    const int top = oy * window.strideHeight - window.padTop;
    if (top < 0 || top + window.kernelHeight > window.inHeight || inside1 <= inside0) {
      convolveGathered<V, kRows>(input, window, packedWeights, bias, outChannels, activation,
                                 residual, scratch, output, oy, 0, window.outWidth);
      continue;
    }
    convolveGathered<V, kRows>(input, window, packedWeights, bias, outChannels, activation,
                               residual, scratch, output, oy, 0, inside0);
    const int left = inside0 * stride - window.padLeft;
    const PixelInputs inPlace{
        input + (static_cast<std::size_t>(top) * inWidth + static_cast<std::size_t>(left)) * ci,
        static_cast<std::size_t>(stride) * ci, static_cast<std::size_t>(window.kernelHeight),
        inWidth * ci, static_cast<std::size_t>(window.kernelWidth) * ci};
    const std::size_t offset = (static_cast<std::size_t>(oy) * window.outWidth + inside0) * co;
    convRows<V, kRows>(inPlace, static_cast<std::size_t>(inside1 - inside0), packedWeights, bias,
                       outChannels, activation, residual != nullptr ? residual + offset : nullptr,
                       output + offset);
    convolveGathered<V, kRows>(input, window, packedWeights, bias, outChannels, activation,
                               residual, scratch, output, oy, inside1, window.outWidth);
  }
}

// One output pixel of a depthwise convolution, any window: the taps that fall inside the input,
// eight channels at a time.
template <class V>
[[gnu::always_inline]] inline void depthwisePixel(const float* input, const Window& window,
                                                  const float* packedWeights, const float* bias,
                                                  Activation activation, int oy, int ox,
                                                  float* output) {
  const auto channels = static_cast<std::size_t>(window.channels);
  const int top = oy * window.strideHeight - window.padTop;
  const int ky0 = std::max(0, -top);
  const int ky1 = std::min(window.kernelHeight, window.inHeight - top);
  const int left = ox * window.strideWidth - window.padLeft;
  const int kx0 = std::max(0, -left);
  const int kx1 = std::min(window.kernelWidth, window.inWidth - left);
  const std::size_t taps = static_cast<std::size_t>(window.kernelHeight) * window.kernelWidth;
  float* out = output + (static_cast<std::size_t>(oy) * window.outWidth + ox) * channels;
  for (std::size_t c = 0; c < channels; c += 8) {
    const float* w = packedWeights + c * taps;
    const int valid = static_cast<int>(std::min<std::size_t>(8, channels - c));
    V sum = loadV<V>(bias + c);
    for (int ky = ky0; ky < ky1; ++ky) {
      for (int kx = kx0; kx < kx1; ++kx) {
        const float* in =
            input + (static_cast<std::size_t>(top + ky) * window.inWidth + left + kx) * channels +
            c;
        const V tap = loadV<V>(w + (static_cast<std::size_t>(ky) * window.kernelWidth + kx) * 8);
        if (valid == 8) {
          sum += loadV<V>(in) * tap;
        } else {
          V value{};
          std::memcpy(&value, in, sizeof(float) * static_cast<std::size_t>(valid));
          sum += value * tap;
        }
      }
    }
    storePartV(out + c, activateV(sum, activation), valid);
  }
}

// The register tile of the depthwise convolutions: kTile neighbouring output pixels of one row ×
// eight channels, for a kKernel-wide window of stride kStride that lies inside the input
// horizontally. Each kernel row loads the input columns the tile's windows cover once and its
// kKernel weights once, and every input column serves each window it falls in.
template <class V, int kKernel, int kStride, int kTile>
[[gnu::always_inline]] inline void depthwiseTile(const float* input, const Window& window,
                                                 const float* packedWeights, const float* bias,
                                                 Activation activation, int oy, int ox,
                                                 float* output) {
  constexpr int kColumns = (kTile - 1) * kStride + kKernel;
  const auto channels = static_cast<std::size_t>(window.channels);
  const int top = oy * window.strideHeight - window.padTop;
  const int ky0 = std::max(0, -top);
  const int ky1 = std::min(window.kernelHeight, window.inHeight - top);
  const int left = ox * kStride - window.padLeft;
  const std::size_t taps = static_cast<std::size_t>(window.kernelHeight) * kKernel;
  float* out = output + (static_cast<std::size_t>(oy) * window.outWidth + ox) * channels;
  for (std::size_t c = 0; c < channels; c += 8) {
    const float* w = packedWeights + c * taps;
    V sum[kTile];
    const V b = loadV<V>(bias + c);
    for (int t = 0; t < kTile; ++t)
      sum[t] = b;
    for (int ky = ky0; ky < ky1; ++ky) {
      const float* in =
          input + (static_cast<std::size_t>(top + ky) * window.inWidth + left) * channels + c;
      const float* wk = w + static_cast<std::size_t>(ky) * kKernel * 8;
      V column[kColumns];
      for (int i = 0; i < kColumns; ++i)
        column[i] = loadV<V>(in + static_cast<std::size_t>(i) * channels);
      for (int kx = 0; kx < kKernel; ++kx) {
        const V tap = loadV<V>(wk + kx * 8);
        for (int t = 0; t < kTile; ++t)
          sum[t] += column[t * kStride + kx] * tap;
      }
    }
    for (int t = 0; t < kTile; ++t)
      storeV(out + static_cast<std::size_t>(t) * channels + c, activateV(sum[t], activation));
  }
}

// One output row of a depthwise convolution: tiles where the windows lie inside the input
// horizontally, single pixels at the edges. Only for channels in whole vectors.
template <class V, int kKernel, int kStride, int kTile>
[[gnu::always_inline]] inline void depthwiseRow(const float* input, const Window& window,
                                                const float* packedWeights, const float* bias,
                                                Activation activation, int oy, float* output) {
  const auto [inside0, inside1] = insideColumns(window);
  int ox = 0;
  for (; ox < inside0; ++ox)
    depthwisePixel<V>(input, window, packedWeights, bias, activation, oy, ox, output);
  for (; ox + kTile <= inside1; ox += kTile) {
    depthwiseTile<V, kKernel, kStride, kTile>(input, window, packedWeights, bias, activation, oy,
                                              ox, output);
  }
  for (; ox < inside1; ++ox) {
    depthwiseTile<V, kKernel, kStride, 1>(input, window, packedWeights, bias, activation, oy, ox,
                                          output);
  }
  for (; ox < window.outWidth; ++ox)
    depthwisePixel<V>(input, window, packedWeights, bias, activation, oy, ox, output);
}

template <class V, int kTile>
[[gnu::always_inline]] inline void depthwise(const float* input, const Window& window,
                                             const float* packedWeights, const float* bias,
                                             Activation activation, float* output) {
  const bool vectors = window.channels % 8 == 0;
  const bool square =
      window.kernelHeight == window.kernelWidth && window.strideHeight == window.strideWidth;
  for (int oy = 0; oy < window.outHeight; ++oy) {
    if (vectors && square && window.kernelWidth == 5 && window.strideWidth == 1) {
      depthwiseRow<V, 5, 1, kTile>(input, window, packedWeights, bias, activation, oy, output);
    } else if (vectors && square && window.kernelWidth == 5 && window.strideWidth == 2) {
      depthwiseRow<V, 5, 2, kTile>(input, window, packedWeights, bias, activation, oy, output);
    } else if (vectors && square && window.kernelWidth == 3 && window.strideWidth == 1) {
      depthwiseRow<V, 3, 1, kTile>(input, window, packedWeights, bias, activation, oy, output);
    } else if (vectors && square && window.kernelWidth == 3 && window.strideWidth == 2) {
      depthwiseRow<V, 3, 2, kTile>(input, window, packedWeights, bias, activation, oy, output);
    } else {
      for (int ox = 0; ox < window.outWidth; ++ox)
        depthwisePixel<V>(input, window, packedWeights, bias, activation, oy, ox, output);
    }
  }
}

}  // namespace

std::size_t packedConvWeightFloats(int outChannels, int taps, int inChannels) {
  std::size_t columns = 0;
  for (int o0 = 0; o0 < outChannels; o0 += convBlockWidth(o0, outChannels))
    columns += static_cast<std::size_t>(convBlockWidth(o0, outChannels));
  return columns * static_cast<std::size_t>(taps) * static_cast<std::size_t>(inChannels);
}

void packConvWeights(const float* weights, int outChannels, int taps, int inChannels,
                     float* packed) {
  const std::size_t k = static_cast<std::size_t>(taps) * static_cast<std::size_t>(inChannels);
  for (int o0 = 0; o0 < outChannels; o0 += convBlockWidth(o0, outChannels)) {
    const int width = convBlockWidth(o0, outChannels);
    for (std::size_t i = 0; i < k; ++i) {
      for (int j = 0; j < width; ++j) {
        const int o = o0 + j;
        // [out][row][column][in] holds output o's weight of tap·in i at o · k + i.
        *packed++ = o < outChannels ? weights[static_cast<std::size_t>(o) * k + i] : 0.0f;
      }
    }
  }
}

std::size_t packedDepthwiseWeightFloats(int channels, int taps) {
  return static_cast<std::size_t>(paddedChannels(channels)) * static_cast<std::size_t>(taps);
}

void packDepthwiseWeights(const float* weights, int channels, int taps, float* packed) {
  for (int c0 = 0; c0 < channels; c0 += kVectorFloats) {
    for (int t = 0; t < taps; ++t) {
      for (int j = 0; j < kVectorFloats; ++j) {
        const int c = c0 + j;
        *packed++ = c < channels ? weights[static_cast<std::size_t>(t) * channels + c] : 0.0f;
      }
    }
  }
}

void padBias(const float* bias, int count, float* padded) {
  for (int i = 0; i < paddedChannels(count); ++i)
    padded[i] = bias != nullptr && i < count ? bias[i] : 0.0f;
}

void maxPool2d(const float* input, const Window& window, float* output) {
  const auto channels = static_cast<std::size_t>(window.channels);
  for (int oy = 0; oy < window.outHeight; ++oy) {
    for (int ox = 0; ox < window.outWidth; ++ox) {
      float* __restrict out =
          output + (static_cast<std::size_t>(oy) * window.outWidth + ox) * channels;
      std::fill(out, out + channels, -std::numeric_limits<float>::infinity());
      for (int ky = 0; ky < window.kernelHeight; ++ky) {
        const int iy = oy * window.strideHeight - window.padTop + ky;
        if (iy < 0 || iy >= window.inHeight) continue;
        for (int kx = 0; kx < window.kernelWidth; ++kx) {
          const int ix = ox * window.strideWidth - window.padLeft + kx;
          if (ix < 0 || ix >= window.inWidth) continue;
          const float* __restrict in =
              input + (static_cast<std::size_t>(iy) * window.inWidth + ix) * channels;
          for (std::size_t c = 0; c < channels; ++c)
            out[c] = std::max(out[c], in[c]);
        }
      }
    }
  }
}

[[gnu::always_inline]] inline void addBody(const float* a, const float* b, std::size_t count,
                                           Activation activation, float* output) {
  for (std::size_t i = 0; i < count; ++i)
    output[i] = activate(a[i] + b[i], activation);
}

[[gnu::always_inline]] inline void preluBody(const float* input, std::size_t pixels, int channels,
                                             const float* alpha, float* output) {
  const auto c = static_cast<std::size_t>(channels);
  for (std::size_t p = 0; p < pixels; ++p) {
    const float* __restrict in = input + p * c;
    float* __restrict out = output + p * c;
    // Branch-free, so that it vectorises: max(x, 0) + alpha · min(x, 0).
    for (std::size_t i = 0; i < c; ++i) {
      out[i] = std::max(in[i], 0.0f) + alpha[i] * std::min(in[i], 0.0f);
    }
  }
}

void pad(const float* input, int height, int width, int channels, const Padding& padding,
         float* output) {
  const int outHeight = height + padding.before[0] + padding.after[0];
  const int outWidth = width + padding.before[1] + padding.after[1];
  const int outChannels = channels + padding.before[2] + padding.after[2];
  const std::size_t total = static_cast<std::size_t>(outHeight) * outWidth * outChannels;
  std::fill(output, output + total, 0.0f);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const float* in = input + (static_cast<std::size_t>(y) * width + x) * channels;
      float* out =
          output +
          (static_cast<std::size_t>(y + padding.before[0]) * outWidth + x + padding.before[1]) *
              outChannels +
          padding.before[2];
      std::memcpy(out, in, sizeof(float) * static_cast<std::size_t>(channels));
    }
  }
}

void resizeBilinear(const float* input, int height, int width, int channels, int outHeight,
                    int outWidth, SampleCentres centres, float* output) {
  auto scaleOf = [centres](int in, int out) {
    if (centres == SampleCentres::corners && out > 1) {
      return static_cast<float>(in - 1) / static_cast<float>(out - 1);
    }
    return static_cast<float>(in) / static_cast<float>(out);
  };
  auto source = [centres](int at, float scale) {
    return centres == SampleCentres::halfPixel ? (static_cast<float>(at) + 0.5f) * scale - 0.5f
                                               : static_cast<float>(at) * scale;
  };
  const float scaleY = scaleOf(height, outHeight);
  const float scaleX = scaleOf(width, outWidth);
  const auto c = static_cast<std::size_t>(channels);
  for (int oy = 0; oy < outHeight; ++oy) {
    const float sy = source(oy, scaleY);
    const float fy = std::floor(sy);
    const int y0 = std::clamp(static_cast<int>(fy), 0, height - 1);
    const int y1 = std::clamp(static_cast<int>(std::ceil(sy)), 0, height - 1);
    const float ty = sy - fy;
    for (int ox = 0; ox < outWidth; ++ox) {
      const float sx = source(ox, scaleX);
      const float fx = std::floor(sx);
      const int x0 = std::clamp(static_cast<int>(fx), 0, width - 1);
      const int x1 = std::clamp(static_cast<int>(std::ceil(sx)), 0, width - 1);
      const float tx = sx - fx;
      const float* a = input + (static_cast<std::size_t>(y0) * width + x0) * c;
      const float* b = input + (static_cast<std::size_t>(y0) * width + x1) * c;
      const float* d = input + (static_cast<std::size_t>(y1) * width + x0) * c;
      const float* e = input + (static_cast<std::size_t>(y1) * width + x1) * c;
      float* out = output + (static_cast<std::size_t>(oy) * outWidth + ox) * c;
      for (std::size_t i = 0; i < c; ++i) {
        const float top = a[i] + (b[i] - a[i]) * tx;
        const float bottom = d[i] + (e[i] - d[i]) * tx;
        out[i] = top + (bottom - top) * ty;
      }
    }
  }
}

void concatenate(const float* const* inputs, const std::size_t* inner, int count, std::size_t outer,
                 float* output) {
  for (std::size_t block = 0; block < outer; ++block) {
    for (int i = 0; i < count; ++i) {
      std::memcpy(output, inputs[i] + block * inner[i], sizeof(float) * inner[i]);
      output += inner[i];
    }
  }
}

void meanOverPixels(const float* input, std::size_t pixels, int channels, float* output) {
  const auto c = static_cast<std::size_t>(channels);
  std::fill(output, output + c, 0.0f);
  for (std::size_t p = 0; p < pixels; ++p) {
    for (std::size_t i = 0; i < c; ++i)
      output[i] += input[p * c + i];
  }
  const float scale = pixels > 0 ? 1.0f / static_cast<float>(pixels) : 0.0f;
  for (std::size_t i = 0; i < c; ++i)
    output[i] *= scale;
}

void fullyConnected(const float* input, int inputs, const float* weights, const float* bias,
                    int outputs, Activation activation, float* output) {
  const auto n = static_cast<std::size_t>(inputs);
  for (int o = 0; o < outputs; ++o) {
    const float* __restrict w = weights + static_cast<std::size_t>(o) * n;
    float sum = 0.0f;
    for (std::size_t i = 0; i < n; ++i)
      sum += input[i] * w[i];
    output[o] = activate(sum + (bias != nullptr ? bias[o] : 0.0f), activation);
  }
}

void logistic(const float* input, std::size_t count, float* output) {
  for (std::size_t i = 0; i < count; ++i)
    output[i] = 1.0f / (1.0f + std::exp(-input[i]));
}

namespace {

// Each build of a kernel is its body compiled for that processor: the bodies are inlined into
// these functions, so that everything they call is compiled for the same processor. The AVX2
// build's convolution tile holds 6 pixels × 16 channels of sums (12 of its 16 vector registers)
// and its depthwise tile 4 pixels; the baseline build, whose eight floats take two of its 16
// registers, 2 pixels each.
#if defined(__x86_64__) && defined(__GNUC__)
#define MV_AVX2 __attribute__((target("avx2,fma")))
constexpr int kAvx2ConvRows = 6;
constexpr int kAvx2DepthwiseTile = 4;
#endif
constexpr int kBaselineConvRows = 2;
constexpr int kBaselineDepthwiseTile = 2;

#define MV_CONV_PARAMETERS                                                                 \
  const float *input, const Window &window, const float *packedWeights, const float *bias, \
      int outChannels, Activation activation, const float *residual, float *scratch, float *output
#define MV_CONV_ARGUMENTS \
  input, window, packedWeights, bias, outChannels, activation, residual, scratch, output
#define MV_DEPTHWISE_PARAMETERS                                                            \
  const float *input, const Window &window, const float *packedWeights, const float *bias, \
      Activation activation, float *output
#define MV_DEPTHWISE_ARGUMENTS input, window, packedWeights, bias, activation, output
#define MV_ADD_PARAMETERS \
  const float *a, const float *b, std::size_t count, Activation activation, float *output
#define MV_ADD_ARGUMENTS a, b, count, activation, output
#define MV_PRELU_PARAMETERS \
  const float *input, std::size_t pixels, int channels, const float *alpha, float *output
#define MV_PRELU_ARGUMENTS input, pixels, channels, alpha, output

void conv2dBaseline(MV_CONV_PARAMETERS) {
  convolve<Float4x2, kBaselineConvRows>(MV_CONV_ARGUMENTS);
}
void depthwiseConv2dBaseline(MV_DEPTHWISE_PARAMETERS) {
  depthwise<Float4x2, kBaselineDepthwiseTile>(MV_DEPTHWISE_ARGUMENTS);
}
void addBaseline(MV_ADD_PARAMETERS) {
  addBody(MV_ADD_ARGUMENTS);
}
void preluBaseline(MV_PRELU_PARAMETERS) {
  preluBody(MV_PRELU_ARGUMENTS);
}
constexpr KernelTable kBaselineTable{KernelIsa::baseline, conv2dBaseline, depthwiseConv2dBaseline,
                                     addBaseline, preluBaseline};

#if defined(MV_AVX2)
MV_AVX2 void conv2dAvx2(MV_CONV_PARAMETERS) {
  convolve<Float8, kAvx2ConvRows>(MV_CONV_ARGUMENTS);
}
MV_AVX2 void depthwiseConv2dAvx2(MV_DEPTHWISE_PARAMETERS) {
  depthwise<Float8, kAvx2DepthwiseTile>(MV_DEPTHWISE_ARGUMENTS);
}
MV_AVX2 void addAvx2(MV_ADD_PARAMETERS) {
  addBody(MV_ADD_ARGUMENTS);
}
MV_AVX2 void preluAvx2(MV_PRELU_PARAMETERS) {
  preluBody(MV_PRELU_ARGUMENTS);
}
constexpr KernelTable kAvx2Table{KernelIsa::avx2, conv2dAvx2, depthwiseConv2dAvx2, addAvx2,
                                 preluAvx2};
#endif

}  // namespace

bool kernelIsaSupported(KernelIsa isa) {
  switch (isa) {
    case KernelIsa::baseline: return true;
    case KernelIsa::avx2:
#if defined(MV_AVX2)
    {
      // GCC's target_clones with "arch=haswell" is not used: it dispatches on the processor
      // model, so a newer model than Haswell would get the baseline build.
      static const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
      return supported;
    }
#else
      return false;
#endif
  }
  return false;
}

KernelIsa bestKernelIsa() {
  return kernelIsaSupported(KernelIsa::avx2) ? KernelIsa::avx2 : KernelIsa::baseline;
}

const KernelTable& kernelTable(KernelIsa isa) {
  MV_ASSERT(kernelIsaSupported(isa), "tensor_kernels::kernelTable(): build not supported here");
#if defined(MV_AVX2)
  if (isa == KernelIsa::avx2) return kAvx2Table;
#endif
  return kBaselineTable;
}

void conv2d(MV_CONV_PARAMETERS) {
  kernelTable(bestKernelIsa()).conv2d(MV_CONV_ARGUMENTS);
}
void depthwiseConv2d(MV_DEPTHWISE_PARAMETERS) {
  kernelTable(bestKernelIsa()).depthwiseConv2d(MV_DEPTHWISE_ARGUMENTS);
}
void add(MV_ADD_PARAMETERS) {
  kernelTable(bestKernelIsa()).add(MV_ADD_ARGUMENTS);
}
void prelu(MV_PRELU_PARAMETERS) {
  kernelTable(bestKernelIsa()).prelu(MV_PRELU_ARGUMENTS);
}

}  // namespace mistvale::tensor_kernels
