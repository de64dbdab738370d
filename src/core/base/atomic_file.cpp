#include "core/base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/base/file_descriptor.h"

namespace mistvale {

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

void flushFolder(const std::filesystem::path& folder) {
  FileDescriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folderFd.isOpen()) ::fsync(folderFd.get());
}

Result<void> replaceFileAtomically(const std::filesystem::path& path, std::string_view text,
                                   mode_t mode, std::string_view where) {
  const std::string prefix = std::string(where) + path.string() + ": ";
  const std::filesystem::path folder =
      path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return makeError(prefix + "cannot create the folder: " + error.message());

  std::string temporaryName = path.string() + std::string(kAtomicTemporaryInfix) + "XXXXXX";
  std::vector<char> pattern(temporaryName.begin(), temporaryName.end());
  pattern.push_back('\0');
  FileDescriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!fd.isOpen()) {
    return makeError(prefix + "cannot create a temporary file: " + errnoText(errno));
  }
  temporaryName.assign(pattern.data());

  const auto fail = [&](std::string_view step) {
    const int saved = errno;
    std::filesystem::remove(temporaryName, error);
    return makeError(prefix + std::string(step) + ": " + errnoText(saved));
  };
  if (::fchmod(fd.get(), mode) != 0) return fail("cannot set the permissions");
  if (!writeAll(fd.get(), text)) return fail("cannot write");
  if (::fsync(fd.get()) != 0) return fail("cannot flush");
  if (!fd.close()) return fail("cannot close");
  if (::rename(temporaryName.c_str(), path.c_str()) != 0) return fail("cannot replace");
  flushFolder(folder);
  return {};
}

}  // namespace mistvale
