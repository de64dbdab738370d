/*
 * Decodes JPEG files with libjpeg into tightly packed RGB rows and derives altered copies of such
 * pictures, leaving the source untouched. A fatal libjpeg error jumps back into the loader, which
 * releases the decoder and returns nothing.
 */
#include "images/jpeg_image.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

namespace mistvale::testing {
namespace {

struct ErrorManager {
  // Must stay the first member: the error handler casts libjpeg's pointer to it back to the whole
  // struct.
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

// libjpeg requires that this handler not return to it, hence the jump.
void onError(j_common_ptr info) {
  auto* manager = reinterpret_cast<ErrorManager*>(info->err);
  std::longjmp(manager->jump, 1);
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

RgbImage RgbImage::mirrored() const {
  RgbImage flipped = *this;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        flipped.pixels[(static_cast<std::size_t>(y) * width + x) * 3 + c] =
            pixels[(static_cast<std::size_t>(y) * width + (width - 1 - x)) * 3 + c];
      }
    }
  }
  return flipped;
}

// Clamping to the picture means a rectangle partly outside fills just the overlap, and an empty or
// reversed one changes nothing.
RgbImage RgbImage::withRectangleFilled(int x0, int y0, int x1, int y1, std::uint8_t grey) const {
  RgbImage filled = *this;
  for (int y = std::max(y0, 0); y < std::min(y1, height); ++y) {
    for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) {
      for (int c = 0; c < 3; ++c)
        filled.pixels[(static_cast<std::size_t>(y) * width + x) * 3 + c] = grey;
    }
  }
  return filled;
}

std::optional<RgbImage> loadJpeg(const std::filesystem::path& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::nullopt;
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = onError;
  // Declared before the jump target, so that a decoding error does not skip its lifetime.
  RgbImage image;
  // Zero on the direct call; an error in any libjpeg call below resumes here with 1.
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&info);
    return std::nullopt;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file.get());
  jpeg_read_header(&info, TRUE);
  // Set after the header is read, which picks a default, and before decompression starts, which
  // fixes the output format.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  image.width = static_cast<int>(info.output_width);
  image.height = static_cast<int>(info.output_height);
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row =
        image.pixels.data() + static_cast<std::size_t>(info.output_scanline) * image.width * 3;
    // Advances output_scanline, which ends the loop and places the next row.
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return image;
}

}  // namespace mistvale::testing
