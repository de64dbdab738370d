/*
 * Turns a requested size into whole pixels, paints the chosen preset on a new image surface and
 * hands that surface to the caller. Size limits and Cairo's status are checked along the way, and
 * a failure there gives no picture instead of a partial one. The drawing context lives in an inner
 * block, so it is gone before the surface is flushed and moved out.
 */
#include "core/wallpaper/wallpaper_renderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/base/assert.h"
#include "core/wallpaper/wallpaper_paintings.h"

namespace mistvale {

namespace {

constexpr std::int64_t kMinimumSide = 16;

// Rounding comes before the range check, so the checked value is the one cast; 2559.5 gives 2560,
// while 3 or -5 gives 16.
std::int64_t canvasSide(double requested) {
  const double rounded = std::round(requested);
  // 2^63 is the first double past the 64-bit range.
  MV_ASSERT(std::isfinite(rounded) && std::abs(rounded) < 9223372036854775808.0,
            "wallpaperCanvasSize(): the size must be finite and fit 64 bits");
  return std::max(static_cast<std::int64_t>(rounded), kMinimumSide);
}

struct ScopedContext {
  cairo_t* context;
  ~ScopedContext() { cairo_destroy(context); }
};

}  // namespace

WallpaperCanvasSize wallpaperCanvasSize(WallpaperSize size) {
  return {canvasSide(size.width), canvasSide(size.height)};
}

std::optional<CairoSurface> renderWallpaper(WinterWallpaperPreset preset, WallpaperSize size) {
  const WallpaperCanvasSize canvas = wallpaperCanvasSize(size);
  // Held in 64 bits so that the comparison happens before the sides are narrowed to int.
  constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();
  if (canvas.width > kIntMax || canvas.height > kIntMax) return std::nullopt;
  auto image =
      CairoSurface::createImage(static_cast<int>(canvas.width), static_cast<int>(canvas.height));
  if (!image) return std::nullopt;

  {
    // Cairo's origin is already the top-left corner with y growing downward, as the painters
    // expect, so no flip is needed; antialiasing is Cairo's default.
    ScopedContext context{cairo_create(image->cairoSurface())};
    if (cairo_status(context.context) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    const auto W = static_cast<double>(canvas.width);
    const auto H = static_cast<double>(canvas.height);
    switch (preset) {
      case WinterWallpaperPreset::midnightPine: paintMidnightPine(context.context, W, H); break;
      case WinterWallpaperPreset::cozyCabin: paintCozyCabin(context.context, W, H); break;
      case WinterWallpaperPreset::auroraPeaks: paintAuroraPeaks(context.context, W, H); break;
    }
    // A Cairo context keeps its first error and ignores later drawing, so one check here covers
    // the whole painting.
    if (cairo_status(context.context) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  }
  cairo_surface_flush(image->cairoSurface());
  return std::move(*image);
}

}  // namespace mistvale
