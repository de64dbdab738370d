#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

using cairo_surface_t = struct _cairo_surface;

namespace mistvale {

// One pixel as 8-bit red, green, blue and alpha (premultiplied, as stored).
struct WallpaperPixel {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 0;

  friend bool operator==(const WallpaperPixel&, const WallpaperPixel&) = default;
};

// A painted wallpaper: a move-only owner of a Cairo image surface with premultiplied alpha,
// row 0 at the top. The painters draw into it through `cairoSurface()`; nothing else touches
// the raw surface. Not shared between threads while it is drawn into.
class WallpaperImage {
public:
  // A transparent image of that many pixels; absent when Cairo cannot make one (for example a
  // side beyond Cairo's limit of 32767 pixels, or no memory).
  [[nodiscard]] static std::optional<WallpaperImage> create(int width, int height);

  WallpaperImage(WallpaperImage&& other) noexcept
      : surface_(std::exchange(other.surface_, nullptr)) {}
  WallpaperImage& operator=(WallpaperImage&& other) noexcept;
  WallpaperImage(const WallpaperImage&) = delete;
  WallpaperImage& operator=(const WallpaperImage&) = delete;
  ~WallpaperImage();

  [[nodiscard]] int width() const;
  [[nodiscard]] int height() const;
  // Bytes from one row to the next; at least 4 × width.
  [[nodiscard]] int stride() const;
  // Every byte of every row, padding included; flushes pending drawing first.
  [[nodiscard]] std::span<const std::uint8_t> bytes() const;
  // The pixel at column x, row y (both inside the image).
  [[nodiscard]] WallpaperPixel pixelAt(int x, int y) const;

  // For the painting code only.
  [[nodiscard]] cairo_surface_t* cairoSurface() const { return surface_; }

private:
  explicit WallpaperImage(cairo_surface_t* surface) : surface_(surface) {}

  cairo_surface_t* surface_ = nullptr;
};

}  // namespace mistvale
