#pragma once

#include <cstdint>
#include <optional>

#include "core/image/cairo_surface.h"
#include "core/vocabulary/winter_wallpaper_preset.h"

namespace mistvale {

// A requested wallpaper size in pixels, as the wallpaper service keeps it.
struct WallpaperSize {
  double width = 0;
  double height = 0;
};

// The size at which wallpapers are painted unless told otherwise.
inline constexpr WallpaperSize kStandardWallpaperSize{2560, 1600};

// The whole pixels of a painting.
struct WallpaperCanvasSize {
  std::int64_t width = 0;
  std::int64_t height = 0;

  friend bool operator==(const WallpaperCanvasSize&, const WallpaperCanvasSize&) = default;
};

// The canvas for a requested size: each side rounded half away from zero and raised to at
// least 16 pixels. A side that is not finite or does not fit 64 bits is a caller's bug.
[[nodiscard]] WallpaperCanvasSize wallpaperCanvasSize(WallpaperSize size);

// Paints a preset on a fresh canvas of `wallpaperCanvasSize(size)`. Absent when no canvas of
// that size can be made. Pure and thread-safe: paintings may run in parallel on any thread,
// and the same preset and size give the same pixels.
[[nodiscard]] std::optional<CairoSurface> renderWallpaper(WinterWallpaperPreset preset,
                                                          WallpaperSize size);

}  // namespace mistvale
