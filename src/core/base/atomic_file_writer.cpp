#include "core/base/atomic_file_writer.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/base/log.h"

namespace mistvale {
namespace {

// The suffix that follows mkostemps's six random characters.
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::size_t kRandomLength = 6;
// As many links as the kernel follows in one path (its own limit, 40).
constexpr int kMaxLinkHops = 40;

// Says once per link and target in a run that writes go through the link: a user who replaced
// the file by a link finds where the program writes.
void announceWriteThroughLink(const std::filesystem::path& link,
                              const std::filesystem::path& target) {
  static std::mutex mutex;
  static std::set<std::pair<std::string, std::string>> announced;
  {
    std::lock_guard lock(mutex);
    if (!announced.emplace(link.string(), target.string()).second) return;
  }
  logInfo("AtomicFileWriter: " + link.string() + " is a symbolic link; writing through it to " +
          target.string());
}

}  // namespace

std::filesystem::path folderOf(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

Result<std::filesystem::path> resolveWriteTarget(const std::filesystem::path& path) {
  std::filesystem::path current = path;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat status {};
    if (::lstat(current.c_str(), &status) != 0) {
      // Nothing there yet: the write makes it (a new file, or the end of a dangling link).
      if (errno == ENOENT) return current;
      return makeError("cannot look up " + current.string() + ": " + errnoText(errno));
    }
    if (!S_ISLNK(status.st_mode)) return current;
    char text[PATH_MAX];
    const ssize_t length = ::readlink(current.c_str(), text, sizeof text);
    if (length < 0 || static_cast<std::size_t>(length) == sizeof text) {
      const int error = length < 0 ? errno : ENAMETOOLONG;
      return makeError("cannot read the link " + current.string() + ": " + errnoText(error));
    }
    const std::filesystem::path next(std::string(text, static_cast<std::size_t>(length)));
    current = next.is_absolute() ? next : folderOf(current) / next;
  }
  return makeError("cannot follow the links of " + path.string() + ": " + errnoText(ELOOP));
}

Result<AtomicFileWriter> AtomicFileWriter::create(const std::filesystem::path& target,
                                                  mode_t mode) {
  auto resolved = resolveWriteTarget(target);
  if (!resolved) return makeError(resolved.error().message);
  const std::filesystem::path destination = std::move(resolved).value();
  if (destination != target) announceWriteThroughLink(target, destination);
  const std::filesystem::path folder = folderOf(destination);
  // Appended piece by piece: GCC 12 at -O3 takes `"." + name` for an overlapping copy
  // (-Wrestrict, a false positive) and the release build treats warnings as errors.
  std::string hiddenName = ".";
  hiddenName += destination.filename().string();
  hiddenName += ".XXXXXX";
  hiddenName += kTemporarySuffix;
  const std::string pattern = (folder / hiddenName).string();
  // A start that cleaned the folder may remove a new file between its making and its lock;
  // the writer then finds it unlinked and makes another.
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemps(name.data(), static_cast<int>(kTemporarySuffix.size()), O_CLOEXEC);
    if (fd < 0) {
      return makeError("cannot create a temporary file in " + folder.string() + ": " +
                       errnoText(errno));
    }
    AtomicFileWriter file(fd, std::filesystem::path(name.data()), destination);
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
  return makeError("cannot keep a temporary file in " + folder.string() +
                   ": removed as soon as made, again and again");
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
  flushFolder(folderOf(target_));
  return 0;
}

std::optional<AtomicFileWriter::Failure> AtomicFileWriter::finish() {
  if (const int error = flush(); error != 0) return Failure{Step::flush, error};
  if (const int error = closeFile(); error != 0) return Failure{Step::close, error};
  if (const int error = commit(); error != 0) return Failure{Step::commit, error};
  return std::nullopt;
}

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
