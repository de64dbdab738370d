/*
 * Checks the tensor kernels against results worked out independently of them. The two convolution
 * tests fill inputs, weights and biases with repeatable random values, pack the weights and pad
 * the bias with the kernels' own helpers, run a kernel from the table of each supported build, and
 * compare every output value with a plain loop over the unpacked weights. Packing has to come
 * before the call, because the kernels take the packed weights and padded bias while the reference
 * loops read the originals. The remaining tests call the namespace's functions directly on tiny
 * inputs whose results can be worked out by hand.
 */
#include "core/handpose/tensor_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace mistvale {
namespace {

namespace k = tensor_kernels;

// The generator is seeded from the argument alone, so a failing case fails again with the same
// numbers. Callers give input, weights, bias and residual different seeds; with a shared seed the
// shorter arrays would repeat the start of the longer ones.
std::vector<float> randomValues(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::vector<float> values(count);
  for (float& v : values)
    v = value(random);
  return values;
}

// The builds of the kernels this processor runs: the baseline one always, the AVX2 one where
// supported. Every arithmetic kernel is checked in each.
std::vector<k::KernelIsa> supportedBuilds() {
  std::vector<k::KernelIsa> builds = {k::KernelIsa::baseline};
  // The support check must come first: running AVX2 instructions on a processor without them ends
  // the whole test program instead of failing one case.
  if (k::kernelIsaSupported(k::KernelIsa::avx2)) builds.push_back(k::KernelIsa::avx2);
  return builds;
}

// Labels the failure trace. Anything other than avx2 is called the baseline, so a further build
// would need its own branch here.
const char* nameOf(k::KernelIsa isa) {
  return isa == k::KernelIsa::avx2 ? "AVX2 build" : "baseline build";
}

float activated(float sum, k::Activation activation) {
  if (activation == k::Activation::relu) return std::max(sum, 0.0f);
  if (activation == k::Activation::relu6) return std::clamp(sum, 0.0f, 6.0f);
  return sum;
}

// The output size is written out by hand, and there is no bottom or right padding field: whatever
// part of a window passes those edges counts as zeros. With height 9, kernel 5, stride 2, padTop 1
// and outHeight 5, the last output row starts at input row 4·2 − 1 = 7 and covers rows 7 to 11, of
// which 9 to 11 lie outside.
struct ConvCase {
  const char* name;
  int height, width, inChannels, outChannels, kernel, stride, padTop, padLeft, outHeight, outWidth;
  k::Activation activation;
  bool residual = false;
};

// Straight from the definition: out[y][x][o] = bias[o] + Σ in[y·s − p + ky][x·s − p + kx][c] ·
// w[o][ky][kx][c], with zeros outside the input, plus the residual, then the activation.
float referenceConv(const std::vector<float>& in, const std::vector<float>& w,
                    const std::vector<float>& bias, const std::vector<float>& residual,
                    const ConvCase& c, int y, int x, int o) {
  float sum = bias[o];
  for (int ky = 0; ky < c.kernel; ++ky) {
    for (int kx = 0; kx < c.kernel; ++kx) {
      const int iy = y * c.stride - c.padTop + ky;
      const int ix = x * c.stride - c.padLeft + kx;
      // Skipping a tap outside the input is the same as multiplying its weight by zero, which is
      // how padding is defined here.
      if (iy < 0 || ix < 0 || iy >= c.height || ix >= c.width) continue;
      for (int ch = 0; ch < c.inChannels; ++ch) {
        // Input channels are interleaved per pixel, and the weights run output channel first, then
        // kernel row, kernel column and input channel. This is the unpacked order that
        // packConvWeights is given too.
        sum += in[(iy * c.width + ix) * c.inChannels + ch] *
               w[((o * c.kernel + ky) * c.kernel + kx) * c.inChannels + ch];
      }
    }
  }
  // The residual has the output's own layout and joins before the activation, so relu and relu6
  // limit the complete sum. Adding it afterwards would give other values wherever the clamp takes
  // effect.
  if (!residual.empty()) sum += residual[(y * c.outWidth + x) * c.outChannels + o];
  return activated(sum, c.activation);
}

TEST(TensorKernels, ConvolutionMatchesItsDefinition) {
  using A = k::Activation;
  const ConvCase cases[] = {
      {"pointwise, pixels not a multiple of the tile", 3, 5, 7, 9, 1, 1, 0, 0, 3, 5, A::none},
      {"pointwise, 2 outputs (a detector head)", 4, 4, 16, 2, 1, 1, 0, 0, 4, 4, A::none},
      {"pointwise, 36 outputs: two wide blocks and a narrow one", 5, 3, 8, 36, 1, 1, 0, 0, 5, 3,
       A::relu},
      {"pointwise, 24 outputs with a residual and relu", 7, 5, 16, 24, 1, 1, 0, 0, 7, 5, A::relu,
       true},
      {"pointwise, 30 outputs with a residual (a partial block)", 3, 3, 8, 30, 1, 1, 0, 0, 3, 3,
       A::relu6, true},
      {"pointwise, weights larger than the cache chunk", 4, 5, 256, 64, 1, 1, 0, 0, 4, 5, A::none},
      {"5x5 stride 2 same padding", 9, 8, 3, 4, 5, 2, 1, 1, 5, 4, A::relu},
      {"3x3 stride 1 same padding", 6, 6, 5, 6, 3, 1, 1, 1, 6, 6, A::relu6},
      {"3x3 stride 2, 24 outputs", 9, 9, 3, 24, 3, 2, 1, 1, 5, 5, A::none},
      {"2x2 valid", 4, 4, 2, 3, 2, 1, 0, 0, 3, 3, A::none},
      {"3x3 stride 2 wider than the input, no column inside", 5, 2, 8, 8, 3, 2, 1, 0, 3, 1,
       A::none},
  };
  for (const k::KernelIsa isa : supportedBuilds()) {
    SCOPED_TRACE(nameOf(isa));
    const k::KernelTable& kernels = k::kernelTable(isa);
    for (const ConvCase& c : cases) {
      SCOPED_TRACE(c.name);
      const auto in = randomValues(static_cast<std::size_t>(c.height * c.width * c.inChannels), 1);
      const int taps = c.kernel * c.kernel;
      const auto w = randomValues(static_cast<std::size_t>(c.outChannels * taps * c.inChannels), 2);
      const auto bias = randomValues(static_cast<std::size_t>(c.outChannels), 3);
      const std::size_t outCount = static_cast<std::size_t>(c.outHeight * c.outWidth) *
                                   static_cast<std::size_t>(c.outChannels);
      const auto residual = c.residual ? randomValues(outCount, 4) : std::vector<float>{};
      // The buffer sizes come from the kernels' own helpers, because the packed and padded layouts
      // may need more room than the plain arrays.
      std::vector<float> packed(k::packedConvWeightFloats(c.outChannels, taps, c.inChannels));
      k::packConvWeights(w.data(), c.outChannels, taps, c.inChannels, packed.data());
      std::vector<float> paddedBias(static_cast<std::size_t>(k::paddedChannels(c.outChannels)));
      k::padBias(bias.data(), c.outChannels, paddedBias.data());
      // The window is filled by position: input height, width and channels, kernel height and
      // width, the two strides, top and left padding, then output height and width. Swapping two
      // of these still compiles.
      k::Window window{c.height, c.width,  c.inChannels, c.kernel,    c.kernel,  c.stride,
                       c.stride, c.padTop, c.padLeft,    c.outHeight, c.outWidth};
      // One float past the output, to catch a store beyond its last channel.
      std::vector<float> out(outCount + 1, 123.0f);
      std::vector<float> scratch(k::convScratchFloats(window));
      kernels.conv2d(in.data(), window, packed.data(), paddedBias.data(), c.outChannels,
                     c.activation, c.residual ? residual.data() : nullptr, scratch.data(),
                     out.data());
      for (int y = 0; y < c.outHeight; ++y) {
        for (int x = 0; x < c.outWidth; ++x) {
          for (int o = 0; o < c.outChannels; ++o) {
            // Each output here sums up to 256 products (the 256-channel pointwise case), against
            // 25 at most in the depthwise test, so rounding has more room to grow and the
            // tolerance is ten times wider. A mismatch ends the test at once, leaving later cases
            // and builds unrun.
            ASSERT_NEAR(out[static_cast<std::size_t>((y * c.outWidth + x) * c.outChannels + o)],
                        referenceConv(in, w, bias, residual, c, y, x, o), 1e-4f)
                << "at " << y << "," << x << "," << o;
          }
        }
      }
      EXPECT_EQ(out.back(), 123.0f);
    }
  }
}

TEST(TensorKernels, DepthwiseConvolutionMatchesItsDefinition) {
  // One pad value serves as both top and left padding, and the number of output channels equals
  // the number of input channels.
  struct Case {
    const char* name;
    int height, width, channels, kernel, stride, pad, outHeight, outWidth;
    k::Activation activation;
  };
  // Windows crossing every edge; rows wide enough for the tiles of four pixels and their rest;
  // 13 channels for a block of eight and a partial one.
  const Case cases[] = {
      {"5x5 stride 2, 13 channels", 7, 6, 13, 5, 2, 2, 4, 3, k::Activation::relu},
      {"5x5 stride 1, 16 channels", 9, 14, 16, 5, 1, 2, 9, 14, k::Activation::none},
      {"5x5 stride 2, 24 channels", 10, 19, 24, 5, 2, 1, 5, 10, k::Activation::relu6},
      {"3x3 stride 1, 8 channels", 6, 11, 8, 3, 1, 1, 6, 11, k::Activation::relu},
      {"3x3 stride 2, 16 channels", 8, 17, 16, 3, 2, 0, 4, 8, k::Activation::none},
      {"3x3 stride 1, 12 channels", 5, 9, 12, 3, 1, 1, 5, 9, k::Activation::none},
      {"5x5 stride 2 wider than the input, no column inside", 6, 4, 8, 5, 2, 0, 1, 1,
       k::Activation::none},
  };
  for (const k::KernelIsa isa : supportedBuilds()) {
    SCOPED_TRACE(nameOf(isa));
    const k::KernelTable& kernels = k::kernelTable(isa);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const int taps = c.kernel * c.kernel;
      const auto in = randomValues(static_cast<std::size_t>(c.height * c.width * c.channels), 4);
      const auto w = randomValues(static_cast<std::size_t>(taps * c.channels), 5);
      const auto bias = randomValues(static_cast<std::size_t>(c.channels), 6);
      std::vector<float> packed(k::packedDepthwiseWeightFloats(c.channels, taps));
      k::packDepthwiseWeights(w.data(), c.channels, taps, packed.data());
      std::vector<float> paddedBias(static_cast<std::size_t>(k::paddedChannels(c.channels)));
      k::padBias(bias.data(), c.channels, paddedBias.data());
      k::Window window{c.height, c.width, c.channels, c.kernel,    c.kernel,  c.stride,
                       c.stride, c.pad,   c.pad,      c.outHeight, c.outWidth};
      const std::size_t outCount =
          static_cast<std::size_t>(c.outHeight * c.outWidth) * static_cast<std::size_t>(c.channels);
      std::vector<float> out(outCount + 1, 123.0f);
      kernels.depthwiseConv2d(in.data(), window, packed.data(), paddedBias.data(), c.activation,
                              out.data());
      for (int y = 0; y < c.outHeight; ++y) {
        for (int x = 0; x < c.outWidth; ++x) {
          for (int ch = 0; ch < c.channels; ++ch) {
            float sum = bias[static_cast<std::size_t>(ch)];
            for (int ky = 0; ky < c.kernel; ++ky) {
              for (int kx = 0; kx < c.kernel; ++kx) {
                const int iy = y * c.stride - c.pad + ky, ix = x * c.stride - c.pad + kx;
                if (iy < 0 || ix < 0 || iy >= c.height || ix >= c.width) continue;
                // The weights hold one value per tap and channel, with the channel varying
                // fastest. There is no loop over input channels, since each output channel reads
                // only its own.
                sum += in[static_cast<std::size_t>((iy * c.width + ix) * c.channels + ch)] *
                       w[static_cast<std::size_t>((ky * c.kernel + kx) * c.channels + ch)];
              }
            }
            ASSERT_NEAR(out[static_cast<std::size_t>((y * c.outWidth + x) * c.channels + ch)],
                        activated(sum, c.activation), 1e-5f)
                << "at " << y << "," << x << "," << ch;
          }
        }
      }
      // The extra float must still hold its exact fill value; a full vector store for the partial
      // block of 13 or 12 channels could overwrite it at the last pixel.
      EXPECT_EQ(out.back(), 123.0f);
    }
  }
}

TEST(TensorKernels, DepthwiseConvolutionFiltersEachChannelAlone) {
  // One channel of ones with a kernel of ones counts the input pixels under the window; the
  // second channel is scaled by its centre tap only.
  constexpr int kSize = 4;
  std::vector<float> in(kSize * kSize * 2);
  for (int p = 0; p < kSize * kSize; ++p) {
    // Channel 0 is constant and channel 1 holds the pixel's index, so any mixing of the two shifts
    // the expected results.
    in[p * 2] = 1.0f;
    in[p * 2 + 1] = static_cast<float>(p);
  }
  std::vector<float> weights(3 * 3 * 2, 0.0f);
  for (int t = 0; t < 9; ++t)
    weights[t * 2] = 1.0f;
  // Tap 4 is the middle of the 3×3 kernel, and with two interleaved channels its weight for
  // channel 1 sits at index 4·2 + 1 = 9.
  weights[4 * 2 + 1] = 2.0f;
  const float bias[2] = {0.5f, 0.0f};
  std::vector<float> packed(k::packedDepthwiseWeightFloats(2, 9));
  k::packDepthwiseWeights(weights.data(), 2, 9, packed.data());
  std::vector<float> paddedBias(static_cast<std::size_t>(k::paddedChannels(2)));
  k::padBias(bias, 2, paddedBias.data());
  k::Window window{kSize, kSize, 2, 3, 3, 1, 1, 1, 1, kSize, kSize};
  std::vector<float> out(in.size());
  k::depthwiseConv2d(in.data(), window, packed.data(), paddedBias.data(), k::Activation::none,
                     out.data());
  struct Expect {
    int y, x;
    float count;
  };
  // With padding 1, the window at corner (0, 0) covers 2×2 input pixels, at the edge (0, 1) 2×3,
  // and at (1, 1) all nine. The bias of 0.5 then makes the corner output 4.5.
  const Expect expects[] = {{0, 0, 4.0f}, {0, 1, 6.0f}, {1, 1, 9.0f}, {3, 3, 4.0f}};
  for (const Expect& e : expects) {
    EXPECT_FLOAT_EQ(out[(e.y * kSize + e.x) * 2], e.count + 0.5f);
    // Channel 1 has no bias and doubles the pixel under the centre tap: at (3, 3) the index is 15
    // and the output 30.
    EXPECT_FLOAT_EQ(out[(e.y * kSize + e.x) * 2 + 1], 2.0f * static_cast<float>(e.y * kSize + e.x));
  }
}

TEST(TensorKernels, ResizeSamplesAtHalfPixelCentres) {
  // A 2×2 single-channel image doubled: corner pixels keep their value, inner ones blend
  // three to one.
  const float in[4] = {0.0f, 4.0f, 8.0f, 12.0f};
  float out[16];
  // Output column x samples the input at (x + 0.5)/2 − 0.5, giving −0.25, 0.25, 0.75 and 1.25. The
  // outer two are held to columns 0 and 1, so the first row reads 0, 1, 3, 4.
  k::resizeBilinear(in, 2, 2, 1, 4, 4, k::SampleCentres::halfPixel, out);
  EXPECT_FLOAT_EQ(out[0], 0.0f);
  EXPECT_FLOAT_EQ(out[1], 1.0f);
  EXPECT_FLOAT_EQ(out[2], 3.0f);
  EXPECT_FLOAT_EQ(out[3], 4.0f);
  EXPECT_FLOAT_EQ(out[5], 3.0f);  // (0.75·0.75)·0 + … = 1 + 2
  EXPECT_FLOAT_EQ(out[15], 12.0f);
}

TEST(TensorKernels, PadAddsZeroChannelsAndPoolKeepsTheMaximum) {
  const float in[8] = {1, 2, 3, 4, 5, 6, 7, 8};  // 2×2 pixels × 2 channels
  k::Padding padding;
  // Index 2 is the channel axis. Only this entry is set, and the expected array gains no rows or
  // columns, so the test relies on the other entries starting at zero.
  padding.after[2] = 2;
  float padded[16];
  k::pad(in, 2, 2, 2, padding, padded);
  const float expectPadded[16] = {1, 2, 0, 0, 3, 4, 0, 0, 5, 6, 0, 0, 7, 8, 0, 0};
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(padded[i], expectPadded[i]) << i;
  // A single 2×2 window covers the whole image, and each channel is reduced separately: 1, 3, 5, 7
  // give 7 and 2, 4, 6, 8 give 8.
  k::Window window{2, 2, 2, 2, 2, 2, 2, 0, 0, 1, 1};
  float pooled[2];
  k::maxPool2d(in, window, pooled);
  EXPECT_EQ(pooled[0], 7.0f);
  EXPECT_EQ(pooled[1], 8.0f);
}

}  // namespace
}  // namespace mistvale
