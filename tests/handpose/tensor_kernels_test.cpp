#include "core/handpose/tensor_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace mistvale {
namespace {

namespace k = tensor_kernels;

std::vector<float> randomValues(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::vector<float> values(count);
  for (float& v : values)
    v = value(random);
  return values;
}

struct ConvCase {
  const char* name;
  int height, width, inChannels, outChannels, kernel, stride, padTop, padLeft, outHeight, outWidth;
  k::Activation activation;
};

// Straight from the definition: out[y][x][o] = bias[o] + Σ in[y·s − p + ky][x·s − p + kx][c] ·
// w[o][ky][kx][c], with zeros outside the input.
float referenceConv(const std::vector<float>& in, const std::vector<float>& w,
                    const std::vector<float>& bias, const ConvCase& c, int y, int x, int o) {
  float sum = bias[o];
  for (int ky = 0; ky < c.kernel; ++ky) {
    for (int kx = 0; kx < c.kernel; ++kx) {
      const int iy = y * c.stride - c.padTop + ky;
      const int ix = x * c.stride - c.padLeft + kx;
      if (iy < 0 || ix < 0 || iy >= c.height || ix >= c.width) continue;
      for (int ch = 0; ch < c.inChannels; ++ch) {
        sum += in[(iy * c.width + ix) * c.inChannels + ch] *
               w[((o * c.kernel + ky) * c.kernel + kx) * c.inChannels + ch];
      }
    }
  }
  if (c.activation == k::Activation::relu) sum = std::max(sum, 0.0f);
  if (c.activation == k::Activation::relu6) sum = std::clamp(sum, 0.0f, 6.0f);
  return sum;
}

TEST(TensorKernels, ConvolutionMatchesItsDefinition) {
  const ConvCase cases[] = {
      {"pointwise, pixels not a multiple of four", 3, 5, 7, 9, 1, 1, 0, 0, 3, 5,
       k::Activation::none},
      {"5x5 stride 2 same padding", 9, 8, 3, 4, 5, 2, 1, 1, 5, 4, k::Activation::relu},
      {"3x3 stride 1 same padding", 6, 6, 5, 6, 3, 1, 1, 1, 6, 6, k::Activation::relu6},
      {"3x3 stride 2, 24 outputs", 9, 9, 3, 24, 3, 2, 1, 1, 5, 5, k::Activation::none},
      {"2x2 valid", 4, 4, 2, 3, 2, 1, 0, 0, 3, 3, k::Activation::none},
  };
  for (const ConvCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto in = randomValues(static_cast<std::size_t>(c.height * c.width * c.inChannels), 1);
    const auto w = randomValues(
        static_cast<std::size_t>(c.outChannels * c.kernel * c.kernel * c.inChannels), 2);
    const auto bias = randomValues(static_cast<std::size_t>(c.outChannels), 3);
    // The graph packs the weights as [row][column][in][out].
    std::vector<float> packed(w.size());
    const int taps = c.kernel * c.kernel;
    for (int o = 0; o < c.outChannels; ++o) {
      for (int t = 0; t < taps; ++t) {
        for (int ch = 0; ch < c.inChannels; ++ch) {
          packed[(t * c.inChannels + ch) * c.outChannels + o] =
              w[(o * taps + t) * c.inChannels + ch];
        }
      }
    }
    k::Window window{c.height, c.width,  c.inChannels, c.kernel,    c.kernel,  c.stride,
                     c.stride, c.padTop, c.padLeft,    c.outHeight, c.outWidth};
    std::vector<float> out(static_cast<std::size_t>(c.outHeight * c.outWidth * c.outChannels));
    std::vector<float> scratch(k::convScratchFloats(window));
    k::conv2d(in.data(), window, packed.data(), bias.data(), c.outChannels, c.activation,
              scratch.data(), out.data());
    for (int y = 0; y < c.outHeight; ++y) {
      for (int x = 0; x < c.outWidth; ++x) {
        for (int o = 0; o < c.outChannels; ++o) {
          ASSERT_NEAR(out[(y * c.outWidth + x) * c.outChannels + o],
                      referenceConv(in, w, bias, c, y, x, o), 1e-4f)
              << "at " << y << "," << x << "," << o;
        }
      }
    }
  }
}

TEST(TensorKernels, DepthwiseConvolutionMatchesItsDefinition) {
  // 13 channels: one block of eight and five more; a 5×5 window of stride 2 crossing every edge.
  constexpr int kHeight = 7, kWidth = 6, kChannels = 13, kKernel = 5, kStride = 2, kPad = 2;
  constexpr int kOutHeight = 4, kOutWidth = 3;
  const auto in = randomValues(kHeight * kWidth * kChannels, 4);
  const auto w = randomValues(kKernel * kKernel * kChannels, 5);
  const auto bias = randomValues(kChannels, 6);
  k::Window window{kHeight, kWidth, kChannels, kKernel,    kKernel,  kStride,
                   kStride, kPad,   kPad,      kOutHeight, kOutWidth};
  std::vector<float> out(kOutHeight * kOutWidth * kChannels);
  k::depthwiseConv2d(in.data(), window, w.data(), bias.data(), k::Activation::relu, out.data());
  for (int y = 0; y < kOutHeight; ++y) {
    for (int x = 0; x < kOutWidth; ++x) {
      for (int c = 0; c < kChannels; ++c) {
        float sum = bias[c];
        for (int ky = 0; ky < kKernel; ++ky) {
          for (int kx = 0; kx < kKernel; ++kx) {
            const int iy = y * kStride - kPad + ky, ix = x * kStride - kPad + kx;
            if (iy < 0 || ix < 0 || iy >= kHeight || ix >= kWidth) continue;
            sum += in[(iy * kWidth + ix) * kChannels + c] * w[(ky * kKernel + kx) * kChannels + c];
          }
        }
        ASSERT_NEAR(out[(y * kOutWidth + x) * kChannels + c], std::max(sum, 0.0f), 1e-5f)
            << "at " << y << "," << x << "," << c;
      }
    }
  }
}

TEST(TensorKernels, DepthwiseConvolutionFiltersEachChannelAlone) {
  // One channel of ones with a kernel of ones counts the input pixels under the window; the
  // second channel is scaled by its centre tap only.
  constexpr int kSize = 4;
  std::vector<float> in(kSize * kSize * 2);
  for (int p = 0; p < kSize * kSize; ++p) {
    in[p * 2] = 1.0f;
    in[p * 2 + 1] = static_cast<float>(p);
  }
  std::vector<float> weights(3 * 3 * 2, 0.0f);
  for (int t = 0; t < 9; ++t)
    weights[t * 2] = 1.0f;
  weights[4 * 2 + 1] = 2.0f;
  const float bias[2] = {0.5f, 0.0f};
  k::Window window{kSize, kSize, 2, 3, 3, 1, 1, 1, 1, kSize, kSize};
  std::vector<float> out(in.size());
  k::depthwiseConv2d(in.data(), window, weights.data(), bias, k::Activation::none, out.data());
  struct Expect {
    int y, x;
    float count;
  };
  const Expect expects[] = {{0, 0, 4.0f}, {0, 1, 6.0f}, {1, 1, 9.0f}, {3, 3, 4.0f}};
  for (const Expect& e : expects) {
    EXPECT_FLOAT_EQ(out[(e.y * kSize + e.x) * 2], e.count + 0.5f);
    EXPECT_FLOAT_EQ(out[(e.y * kSize + e.x) * 2 + 1], 2.0f * static_cast<float>(e.y * kSize + e.x));
  }
}

TEST(TensorKernels, ResizeSamplesAtHalfPixelCentres) {
  // A 2×2 single-channel image doubled: corner pixels keep their value, inner ones blend
  // three to one.
  const float in[4] = {0.0f, 4.0f, 8.0f, 12.0f};
  float out[16];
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
  padding.after[2] = 2;
  float padded[16];
  k::pad(in, 2, 2, 2, padding, padded);
  const float expectPadded[16] = {1, 2, 0, 0, 3, 4, 0, 0, 5, 6, 0, 0, 7, 8, 0, 0};
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(padded[i], expectPadded[i]) << i;
  k::Window window{2, 2, 2, 2, 2, 2, 2, 0, 0, 1, 1};
  float pooled[2];
  k::maxPool2d(in, window, pooled);
  EXPECT_EQ(pooled[0], 7.0f);
  EXPECT_EQ(pooled[1], 8.0f);
}

}  // namespace
}  // namespace mistvale
