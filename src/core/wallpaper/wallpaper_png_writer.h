#pragma once

#include <sys/types.h>

#include <filesystem>

#include "core/image/cairo_surface.h"
#include "core/image/png_file_writer.h"
#include "core/wallpaper/winter_wallpaper_error.h"

namespace mistvale {

// Writes a painted wallpaper as a PNG file at `target` through writePngFile(), making the
// folder first. Any file there is replaced in one step: the picture goes into a uniquely named
// hidden file beside the target (".<name>.XXXXXX.tmp"), is flushed to the disk and renamed over
// the target. A reader of the target therefore always opens either the old complete file or the
// new complete one, never a moment without a file, and two writers of one target never share a
// temporary file. The temporary file is locked while it exists (see AtomicFileWriter), so that a
// start cleaning the folder takes only the files of writers that were killed.
//
// Fails with the folder's file-system error when the folder cannot be created,
// `writeFailed("Unable to create PNG destination.")` when no temporary file can be made there
// (a read-only folder), `writeFailed("Failed to finalize PNG image.")` when encoding or
// flushing fails (both with the file and the system's reason, such as "No space left on
// device", in `detail`), and the file-system error of the rename. After a failure no temporary
// file remains and the target is as it was. Safe to call from any thread.
//
// The file gets `mode`: by default the usual mode of a picture that the desktop's own processes
// read; a snapshot of the user's desktop is written for the user alone.
[[nodiscard]] WallpaperResult<void> writeWallpaperPng(const CairoSurface& image,
                                                      const std::filesystem::path& target,
                                                      mode_t mode = kSharedPictureMode);

}  // namespace mistvale
