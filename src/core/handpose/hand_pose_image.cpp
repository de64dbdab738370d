#include "core/handpose/hand_pose_image.h"

#include <algorithm>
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

}  // namespace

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
  constexpr float kScale = 1.0f / 255.0f;
  const int lastX = frame.width - 1;
  const int lastY = frame.height - 1;
  auto pixel = [&](int x, int y) {
    return frame.pixels + static_cast<std::size_t>(y) * frame.bytesPerRow +
           static_cast<std::size_t>(x) * channels.step;
  };

  float* out = tensor.data();
  for (int v = 0; v < size; ++v) {
    for (int u = 0; u < size; ++u, out += 3) {
      // The input pixel's centre in the frame, then in the grid of the frame's pixel centres.
      const float pu = static_cast<float>(u) + 0.5f;
      const float pv = static_cast<float>(v) + 0.5f;
      const float fx = transform.originX + pu * transform.axisUX + pv * transform.axisVX - 0.5f;
      const float fy = transform.originY + pu * transform.axisUY + pv * transform.axisVY - 0.5f;
      const float x0f = std::floor(fx);
      const float y0f = std::floor(fy);
      const float tx = fx - x0f;
      const float ty = fy - y0f;
      const float weights[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
      // Clamped before the conversion, so that a sample far outside stays in int's range.
      const int x0 = static_cast<int>(std::clamp(x0f, -2.0f, static_cast<float>(frame.width)));
      const int y0 = static_cast<int>(std::clamp(y0f, -2.0f, static_cast<float>(frame.height)));
      if (x0 >= 0 && y0 >= 0 && x0 < lastX && y0 < lastY) {
        // All four pixels inside the frame (the common case): no checks per pixel.
        const std::uint8_t* top = pixel(x0, y0);
        const std::uint8_t* bottom = top + frame.bytesPerRow;
        const int right = channels.step;
        for (int k = 0; k < 3; ++k) {
          const int o = offsets[k];
          out[k] = (weights[0] * top[o] + weights[1] * top[o + right] + weights[2] * bottom[o] +
                    weights[3] * bottom[o + right]) *
                   kScale;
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
          continue;
        }
        const std::uint8_t* p = pixel(x, y);
        for (int k = 0; k < 3; ++k)
          rgb[k] += weights[i] * p[offsets[k]];
      }
      for (int k = 0; k < 3; ++k)
        out[k] = rgb[k] * kScale;
    }
  }
}

}  // namespace mistvale
