#include "platform/wallpaper/wallpaper_picture_file.h"

#include <cairo.h>
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/base/regular_file.h"

namespace mistvale {
namespace {

// The largest side a picture may have: a desktop picture is never larger, and a broken header
// must not make us allocate gigabytes.
constexpr unsigned kLargestSide = 16384;
// The largest file read: a photograph of the largest side is well within it.
constexpr std::size_t kLargestFile = std::size_t{256} << 20;

bool sizeAllowed(std::uint32_t width, std::uint32_t height) {
  return width > 0 && height > 0 && width <= kLargestSide && height <= kLargestSide;
}

std::uint32_t bigEndian32(const unsigned char* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
         (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

struct JpegErrors {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void onJpegError(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  errors->base.format_message(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// libjpeg's warnings (a truncated file it can still show) are not errors.
void onJpegMessage(j_common_ptr, int) {}

// Makes the picture decodeJpeg() fills; a function of its own, so that nothing with a
// destructor lives in the frame that a decoding error longjmps back into.
cairo_surface_t* makePicture(std::optional<CairoSurface>& picture, int width, int height) {
  auto made = CairoSurface::createImage(width, height);
  if (!made) return nullptr;
  picture.emplace(std::move(*made));
  return picture->cairoSurface();
}

// Decodes into `picture`, which it creates; kept apart from anything with a destructor, since
// a decoding error leaves through longjmp.
bool decodeJpeg(std::span<const unsigned char> file, std::optional<CairoSurface>& picture,
                std::vector<unsigned char>& row, JpegErrors& errors) {
  jpeg_decompress_struct info{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = onJpegError;
  errors.base.emit_message = onJpegMessage;
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  if (!sizeAllowed(info.image_width, info.image_height)) {
    std::snprintf(errors.message, sizeof errors.message, "a picture of %ux%u pixels",
                  info.image_width, info.image_height);
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_start_decompress(&info);
  const int width = static_cast<int>(info.output_width);
  const int height = static_cast<int>(info.output_height);
  cairo_surface_t* surface = makePicture(picture, width, height);
  if (surface == nullptr) {
    std::snprintf(errors.message, sizeof errors.message, "no memory for the picture");
    jpeg_destroy_decompress(&info);
    return false;
  }
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  row.resize(static_cast<std::size_t>(width) * 3);
  while (info.output_scanline < info.output_height) {
    const int y = static_cast<int>(info.output_scanline);
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
    auto* target = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      const unsigned char* rgb = row.data() + static_cast<std::size_t>(x) * 3;
      target[x] = 0xff000000u | (std::uint32_t{rgb[0]} << 16) | (std::uint32_t{rgb[1]} << 8) |
                  std::uint32_t{rgb[2]};
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  cairo_surface_mark_dirty(surface);
  return true;
}

}  // namespace

Result<CairoSurface> readWallpaperPicture(const std::filesystem::path& file) {
  // Opened as settings files are: without waiting on a FIFO, and only when it is a regular file.
  const RegularFileText read = readRegularFile(file, kLargestFile);
  if (read.outcome != RegularFileText::Outcome::read) {
    return makeError(file.string() + ": " + read.failure);
  }
  const std::span<const unsigned char> bytes(
      reinterpret_cast<const unsigned char*>(read.text.data()), read.text.size());
  constexpr std::array<unsigned char, 8> kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() >= kPng.size() && std::equal(kPng.begin(), kPng.end(), bytes.begin())) {
    // The size stands in the header chunk that opens every PNG; a picture too large is refused
    // before anything is decoded.
    constexpr std::array<unsigned char, 8> kHeaderChunk = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    if (bytes.size() < 24 || !std::equal(kHeaderChunk.begin(), kHeaderChunk.end(), &bytes[8])) {
      return makeError(file.string() + ": not a readable PNG picture (no header)");
    }
    const std::uint32_t width = bigEndian32(&bytes[16]);
    const std::uint32_t height = bigEndian32(&bytes[20]);
    if (!sizeAllowed(width, height)) {
      return makeError(file.string() + ": the picture is too large (" + std::to_string(width) +
                       "x" + std::to_string(height) + " pixels)");
    }
    auto picture = CairoSurface::decodePngData(bytes);
    if (!picture) {
      return makeError(file.string() + ": not a readable PNG picture (" + picture.error().message +
                       ")");
    }
    return picture;
  }
  if (bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff) {
    std::optional<CairoSurface> picture;
    std::vector<unsigned char> row;
    JpegErrors errors{};
    if (!decodeJpeg(bytes, picture, row, errors)) {
      return makeError(file.string() + ": not a readable JPEG picture (" + errors.message + ")");
    }
    return std::move(*picture);
  }
  return makeError(file.string() + ": neither a PNG nor a JPEG picture");
}

}  // namespace mistvale
