/*
 * Makes the target's folder, hands the picture to writePngFile() and translates the step that
 * failed into a WinterWallpaperError. The folder comes first because the temporary file is made
 * beside the target.
 */
#include "core/wallpaper/wallpaper_png_writer.h"

#include <string>
#include <system_error>

#include "core/base/atomic_file_writer.h"

namespace mistvale {

WallpaperResult<void> writeWallpaperPng(const CairoSurface& image,
                                        const std::filesystem::path& target, mode_t mode) {
  const std::filesystem::path folder = folderOf(target);
  std::error_code error;
  // An existing folder is no error here, so repeated writes pass straight through.
  std::filesystem::create_directories(folder, error);
  if (error) {
    return WinterWallpaperError::fileSystem(error, "create the folder " + folder.string());
  }

  const auto failed = writePngFile(image, target, mode);
  // An empty result means that every step succeeded, the rename included.
  if (!failed) return {};
  using Step = PngFileFailure::Step;
  switch (failed->step) {
    case Step::createTemporary:
      return WinterWallpaperError::writeFailed(WinterWallpaperError::kUnableToCreateDestination,
                                               failed->reason);
    case Step::encode:
    case Step::flush:
    case Step::close:
      return WinterWallpaperError::writeFailed(WinterWallpaperError::kFailedToFinalize,
                                               failed->temporary.string() + ": " + failed->reason);
    // Leaves the switch so that the rename's error number is reported as a system error code, not
    // just as text.
    case Step::commit: break;
  }
  // A uniquely named file would never be reused, so it went rather than pile up.
  return WinterWallpaperError::fileSystem(
      std::error_code(failed->error, std::generic_category()),
      "move " + failed->temporary.string() + " to " + target.string());
}

}  // namespace mistvale
