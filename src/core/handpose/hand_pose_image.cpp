/*
 * Resamples a camera frame into the square RGB float tensor a network reads. For each tensor
 * pixel, sampleIntoTensor() maps the centre into the frame, splits the position into a whole pixel
 * and a fraction, and blends the four surrounding pixels by weight. Samples whose four pixels lie
 * inside the frame take a short path; those at or past the edge go pixel by pixel through the
 * border rule. The frame must pass valid() first, since the loops rely on its size and row length.
 */
#include "core/handpose/hand_pose_image.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/base/assert.h"

namespace mistvale {
namespace {

struct Channels {
  int red, green, blue, step;
};

Channels channelsOf(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::rgb888: return {0, 1, 2, 3};
    case PixelLayout::bgrx8888: return {2, 1, 0, 4};
    case PixelLayout::rgbx8888: return {0, 1, 2, 4};
  }
  return {0, 1, 2, 3};
}

// A byte's value in [0, 1], looked up: cheaper than a conversion and a multiplication for each of
// the twelve bytes a sample reads.
constexpr std::array<float, 256> kByteValues = [] {
  std::array<float, 256> values{};
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = static_cast<float>(i) / 255.0f;
  return values;
}();

}  // namespace

// Rows may be longer than their pixels but not shorter: 640 pixels need at least 1920 bytes as
// rgb888 and 2560 in the four-byte layouts.
bool HandPoseImageView::valid() const {
  const auto step = static_cast<std::size_t>(channelsOf(layout).step);
  return pixels != nullptr && width > 0 && height > 0 &&
         bytesPerRow >= static_cast<std::size_t>(width) * step;
}

void sampleIntoTensor(const HandPoseImageView& frame, const SampleTransform& transform, int size,
                      SampleBorder border, std::span<float> tensor) {
  MV_ASSERT(tensor.size() >= static_cast<std::size_t>(size) * size * 3,
            "sampleIntoTensor(): tensor too small");
  MV_ASSERT(frame.valid(), "sampleIntoTensor(): invalid frame");
  const Channels channels = channelsOf(frame.layout);
  const int offsets[3] = {channels.red, channels.green, channels.blue};
  const auto width = static_cast<float>(frame.width);
  const auto height = static_cast<float>(frame.height);
  const int lastX = frame.width - 1;
  const int lastY = frame.height - 1;
  auto pixel = [&](int x, int y) {
    return frame.pixels + static_cast<std::size_t>(y) * frame.bytesPerRow +
           static_cast<std::size_t>(x) * channels.step;
  };

  float* out = tensor.data();
  for (int v = 0; v < size; ++v) {
    // Subtracting 0.5 at the end turns coordinates measured from a pixel's edge into ones measured
    // from its centre: with the default transform, u = 0 gives 0 + 0.5 − 0.5 = 0, exactly the
    // middle of pixel 0.
    const float pv = static_cast<float>(v) + 0.5f;
    // The row's first input pixel centre in the grid of the frame's pixel centres.
    const float rowX = transform.originX + 0.5f * transform.axisUX + pv * transform.axisVX - 0.5f;
    const float rowY = transform.originY + 0.5f * transform.axisUY + pv * transform.axisVY - 0.5f;
    for (int u = 0; u < size; ++u, out += 3) {
      const auto pu = static_cast<float>(u);
      // Clamped (a sample far outside stays in int's range), then floored.
      const float fx = std::clamp(rowX + pu * transform.axisUX, -2.0f, width);
      // At either limit both neighbours are already outside the frame (−2 and −1, or height and
      // height + 1), so clamping does not change what the border rule yields.
      const float fy = std::clamp(rowY + pu * transform.axisUY, -2.0f, height);
      int x0 = static_cast<int>(fx);
      int y0 = static_cast<int>(fy);
      // The cast rounds towards zero, so a negative fraction needs one less: −0.25 gives 0, then
      // −1, which leaves tx = 0.75.
      x0 -= fx < static_cast<float>(x0) ? 1 : 0;
      y0 -= fy < static_cast<float>(y0) ? 1 : 0;
      const float tx = fx - static_cast<float>(x0);
      const float ty = fy - static_cast<float>(y0);
      const float weights[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
      if (x0 >= 0 && y0 >= 0 && x0 < lastX && y0 < lastY) {
        // All four pixels inside the frame (the common case): no checks per pixel.
        const std::uint8_t* top = pixel(x0, y0);
        const std::uint8_t* bottom = top + frame.bytesPerRow;
        const int right = channels.step;
        for (int k = 0; k < 3; ++k) {
          const int o = offsets[k];
          out[k] = weights[0] * kByteValues[top[o]] + weights[1] * kByteValues[top[o + right]] +
                   weights[2] * kByteValues[bottom[o]] +
                   weights[3] * kByteValues[bottom[o + right]];
        }
        continue;
      }
      const int xs[4] = {x0, x0 + 1, x0, x0 + 1};
      const int ys[4] = {y0, y0, y0 + 1, y0 + 1};
      float rgb[3] = {0.0f, 0.0f, 0.0f};
      for (int i = 0; i < 4; ++i) {
        int x = xs[i];
        int y = ys[i];
        if (border == SampleBorder::replicate) {
          x = std::clamp(x, 0, lastX);
          y = std::clamp(y, 0, lastY);
        } else if (x < 0 || y < 0 || x > lastX || y > lastY) {
          // A skipped pixel adds nothing and the other weights are not scaled up, so the frame's
          // edge blends into black.
          continue;
        }
        const std::uint8_t* p = pixel(x, y);
        for (int k = 0; k < 3; ++k)
          rgb[k] += weights[i] * kByteValues[p[offsets[k]]];
      }
      for (int k = 0; k < 3; ++k)
        out[k] = rgb[k];
    }
  }
}

}  // namespace mistvale
