#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/base/result.h"

namespace mistvale::testing {

// One screen as Xvfb holds it in memory: with -fbdir, Xvfb keeps each screen's framebuffer in a
// file "Xvfb_screen<n>" in XWD form, which shows what the compositing manager put on the screen
// (a screenshot through the X protocol shows a translucent window as black instead).
struct ScreenImage {
  int width = 0;
  int height = 0;
  // 0x00RRGGBB, row after row from the top.
  std::vector<std::uint32_t> pixels;

  [[nodiscard]] std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

// Reads an XWD file of a TrueColor screen of 24 or 32 bits per pixel, in either byte order.
[[nodiscard]] Result<ScreenImage> readXwdScreen(const std::filesystem::path& path);

// Writes the image as an opaque PNG through writePngFile(), replacing any file at `path` in one
// step; the failure names the file and the step that failed.
[[nodiscard]] Result<void> writePng(const ScreenImage& image, const std::filesystem::path& path);

}  // namespace mistvale::testing
