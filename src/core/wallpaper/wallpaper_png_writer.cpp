#include "core/wallpaper/wallpaper_png_writer.h"

#include <sys/stat.h>

#include <string>
#include <system_error>

#include "core/base/atomic_file_writer.h"
#include "core/base/file_descriptor.h"

namespace mistvale {

namespace {

// "<path>: <the system's reason>".
std::string failureDetail(const std::filesystem::path& path, int error) {
  return path.string() + ": " + errnoText(error);
}

}  // namespace

WallpaperResult<void> writeWallpaperPng(const CairoSurface& image,
                                        const std::filesystem::path& target, mode_t mode) {
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    return WinterWallpaperError::fileSystem(error, "create the folder " + folder.string());
  }

  auto made = AtomicFileWriter::create(target, mode);
  if (!made) {
    return WinterWallpaperError::writeFailed(WinterWallpaperError::kUnableToCreateDestination,
                                             made.error().message);
  }
  AtomicFileWriter& file = *made;
  const std::filesystem::path& temporary = file.path();

  std::string detail;
  if (auto encoded = image.encodePng(file.fd()); !encoded) {
    detail = temporary.string() + ": " + encoded.error().message;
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
