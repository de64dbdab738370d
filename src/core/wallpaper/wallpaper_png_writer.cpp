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
#include "core/base/file_descriptor.h"

namespace mistvale {

namespace {

// The suffix that follows mkostemps's six random characters.
constexpr std::string_view kTemporarySuffix = ".tmp";
// Pictures are read by the desktop's own processes, so they get the usual file mode.
constexpr mode_t kPictureMode = 0644;

// Cairo's PNG stream callback: writes every byte, retrying interrupted and partial writes.
cairo_status_t writePngBytes(void* closure, const unsigned char* data, unsigned int length) {
  const int fd = *static_cast<const int*>(closure);
  const bool written = writeAll(fd, {reinterpret_cast<const char*>(data), length});
  return written ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

WallpaperResult<void> writeWallpaperPng(const WallpaperImage& image,
                                        const std::filesystem::path& target) {
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    return WinterWallpaperError::fileSystem(error, "create the folder " + folder.string());
  }

  // Appended piece by piece: GCC 12 at -O3 takes `"." + name` for an overlapping copy
  // (-Wrestrict, a false positive) and the release build treats warnings as errors.
  std::string hiddenName = ".";
  hiddenName += target.filename().string();
  hiddenName += ".XXXXXX";
  hiddenName += kTemporarySuffix;
  const std::string pattern = (folder / hiddenName).string();
  std::vector<char> temporaryName(pattern.begin(), pattern.end());
  temporaryName.push_back('\0');
  FileDescriptor file(
      ::mkostemps(temporaryName.data(), static_cast<int>(kTemporarySuffix.size()), O_CLOEXEC));
  if (file.get() < 0) {
    return WinterWallpaperError::writeFailed(WinterWallpaperError::kUnableToCreateDestination);
  }
  const std::filesystem::path temporary(temporaryName.data());
  const auto discardTemporary = [&temporary] {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
  };

  (void)::fchmod(file.get(), kPictureMode);
  int fd = file.get();
  const cairo_status_t status =
      cairo_surface_write_to_png_stream(image.cairoSurface(), writePngBytes, &fd);
  const bool flushed = status == CAIRO_STATUS_SUCCESS && ::fsync(file.get()) == 0;
  if (!file.close() || !flushed) {
    discardTemporary();
    return WinterWallpaperError::writeFailed(WinterWallpaperError::kFailedToFinalize);
  }

  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const std::error_code renameError(errno, std::generic_category());
    // A uniquely named file would never be reused, so it goes rather than pile up.
    discardTemporary();
    return WinterWallpaperError::fileSystem(
        renameError, "move " + temporary.string() + " to " + target.string());
  }
  // Best effort: a folder that cannot be flushed (some file systems refuse) leaves the
  // picture in place all the same.
  flushFolder(folder);
  return {};
}

}  // namespace mistvale
