#include "core/handpose/tensor_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// The hot kernels are built twice, for the baseline x86-64 and for processors with AVX2 and FMA
// (every x86 desktop processor since 2013), and the first call picks one by what the processor
// supports. GCC's target_clones with "arch=haswell" is not used: it dispatches on the processor
// model, so a newer model than Haswell gets the baseline build.
#if defined(__x86_64__) && defined(__GNUC__)
#define MV_KERNEL_DISPATCH(name, parameters, arguments)            \
  __attribute__((target("avx2,fma"))) void name##Avx2 parameters { \
    name##Body arguments;                                          \
  }                                                                \
  void name##Baseline parameters {                                 \
    name##Body arguments;                                          \
  }                                                                \
  void name parameters {                                           \
    (hasAvx2() ? name##Avx2 : name##Baseline) arguments;           \
  }
#else
#define MV_KERNEL_DISPATCH(name, parameters, arguments) \
  void name parameters {                                \
    name##Body arguments;                               \
  }
#endif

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

inline void activateRow(float* __restrict values, int count, Activation activation) {
  switch (activation) {
    case Activation::none: return;
    case Activation::relu:
      for (int i = 0; i < count; ++i)
        values[i] = std::max(values[i], 0.0f);
      return;
    case Activation::relu6:
      for (int i = 0; i < count; ++i)
        values[i] = std::min(std::max(values[i], 0.0f), 6.0f);
      return;
  }
}

inline void startRow(float* __restrict out, const float* __restrict bias, int count) {
  if (bias != nullptr) {
    for (int i = 0; i < count; ++i)
      out[i] = bias[i];
  } else {
    for (int i = 0; i < count; ++i)
      out[i] = 0.0f;
  }
}

// Eight floats as one value: GCC's vector extension, one AVX register in the AVX2 build and two
// SSE registers in the baseline one.
typedef float Float8 __attribute__((vector_size(32)));

[[gnu::always_inline]] inline Float8 load8(const float* from) {
  Float8 value;
  std::memcpy(&value, from, sizeof value);
  return value;
}

[[gnu::always_inline]] inline void store8(float* to, Float8 value) {
  std::memcpy(to, &value, sizeof value);
}

// Output channels per block of the matrix product: 4 pixels × 16 channels of sums stay in
// registers (eight AVX registers) while the loop runs over all input channels.
constexpr std::size_t kChannelBlock = 16;
constexpr std::size_t kPixelBlock = 4;

// A 1×1 convolution with stride 1 is a matrix product of the pixels by the weights. Blocks of
// 4 pixels × 16 output channels keep their sums in registers across the input channels; the
// channels left over after the last full block, and the pixels after the last group of four,
// take a plain loop along the output channels, which the compiler vectorises as well.
// Inlined into each build of conv2d, so that it is compiled for that build's processor (a
// separately cloned helper would be reached through the baseline build).
[[gnu::always_inline]] inline void pointwise(const float* __restrict input, std::size_t pixels,
                                             int inChannels, const float* __restrict weights,
                                             const float* __restrict bias, int outChannels,
                                             Activation activation, float* __restrict output) {
  const auto co = static_cast<std::size_t>(outChannels);
  const auto ci = static_cast<std::size_t>(inChannels);
  const std::size_t blockedChannels = co / kChannelBlock * kChannelBlock;
  std::size_t p = 0;
  for (; p + kPixelBlock <= pixels; p += kPixelBlock) {
    const float* in = input + p * ci;
    float* out = output + p * co;
    for (std::size_t o0 = 0; o0 < blockedChannels; o0 += kChannelBlock) {
      // Eight named vector sums, so that the compiler keeps them in registers.
      const Float8 b0 = bias != nullptr ? load8(bias + o0) : Float8{};
      const Float8 b1 = bias != nullptr ? load8(bias + o0 + 8) : Float8{};
      Float8 s00 = b0, s01 = b1, s10 = b0, s11 = b1, s20 = b0, s21 = b1, s30 = b0, s31 = b1;
      for (std::size_t c = 0; c < ci; ++c) {
        const float* w = weights + c * co + o0;
        const Float8 w0 = load8(w);
        const Float8 w1 = load8(w + 8);
        const float a0 = in[c], a1 = in[ci + c], a2 = in[2 * ci + c], a3 = in[3 * ci + c];
        s00 += a0 * w0;
        s01 += a0 * w1;
        s10 += a1 * w0;
        s11 += a1 * w1;
        s20 += a2 * w0;
        s21 += a2 * w1;
        s30 += a3 * w0;
        s31 += a3 * w1;
      }
      store8(out + o0, s00);
      store8(out + o0 + 8, s01);
      store8(out + co + o0, s10);
      store8(out + co + o0 + 8, s11);
      store8(out + 2 * co + o0, s20);
      store8(out + 2 * co + o0 + 8, s21);
      store8(out + 3 * co + o0, s30);
      store8(out + 3 * co + o0 + 8, s31);
    }
    if (blockedChannels < co) {
      const std::size_t rest = co - blockedChannels;
      for (std::size_t q = 0; q < kPixelBlock; ++q) {
        startRow(out + q * co + blockedChannels, bias != nullptr ? bias + blockedChannels : nullptr,
                 static_cast<int>(rest));
      }
      for (std::size_t c = 0; c < ci; ++c) {
        const float* __restrict w = weights + c * co + blockedChannels;
        for (std::size_t q = 0; q < kPixelBlock; ++q) {
          const float a = in[q * ci + c];
          float* __restrict o = out + q * co + blockedChannels;
          for (std::size_t j = 0; j < rest; ++j)
            o[j] += a * w[j];
        }
      }
    }
    activateRow(out, outChannels * static_cast<int>(kPixelBlock), activation);
  }
  for (; p < pixels; ++p) {
    float* __restrict o0 = output + p * co;
    startRow(o0, bias, outChannels);
    const float* i0 = input + p * ci;
    for (std::size_t c = 0; c < ci; ++c) {
      const float a0 = i0[c];
      const float* __restrict w = weights + c * co;
      for (std::size_t o = 0; o < co; ++o)
        o0[o] += a0 * w[o];
    }
    activateRow(o0, outChannels, activation);
  }
}

}  // namespace

[[gnu::always_inline]] inline void conv2dBody(const float* input, const Window& window,
                                              const float* packedWeights, const float* bias,
                                              int outChannels, Activation activation,
                                              float* scratch, float* output) {
  const auto ci = static_cast<std::size_t>(window.channels);
  const auto co = static_cast<std::size_t>(outChannels);
  if (window.kernelHeight == 1 && window.kernelWidth == 1 && window.strideHeight == 1 &&
      window.strideWidth == 1 && window.padTop == 0 && window.padLeft == 0 &&
      window.outHeight == window.inHeight && window.outWidth == window.inWidth) {
    pointwise(input, static_cast<std::size_t>(window.inHeight) * window.inWidth, window.channels,
              packedWeights, bias, outChannels, activation, output);
    return;
  }
  // Any other window: one output row at a time, its input patches are laid out as the rows of
  // a matrix (zeros where the window leaves the input), which the packed weights multiply as a
  // 1×1 convolution with kernel height × width × input channels channels.
  const std::size_t patch = static_cast<std::size_t>(window.kernelHeight) * window.kernelWidth * ci;
  for (int oy = 0; oy < window.outHeight; ++oy) {
    float* row = scratch;
    for (int ox = 0; ox < window.outWidth; ++ox) {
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
    pointwise(scratch, static_cast<std::size_t>(window.outWidth), static_cast<int>(patch),
              packedWeights, bias, outChannels, activation,
              output + static_cast<std::size_t>(oy) * window.outWidth * co);
  }
}

[[gnu::always_inline]] inline void depthwiseConv2dBody(const float* input, const Window& window,
                                                       const float* weights, const float* bias,
                                                       Activation activation, float* output) {
  const auto channels = static_cast<std::size_t>(window.channels);
  const std::size_t blocked = channels / 8 * 8;
  for (int oy = 0; oy < window.outHeight; ++oy) {
    // The kernel rows and columns that fall inside the input for this output pixel.
    const int top = oy * window.strideHeight - window.padTop;
    const int ky0 = std::max(0, -top);
    const int ky1 = std::min(window.kernelHeight, window.inHeight - top);
    for (int ox = 0; ox < window.outWidth; ++ox) {
      const int left = ox * window.strideWidth - window.padLeft;
      const int kx0 = std::max(0, -left);
      const int kx1 = std::min(window.kernelWidth, window.inWidth - left);
      float* out = output + (static_cast<std::size_t>(oy) * window.outWidth + ox) * channels;
      // Eight channels at a time with their sum in a register across the window's taps.
      for (std::size_t c = 0; c < blocked; c += 8) {
        Float8 sum = bias != nullptr ? load8(bias + c) : Float8{};
        for (int ky = ky0; ky < ky1; ++ky) {
          const float* in =
              input + (static_cast<std::size_t>(top + ky) * window.inWidth + left) * channels + c;
          const float* w =
              weights + static_cast<std::size_t>(ky) * window.kernelWidth * channels + c;
          for (int kx = kx0; kx < kx1; ++kx) {
            sum += load8(in + static_cast<std::size_t>(kx) * channels) *
                   load8(w + static_cast<std::size_t>(kx) * channels);
          }
        }
        store8(out + c, sum);
      }
      for (std::size_t c = blocked; c < channels; ++c) {
        float sum = bias != nullptr ? bias[c] : 0.0f;
        for (int ky = ky0; ky < ky1; ++ky) {
          for (int kx = kx0; kx < kx1; ++kx) {
            sum +=
                input[(static_cast<std::size_t>(top + ky) * window.inWidth + left + kx) * channels +
                      c] *
                weights[(static_cast<std::size_t>(ky) * window.kernelWidth + kx) * channels + c];
          }
        }
        out[c] = sum;
      }
      activateRow(out, window.channels, activation);
    }
  }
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

#if defined(__x86_64__) && defined(__GNUC__)
namespace {
bool hasAvx2() {
  static const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return supported;
}
}  // namespace
#endif

MV_KERNEL_DISPATCH(conv2d,
                   (const float* input, const Window& window, const float* packedWeights,
                    const float* bias, int outChannels, Activation activation, float* scratch,
                    float* output),
                   (input, window, packedWeights, bias, outChannels, activation, scratch, output))
MV_KERNEL_DISPATCH(depthwiseConv2d,
                   (const float* input, const Window& window, const float* weights,
                    const float* bias, Activation activation, float* output),
                   (input, window, weights, bias, activation, output))
MV_KERNEL_DISPATCH(add,
                   (const float* a, const float* b, std::size_t count, Activation activation,
                    float* output),
                   (a, b, count, activation, output))
MV_KERNEL_DISPATCH(prelu,
                   (const float* input, std::size_t pixels, int channels, const float* alpha,
                    float* output),
                   (input, pixels, channels, alpha, output))

}  // namespace mistvale::tensor_kernels
