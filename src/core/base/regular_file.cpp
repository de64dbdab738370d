#include "core/base/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "core/base/file_descriptor.h"

namespace mistvale {

std::string sizeText(std::size_t size) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  if (size != 0 && size % kMiB == 0) return std::to_string(size / kMiB) + " MiB";
  return std::to_string(size) + " bytes";
}

RegularFileText readRegularFile(const std::filesystem::path& path, std::size_t largestSize) {
  RegularFileText result;
  const auto tooLarge = [&] {
    result.text.clear();
    result.failure = "larger than " + sizeText(largestSize);
    return result;
  };
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.isOpen()) {
    // A folder missing on the way (or a file in its place) also means there is no such file.
    if (errno == ENOENT || errno == ENOTDIR) result.outcome = RegularFileText::Outcome::missing;
    result.error = errno;
    result.failure = "cannot open: " + errnoText(errno);
    return result;
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) {
    result.error = errno;
    result.failure = "cannot read: " + errnoText(errno);
    return result;
  }
  if (!S_ISREG(status.st_mode)) {
    result.failure = "not a regular file";
    return result;
  }
  if (static_cast<std::uintmax_t>(status.st_size) > largestSize) return tooLarge();
  // The size is checked again while reading: some files report none (those of /proc) and a
  // file may grow while it is read.
  char buffer[8192];
  for (;;) {
    const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      result.error = errno;
      result.failure = "cannot read: " + errnoText(errno);
      result.text.clear();
      return result;
    }
    if (result.text.size() + static_cast<std::size_t>(count) > largestSize) return tooLarge();
    result.text.append(buffer, static_cast<std::size_t>(count));
  }
  result.outcome = RegularFileText::Outcome::read;
  return result;
}

}  // namespace mistvale
