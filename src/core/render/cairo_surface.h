#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <utility>

#include "core/base/result.h"

using cairo_surface_t = struct _cairo_surface;

namespace mistvale {

// A move-only owner of a Cairo image surface in the 32-bit premultiplied format (in memory
// blue, green, red, alpha on little-endian machines). Destroys the surface in the destructor.
class CairoSurface {
public:
  // A zero-filled (transparent) image; fails when Cairo cannot make one of that size.
  [[nodiscard]] static Result<CairoSurface> createImage(int width, int height);
  // Decodes a PNG file and draws it into a fresh premultiplied image, whatever the file's own
  // pixel format. Fails when the file cannot be read or decoded.
  [[nodiscard]] static Result<CairoSurface> decodePng(const std::filesystem::path& path);

  CairoSurface(CairoSurface&& other) noexcept : surface_(std::exchange(other.surface_, nullptr)) {}
  CairoSurface& operator=(CairoSurface&& other) noexcept;
  CairoSurface(const CairoSurface&) = delete;
  CairoSurface& operator=(const CairoSurface&) = delete;
  ~CairoSurface();

  [[nodiscard]] int width() const;
  [[nodiscard]] int height() const;
  // Bytes from one row to the next; at least 4 × width.
  [[nodiscard]] int stride() const;
  // The pixels, row 0 at the top. Call `markDirty` after writing through `mutablePixels`.
  [[nodiscard]] std::span<const std::uint8_t> pixels() const;
  [[nodiscard]] std::span<std::uint8_t> mutablePixels();
  void markDirty();

  // Encodes the image as a PNG file.
  [[nodiscard]] Result<void> writePng(const std::filesystem::path& path) const;

private:
  explicit CairoSurface(cairo_surface_t* surface) : surface_(surface) {}

  cairo_surface_t* surface_ = nullptr;
};

}  // namespace mistvale
