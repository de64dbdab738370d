#include "core/wallpaper/wallpaper_png_writer.h"

#include <cairo.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "core/base/atomic_file.h"
#include "core/base/atomic_file_writer.h"
#include "core/base/file_descriptor.h"

namespace mistvale {

namespace {

// Pictures are read by the desktop's own processes, so they get the usual file mode.
constexpr mode_t kPictureMode = 0644;

// The file Cairo's stream callback writes to, and the errno of its first failed write.
struct PngStream {
  int fd = -1;
  int error = 0;
};

// Cairo's PNG stream callback: writes every byte, retrying interrupted and partial writes.
cairo_status_t writePngBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* stream = static_cast<PngStream*>(closure);
  if (writeAll(stream->fd, {reinterpret_cast<const char*>(data), length})) {
    return CAIRO_STATUS_SUCCESS;
  }
  if (stream->error == 0) stream->error = errno != 0 ? errno : EIO;
  return CAIRO_STATUS_WRITE_ERROR;
}

// "<path>: <the system's reason>".
std::string failureDetail(const std::filesystem::path& path, int error) {
  return path.string() + ": " + errnoText(error);
}

}  // namespace

WallpaperResult<void> writeWallpaperPng(const CairoSurface& image,
                                        const std::filesystem::path& target) {
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    return WinterWallpaperError::fileSystem(error, "create the folder " + folder.string());
  }

  auto made = AtomicFileWriter::create(target, kPictureMode);
  if (!made) {
    return WinterWallpaperError::writeFailed(WinterWallpaperError::kUnableToCreateDestination,
                                             made.error().message);
  }
  AtomicFileWriter& file = *made;
  const std::filesystem::path& temporary = file.path();

  PngStream stream{file.fd(), 0};
  const cairo_status_t status =
      cairo_surface_write_to_png_stream(image.cairoSurface(), writePngBytes, &stream);
  std::string detail;
  if (status != CAIRO_STATUS_SUCCESS) {
    detail = stream.error != 0 ? failureDetail(temporary, stream.error)
                               : temporary.string() + ": " + cairo_status_to_string(status);
  } else if (const int flushError = file.flush(); flushError != 0) {
    detail = failureDetail(temporary, flushError);
  }
  // The file stays open (and locked) until it is renamed or removed.
  if (detail.empty()) {
    if (const int closeError = file.closeFile(); closeError != 0) {
      detail = failureDetail(temporary, closeError);
    }
  }
  // A failed file is removed when `file` goes.
  if (!detail.empty()) {
    return WinterWallpaperError::writeFailed(WinterWallpaperError::kFailedToFinalize,
                                             std::move(detail));
  }

  const std::string temporaryName = temporary.string();
  if (const int renameError = file.commit(); renameError != 0) {
    // A uniquely named file would never be reused, so it goes rather than pile up.
    return WinterWallpaperError::fileSystem(std::error_code(renameError, std::generic_category()),
                                            "move " + temporaryName + " to " + target.string());
  }
  return {};
}

}  // namespace mistvale
