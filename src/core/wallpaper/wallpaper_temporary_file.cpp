#include "core/wallpaper/wallpaper_temporary_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

namespace mistvale {
namespace {

// The suffix that follows mkostemps's six random characters.
constexpr std::string_view kTemporarySuffix = ".tmp";

}  // namespace

Result<WallpaperTemporaryFile> WallpaperTemporaryFile::create(const std::filesystem::path& target) {
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  // Appended piece by piece: GCC 12 at -O3 takes `"." + name` for an overlapping copy
  // (-Wrestrict, a false positive) and the release build treats warnings as errors.
  std::string hiddenName = ".";
  hiddenName += target.filename().string();
  hiddenName += ".XXXXXX";
  hiddenName += kTemporarySuffix;
  const std::string pattern = (folder / hiddenName).string();
  // A start that cleaned the folder may remove a new file between its making and its lock;
  // the writer then finds it unlinked and makes another.
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemps(name.data(), static_cast<int>(kTemporarySuffix.size()), O_CLOEXEC);
    if (fd < 0) return makeError(pattern + ": " + errnoText(errno));
    WallpaperTemporaryFile file(fd, std::filesystem::path(name.data()));
    if (!file.lockHolder_.isOpen()) return makeError(file.path_.string() + ": " + errnoText(errno));
    struct stat status {};
    if (::flock(fd, LOCK_EX) != 0) return makeError(file.path_.string() + ": " + errnoText(errno));
    if (::fstat(fd, &status) != 0) return makeError(file.path_.string() + ": " + errnoText(errno));
    if (status.st_nlink > 0) return file;
    file.committed_ = true;  // gone already: nothing to remove
  }
  return makeError(pattern + ": removed as soon as made, again and again");
}

WallpaperTemporaryFile::WallpaperTemporaryFile(WallpaperTemporaryFile&& other) noexcept
    : fd_(other.fd_.release()),
      lockHolder_(other.lockHolder_.release()),
      path_(std::move(other.path_)),
      committed_(other.committed_) {
  other.committed_ = true;
}

WallpaperTemporaryFile::~WallpaperTemporaryFile() {
  // Removed while still locked, so that no cleaner takes it for a stale one meanwhile.
  if (!committed_ && !path_.empty()) ::unlink(path_.c_str());
}

int WallpaperTemporaryFile::closeFile() {
  if (!fd_.isOpen()) return 0;
  return fd_.close() ? 0 : (errno != 0 ? errno : EIO);
}

int WallpaperTemporaryFile::commit(const std::filesystem::path& target) {
  if (::rename(path_.c_str(), target.c_str()) != 0) return errno;
  committed_ = true;
  return 0;
}

bool isWallpaperTemporaryName(std::string_view name) {
  return (name.starts_with(".mistvale-") || name.starts_with(".display-")) &&
         name.ends_with(kTemporarySuffix);
}

std::size_t removeStaleWallpaperTemporaries(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return 0;
  std::size_t removed = 0;
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (!isWallpaperTemporaryName(name)) continue;
    struct stat named {};
    if (::lstat(entry.path().c_str(), &named) != 0 || !S_ISREG(named.st_mode) ||
        named.st_uid != ::geteuid()) {
      continue;
    }
    FileDescriptor file(
        ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!file.isOpen()) continue;
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0 || opened.st_ino != named.st_ino ||
        opened.st_dev != named.st_dev) {
      continue;
    }
    // A living writer holds the lock: its file is in use.
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
    if (::unlink(entry.path().c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace mistvale
