#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/handpose/hand_pose_image.h"

namespace mistvale::testing {

// An RGB picture decoded from a JPEG file, for the hand-pose tests and benchmark.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // rows of width × 3 bytes, top to bottom

  [[nodiscard]] HandPoseImageView view() const {
    return {pixels.data(), width, height, static_cast<std::size_t>(width) * 3, PixelLayout::rgb888};
  }
  // The picture flipped left to right.
  [[nodiscard]] RgbImage mirrored() const;
  // The picture with a rectangle (pixels, end exclusive) filled with one grey.
  [[nodiscard]] RgbImage withRectangleFilled(int x0, int y0, int x1, int y1,
                                             std::uint8_t grey) const;
};

// Decodes a baseline or progressive JPEG; nothing when the file cannot be read or decoded.
[[nodiscard]] std::optional<RgbImage> loadJpeg(const std::filesystem::path& path);

}  // namespace mistvale::testing
