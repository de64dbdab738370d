/*
 * Manages the life of one Cairo image surface and reads its pixels back. A move hands the pointer
 * over and leaves null behind, which the destructor and assignment allow for but the accessors do
 * not, so a moved-from image may only be destroyed or assigned to. pixelAt() reads through bytes()
 * and so sees flushed drawing.
 */
#include "core/wallpaper/wallpaper_image.h"

#include <cairo.h>

#include <cstring>

#include "core/base/assert.h"

namespace mistvale {

std::optional<WallpaperImage> WallpaperImage::create(int width, int height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    // A failed surface is still an object, not null.
    cairo_surface_destroy(surface);
    return std::nullopt;
  }
  return WallpaperImage(surface);
}

WallpaperImage& WallpaperImage::operator=(WallpaperImage&& other) noexcept {
  // Without this test, self-assignment would destroy the surface it keeps.
  if (this != &other) {
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
    surface_ = std::exchange(other.surface_, nullptr);
  }
  return *this;
}

WallpaperImage::~WallpaperImage() {
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

int WallpaperImage::width() const {
  return cairo_image_surface_get_width(surface_);
}

int WallpaperImage::height() const {
  return cairo_image_surface_get_height(surface_);
}

int WallpaperImage::stride() const {
  return cairo_image_surface_get_stride(surface_);
}

std::span<const std::uint8_t> WallpaperImage::bytes() const {
  cairo_surface_flush(surface_);
  // Widened before multiplying: 131068 bytes × 32767 rows exceeds int.
  const auto size = static_cast<std::size_t>(stride()) * static_cast<std::size_t>(height());
  return {cairo_image_surface_get_data(surface_), size};
}

WallpaperPixel WallpaperImage::pixelAt(int x, int y) const {
  MV_ASSERT(x >= 0 && x < width() && y >= 0 && y < height(),
            "WallpaperImage::pixelAt(): outside the image");
  const auto data = bytes();
  // Cairo keeps each pixel as one native-endian 32-bit word, alpha in the high byte.
  std::uint32_t word = 0;
  std::memcpy(&word, data.data() + static_cast<std::size_t>(y) * stride() + 4u * x, sizeof word);
  // The word 0x80402010 gives red 0x40, green 0x20, blue 0x10 and alpha 0x80.
  return {static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 8),
          static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 24)};
}

}  // namespace mistvale
