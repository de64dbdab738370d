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

  if (auto encoded = image.encodePng(file.fd()); !encoded) {
    return WinterWallpaperError::writeFailed(WinterWallpaperError::kFailedToFinalize,
                                             temporary.string() + ": " + encoded.error().message);
  }
  // The file stays open (and locked) until it is renamed or removed; a failed file is removed
  // when `file` goes.
  if (const auto failed = file.finish()) {
    if (failed->step != AtomicFileWriter::Step::commit) {
      return WinterWallpaperError::writeFailed(WinterWallpaperError::kFailedToFinalize,
                                               failureDetail(temporary, failed->error));
    }
    // A uniquely named file would never be reused, so it goes rather than pile up.
    return WinterWallpaperError::fileSystem(
        std::error_code(failed->error, std::generic_category()),
        "move " + temporary.string() + " to " + target.string());
  }
  return {};
}

}  // namespace mistvale
