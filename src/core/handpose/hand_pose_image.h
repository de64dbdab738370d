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

// What a sample outside the frame reads.
enum class SampleBorder : std::uint8_t {
  // Black: the letterboxed palm-detector input, whose bars are zeros.
  zero,
  // The nearest pixel at the frame's edge: a landmark crop that leaves the frame.
  replicate,
};

// Fills a size × size × 3 tensor of floats in [0, 1] (RGB) with one bilinear sample of the frame
// per input pixel, at the pixel's centre mapped through the transform; the border rule says what
// lies outside the frame. No other filtering, so that the networks see what they were trained
// on. Allocates nothing.
void sampleIntoTensor(const HandPoseImageView& frame, const SampleTransform& transform, int size,
                      SampleBorder border, std::span<float> tensor);

}  // namespace mistvale
