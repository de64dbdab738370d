#include "core/base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/base/atomic_file_writer.h"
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

  auto made = AtomicFileWriter::create(path, mode);
  if (!made) return makeError(prefix + made.error().message);
  AtomicFileWriter& file = *made;
  // A failed file is removed when `file` goes.
  const auto fail = [&](std::string_view step, int saved) {
    return makeError(prefix + std::string(step) + ": " + errnoText(saved));
  };
  if (!writeAll(file.fd(), text)) return fail("cannot write", errno);
  if (const int saved = file.flush(); saved != 0) return fail("cannot flush", saved);
  if (const int saved = file.closeFile(); saved != 0) return fail("cannot close", saved);
  if (const int saved = file.commit(); saved != 0) return fail("cannot replace", saved);
  return {};
}

}  // namespace mistvale
