#pragma once

#include <cairo.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/base/result.h"

namespace mistvale {

struct CairoSurfaceRelease {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using OwnedCairoSurface = std::unique_ptr<cairo_surface_t, CairoSurfaceRelease>;

// Reads a picture file for painting it onto the root window: a PNG (through Cairo) or a JPEG
// photograph (through libjpeg), told apart by their first bytes, not by the file's name. The
// result is a Cairo image surface (ARGB32; a JPEG comes out opaque). A file of another kind,
// a broken one or one larger than 16384 pixels on a side fails with the reason.
[[nodiscard]] Result<OwnedCairoSurface> readWallpaperPicture(const std::filesystem::path& file);

}  // namespace mistvale
