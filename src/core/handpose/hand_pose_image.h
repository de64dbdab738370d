#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace mistvale {

// How the bytes of one pixel are laid out in a camera frame.
enum class PixelLayout : std::uint8_t {
  rgb888,    // R, G, B
  bgrx8888,  // B, G, R, unused (a 32-bit XRGB word on a little-endian machine)
  rgbx8888,  // R, G, B, unused
};

// A frame the analysis reads; it views pixels owned by the caller. Rows run top to bottom.
struct HandPoseImageView {
  const std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  std::size_t bytesPerRow = 0;
  PixelLayout layout = PixelLayout::rgb888;

  [[nodiscard]] bool valid() const;
};

// The map from a network input's pixel grid into the frame: the input pixel (u, v) samples the
// frame at origin + u · axisU + v · axisV (frame pixel units, continuous coordinates with 0 at a
// pixel's edge; both sides measured at pixel centres).
struct SampleTransform {
  float originX = 0.0f;
  float originY = 0.0f;
  float axisUX = 1.0f;
  float axisUY = 0.0f;
  float axisVX = 0.0f;
  float axisVY = 1.0f;
};

// Fills a size × size × 3 tensor of floats in [0, 1] (RGB) by sampling the frame through the
// transform; samples outside the frame are black. When one input pixel spans several frame
// pixels, it averages a small grid of bilinear samples over its footprint, so that a strongly
// reduced frame does not alias. Allocates nothing.
void sampleIntoTensor(const HandPoseImageView& frame, const SampleTransform& transform, int size,
                      std::span<float> tensor);

}  // namespace mistvale
