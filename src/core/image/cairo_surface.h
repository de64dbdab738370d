#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <utility>

#include "core/base/result.h"

using cairo_surface_t = struct _cairo_surface;

namespace mistvale {

// One pixel as 8-bit red, green, blue and alpha (premultiplied, as stored).
struct CairoPixel {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 0;

  friend bool operator==(const CairoPixel&, const CairoPixel&) = default;
};

// The one owner of a Cairo image surface in the program: move-only, in the 32-bit
// premultiplied format (in memory blue, green, red, alpha on little-endian machines), row 0 at
// the top; the destructor destroys the surface. The sprite atlas decodes its pictures into
// one, the wallpaper painters draw into one through `cairoSurface()`. Not shared between
// threads while it is drawn into.
class CairoSurface {
public:
  // A zero-filled (transparent) image; fails for a side that is not positive and when Cairo
  // cannot make one of that size (a side beyond Cairo's limit of 32767 pixels, no memory).
  [[nodiscard]] static Result<CairoSurface> createImage(int width, int height);
  // Decodes a PNG file and draws it into a fresh premultiplied image, whatever the file's own
  // pixel format. Fails when the file cannot be read or decoded.
  [[nodiscard]] static Result<CairoSurface> decodePng(const std::filesystem::path& path);
  // The same for a PNG file already read into memory.
  [[nodiscard]] static Result<CairoSurface> decodePngData(std::span<const std::uint8_t> data);

  CairoSurface(CairoSurface&& other) noexcept : surface_(std::exchange(other.surface_, nullptr)) {}
  CairoSurface& operator=(CairoSurface&& other) noexcept;
  CairoSurface(const CairoSurface&) = delete;
  CairoSurface& operator=(const CairoSurface&) = delete;
  ~CairoSurface();

  [[nodiscard]] int width() const;
  [[nodiscard]] int height() const;
  // Bytes from one row to the next; at least 4 × width.
  [[nodiscard]] int stride() const;
  // Every byte of every row, padding included, after the drawing still pending. Call
  // `markDirty` after writing through `mutablePixels`.
  [[nodiscard]] std::span<const std::uint8_t> pixels() const;
  [[nodiscard]] std::span<std::uint8_t> mutablePixels();
  void markDirty();
  // The pixel at column x, row y (both inside the image).
  [[nodiscard]] CairoPixel pixelAt(int x, int y) const;

  // For drawing and encoding code only: the surface itself, still owned by this object. A PNG
  // file is written by writePngFile() (png_file_writer.h).
  [[nodiscard]] cairo_surface_t* cairoSurface() const { return surface_; }

private:
  explicit CairoSurface(cairo_surface_t* surface) : surface_(surface) {}
  // Draws a decoded PNG (destroyed here) into a fresh premultiplied image.
  [[nodiscard]] static Result<CairoSurface> fromDecodedPng(cairo_surface_t* decoded);

  cairo_surface_t* surface_ = nullptr;
};

}  // namespace mistvale
