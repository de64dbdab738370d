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

// Up to 2×2 samples per input pixel: enough against aliasing for a camera frame reduced about
// three times into the detector's input, at a quarter of the cost of 4×4.
constexpr int kMaxSamplesPerAxis = 2;

}  // namespace

bool HandPoseImageView::valid() const {
  const auto step = static_cast<std::size_t>(channelsOf(layout).step);
  return pixels != nullptr && width > 0 && height > 0 &&
         bytesPerRow >= static_cast<std::size_t>(width) * step;
}

void sampleIntoTensor(const HandPoseImageView& frame, const SampleTransform& transform, int size,
                      std::span<float> tensor) {
  MV_ASSERT(tensor.size() >= static_cast<std::size_t>(size) * size * 3,
            "sampleIntoTensor(): tensor too small");
  MV_ASSERT(frame.valid(), "sampleIntoTensor(): invalid frame");
  const Channels channels = channelsOf(frame.layout);
  const float footprint = std::max(std::hypot(transform.axisUX, transform.axisUY),
                                   std::hypot(transform.axisVX, transform.axisVY));
  const int samples = std::clamp(static_cast<int>(std::ceil(footprint)), 1, kMaxSamplesPerAxis);
  const float weight = 1.0f / (255.0f * static_cast<float>(samples * samples));
  const int lastX = frame.width - 1;
  const int lastY = frame.height - 1;

  // One bilinear sample at continuous frame coordinates, added to rgb.
  auto addSample = [&](float x, float y, float* rgb) {
    const float fx = x - 0.5f;
    const float fy = y - 0.5f;
    const float x0f = std::floor(fx);
    const float y0f = std::floor(fy);
    if (x0f < -1.0f || y0f < -1.0f || x0f > static_cast<float>(lastX) ||
        y0f > static_cast<float>(lastY)) {
      return;
    }
    const int x0 = static_cast<int>(x0f);
    const int y0 = static_cast<int>(y0f);
    const float tx = fx - x0f;
    const float ty = fy - y0f;
    if (x0 >= 0 && y0 >= 0 && x0 < lastX && y0 < lastY) {
      // All four pixels inside the frame (the common case): no checks per pixel.
      const std::uint8_t* top = frame.pixels + static_cast<std::size_t>(y0) * frame.bytesPerRow +
                                static_cast<std::size_t>(x0) * channels.step;
      const std::uint8_t* bottom = top + frame.bytesPerRow;
      const int right = channels.step;
      const float w00 = (1 - tx) * (1 - ty), w10 = tx * (1 - ty), w01 = (1 - tx) * ty,
                  w11 = tx * ty;
      const int offsets[3] = {channels.red, channels.green, channels.blue};
      for (int k = 0; k < 3; ++k) {
        const int o = offsets[k];
        rgb[k] += w00 * top[o] + w10 * top[o + right] + w01 * bottom[o] + w11 * bottom[o + right];
      }
      return;
    }
    const float weights[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
    const int xs[4] = {x0, x0 + 1, x0, x0 + 1};
    const int ys[4] = {y0, y0, y0 + 1, y0 + 1};
    for (int i = 0; i < 4; ++i) {
      if (xs[i] < 0 || ys[i] < 0 || xs[i] > lastX || ys[i] > lastY) continue;
      const std::uint8_t* pixel = frame.pixels +
                                  static_cast<std::size_t>(ys[i]) * frame.bytesPerRow +
                                  static_cast<std::size_t>(xs[i]) * channels.step;
      rgb[0] += weights[i] * pixel[channels.red];
      rgb[1] += weights[i] * pixel[channels.green];
      rgb[2] += weights[i] * pixel[channels.blue];
    }
  };

  float* out = tensor.data();
  for (int v = 0; v < size; ++v) {
    for (int u = 0; u < size; ++u) {
      float rgb[3] = {0.0f, 0.0f, 0.0f};
      for (int sv = 0; sv < samples; ++sv) {
        const float pv = static_cast<float>(v) + (static_cast<float>(sv) + 0.5f) / samples;
        for (int su = 0; su < samples; ++su) {
          const float pu = static_cast<float>(u) + (static_cast<float>(su) + 0.5f) / samples;
          addSample(transform.originX + pu * transform.axisUX + pv * transform.axisVX,
                    transform.originY + pu * transform.axisUY + pv * transform.axisVY, rgb);
        }
      }
      out[0] = rgb[0] * weight;
      out[1] = rgb[1] * weight;
      out[2] = rgb[2] * weight;
      out += 3;
    }
  }
}

}  // namespace mistvale
