#pragma once

#include <filesystem>

#include "core/base/result.h"
#include "core/image/cairo_surface.h"

namespace mistvale {

// Reads a picture file for painting it onto the root window: a PNG (through Cairo) or a JPEG
// photograph (through libjpeg), told apart by their first bytes, not by the file's name. The
// result is a premultiplied Cairo image (a JPEG comes out opaque). The file is opened without
// waiting (a FIFO in its place never blocks) and read only when it is a regular file. A file of
// another kind, a broken one or one larger than 16384 pixels on a side (told by the header,
// before anything is decoded) fails with the reason.
[[nodiscard]] Result<CairoSurface> readWallpaperPicture(const std::filesystem::path& file);

}  // namespace mistvale
