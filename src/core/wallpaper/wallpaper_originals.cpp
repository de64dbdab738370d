#include "core/wallpaper/wallpaper_originals.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <system_error>

#include "core/base/file_descriptor.h"
#include "core/base/log.h"

namespace mistvale {
namespace {

std::string modeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Gives `path` `mode` unless it has it; false when it had to and could not.
bool mendMode(const std::filesystem::path& path, const struct stat& status, mode_t mode,
              std::size_t& mended) {
  if ((status.st_mode & 07777) == mode) return true;
  if (::chmod(path.c_str(), mode) != 0) {
    logWarning("protectWallpaperOriginals(): " + path.string() + " keeps mode " +
               modeText(status.st_mode) + ": " + errnoText(errno));
    return false;
  }
  logInfo("protectWallpaperOriginals(): " + path.string() + " was mode " +
          modeText(status.st_mode) + ", now " + modeText(mode));
  ++mended;
  return true;
}

}  // namespace

Result<void> ensurePrivateFolder(const std::filesystem::path& folder) {
  std::error_code error;
  if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), error);
  if (error) return makeError("creating " + folder.parent_path().string() + ": " + error.message());
  if (::mkdir(folder.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) {
    return makeError("creating " + folder.string() + ": " + errnoText(errno));
  }
  // The folder may be a link to one elsewhere: its target is what gets protected.
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) {
    return makeError("reading " + folder.string() + ": " + errnoText(errno));
  }
  if (!S_ISDIR(status.st_mode)) return makeError(folder.string() + " is not a folder");
  if ((status.st_mode & 07777) != kPrivateFolderMode &&
      ::chmod(folder.c_str(), kPrivateFolderMode) != 0) {
    return makeError("protecting " + folder.string() + ": " + errnoText(errno));
  }
  return {};
}

std::size_t protectWallpaperOriginals(const std::filesystem::path& folder) {
  std::size_t mended = 0;
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return mended;
  if (status.st_uid != ::geteuid()) return mended;
  if (!mendMode(folder, status, kPrivateFolderMode, mended)) return mended;
  std::error_code error;
  for (std::filesystem::directory_iterator entries(folder, error), end; !error && entries != end;
       entries.increment(error)) {
    const auto& path = entries->path();
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) != 0 || !S_ISREG(entry.st_mode)) continue;
    if (entry.st_uid != ::geteuid()) continue;
    (void)mendMode(path, entry, kPrivateFileMode, mended);
  }
  if (error) {
    logWarning("protectWallpaperOriginals(): reading " + folder.string() + ": " + error.message());
  }
  return mended;
}

}  // namespace mistvale
