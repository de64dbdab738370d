#include "core/wallpaper/wallpaper_originals.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <system_error>
#include <vector>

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

std::optional<PrivateFolderFailure> makePrivateFolder(const std::filesystem::path& folder) {
  const auto failure = [](int error, std::string what) {
    return PrivateFolderFailure{std::error_code(error, std::generic_category()), std::move(what)};
  };
  // The folder and those of its parents that are missing, innermost first. Each is made with
  // the mode itself, not with a mode that the umask may widen (under umask 000 the default
  // 0777 would let anyone replace what the folder holds).
  std::vector<std::filesystem::path> missing;
  struct stat status {};
  for (std::filesystem::path path = folder; !path.empty(); path = path.parent_path()) {
    if (::stat(path.c_str(), &status) == 0 || errno != ENOENT) break;
    missing.push_back(path);
    if (path == path.parent_path()) break;
  }
  for (auto path = missing.rbegin(); path != missing.rend(); ++path) {
    if (::mkdir(path->c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) {
      const int error = errno;
      return failure(error, "creating " + path->string());
    }
  }
  // The folder may be a link to one elsewhere: its target is what gets protected.
  if (::stat(folder.c_str(), &status) != 0) {
    const int error = errno;
    return failure(error, "reading " + folder.string());
  }
  if (!S_ISDIR(status.st_mode)) return failure(ENOTDIR, "creating " + folder.string());
  // An umask can only take bits away; a folder that was there may have any mode.
  if ((status.st_mode & 07777) != kPrivateFolderMode &&
      ::chmod(folder.c_str(), kPrivateFolderMode) != 0) {
    const int error = errno;
    return failure(error, "protecting " + folder.string());
  }
  return std::nullopt;
}

Result<void> ensurePrivateFolder(const std::filesystem::path& folder) {
  if (const auto failed = makePrivateFolder(folder)) {
    return makeError(failed->what + ": " + failed->code.message());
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
