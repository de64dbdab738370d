#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/base/file_descriptor.h"
#include "core/base/result.h"

namespace mistvale {

// A hidden temporary file beside a picture being written, ".<target name>.XXXXXX.tmp", made
// with a unique name and locked (flock) for as long as this owner holds it, so that the start
// of another process can tell a file still being written from one left by a writer that was
// killed. commit() renames it over the target; otherwise the destructor removes it.
class WallpaperTemporaryFile {
public:
  // Makes and locks the file; the failure names the file and the system's reason.
  [[nodiscard]] static Result<WallpaperTemporaryFile> create(const std::filesystem::path& target);

  WallpaperTemporaryFile(WallpaperTemporaryFile&& other) noexcept;
  WallpaperTemporaryFile& operator=(WallpaperTemporaryFile&&) = delete;
  WallpaperTemporaryFile(const WallpaperTemporaryFile&) = delete;
  WallpaperTemporaryFile& operator=(const WallpaperTemporaryFile&) = delete;
  ~WallpaperTemporaryFile();

  [[nodiscard]] int fd() const { return fd_.get(); }
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // Closes the file, reporting a failed write-back as errno does; -1 once closed.
  [[nodiscard]] int closeFile();
  // Renames the file over `target`; the errno of the failure, or 0.
  [[nodiscard]] int commit(const std::filesystem::path& target);

private:
  WallpaperTemporaryFile(int fd, std::filesystem::path path)
      : fd_(fd), lockHolder_(::dup(fd)), path_(std::move(path)) {}

  FileDescriptor fd_;
  // A second descriptor of the same open file: the lock lasts after the file is closed for
  // writing, until it is renamed or removed.
  FileDescriptor lockHolder_;
  std::filesystem::path path_;
  bool committed_ = false;
};

// Whether a file name is one of our hidden temporary pictures: ".mistvale-…" (the prepared
// wallpapers) or ".display-…" (the desktop snapshots), ending in ".tmp".
[[nodiscard]] bool isWallpaperTemporaryName(std::string_view name);

// Removes the temporary pictures that writers killed mid-way left in `folder`: only names of
// our pattern, only regular files (no links) of this user, and only those whose lock no living
// writer holds. Returns how many were removed; a folder that does not exist has none.
std::size_t removeStaleWallpaperTemporaries(const std::filesystem::path& folder);

}  // namespace mistvale
