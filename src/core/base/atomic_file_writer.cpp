#include "core/base/atomic_file_writer.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "core/base/atomic_file.h"

namespace mistvale {
namespace {

// The suffix that follows mkostemps's six random characters.
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::size_t kRandomLength = 6;

}  // namespace

Result<AtomicFileWriter> AtomicFileWriter::create(const std::filesystem::path& target,
                                                  mode_t mode) {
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
    AtomicFileWriter file(fd, std::filesystem::path(name.data()), target);
    const auto failed = [&] { return makeError(file.path_.string() + ": " + errnoText(errno)); };
    if (!file.lockHolder_.isOpen()) return failed();
    struct stat status {};
    if (::flock(fd, LOCK_EX) != 0) return failed();
    if (::fstat(fd, &status) != 0) return failed();
    if (status.st_nlink == 0) {
      file.committed_ = true;  // gone already: nothing to remove
      continue;
    }
    if (::fchmod(fd, mode) != 0) return failed();
    return file;
  }
  return makeError(pattern + ": removed as soon as made, again and again");
}

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : fd_(other.fd_.release()),
      lockHolder_(other.lockHolder_.release()),
      path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      committed_(other.committed_) {
  other.committed_ = true;
}

AtomicFileWriter::~AtomicFileWriter() {
  // Removed while still locked, so that no cleaner takes it for a stale one meanwhile.
  if (!committed_ && !path_.empty()) ::unlink(path_.c_str());
}

int AtomicFileWriter::flush() {
  return ::fsync(fd_.get()) == 0 ? 0 : errno;
}

int AtomicFileWriter::closeFile() {
  if (!fd_.isOpen()) return 0;
  return fd_.close() ? 0 : (errno != 0 ? errno : EIO);
}

int AtomicFileWriter::commit() {
  if (::rename(path_.c_str(), target_.c_str()) != 0) return errno;
  committed_ = true;
  flushFolder(target_.has_parent_path() ? target_.parent_path() : std::filesystem::path("."));
  return 0;
}

bool isAtomicTemporaryOf(std::string_view name, std::string_view targetName) {
  const std::size_t length = 1 + targetName.size() + 1 + kRandomLength + kTemporarySuffix.size();
  return name.size() == length && name.starts_with('.') &&
         name.substr(1, targetName.size()) == targetName && name[1 + targetName.size()] == '.' &&
         name.ends_with(kTemporarySuffix);
}

std::size_t removeStaleAtomicTemporaries(const std::filesystem::path& folder,
                                         const std::function<bool(std::string_view)>& ours) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  std::size_t removed = 0;
  // The iterator's own ++ throws on a failed read of the folder; increment() reports it.
  for (const std::filesystem::directory_iterator end; !error && entries != end;
       entries.increment(error)) {
    const std::filesystem::path& path = entries->path();
    if (!ours(path.filename().string())) continue;
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode) ||
        named.st_uid != ::geteuid()) {
      continue;
    }
    FileDescriptor file(
        ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!file.isOpen()) continue;
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0 || opened.st_ino != named.st_ino ||
        opened.st_dev != named.st_dev) {
      continue;
    }
    // A living writer holds the lock: its file is in use.
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace mistvale
