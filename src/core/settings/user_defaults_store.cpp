#include "core/settings/user_defaults_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>
#include <vector>

#include "core/base/log.h"

namespace mistvale {
namespace {

constexpr std::string_view kTemporaryInfix = ".tmp-";

std::string errnoText(int error) {
  return std::generic_category().message(error);
}

// Closes a file descriptor when it goes out of scope.
class FileDescriptor {
public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool isOpen() const { return fd_ >= 0; }
  // Closes now and reports whether the close succeeded (it can report a failed write-back).
  [[nodiscard]] bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

private:
  int fd_;
};

enum class ReadOutcome { read, missing, failed };

struct FileText {
  ReadOutcome outcome = ReadOutcome::failed;
  std::string text;
  std::string failure;
};

FileText readWholeFile(const std::filesystem::path& path) {
  FileText result;
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.isOpen()) {
    // A folder missing on the way (or a file in its place) also means nothing is stored yet.
    if (errno == ENOENT || errno == ENOTDIR) {
      result.outcome = ReadOutcome::missing;
    } else {
      result.failure = errnoText(errno);
    }
    return result;
  }
  char buffer[8192];
  for (;;) {
    const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      result.failure = errnoText(errno);
      return result;
    }
    result.text.append(buffer, static_cast<std::size_t>(count));
  }
  result.outcome = ReadOutcome::read;
  return result;
}

bool writeAll(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    written += static_cast<std::size_t>(count);
  }
  return true;
}

// "20261216T115230Z": the moment a file is kept aside, in UTC so that names sort by time.
std::string utcTimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  ::gmtime_r(&now, &parts);
  char text[32];
  const std::size_t length = std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
  return std::string(text, length);
}

}  // namespace

UserDefaultsStore::UserDefaultsStore(std::filesystem::path path) : path_(std::move(path)) {
  std::lock_guard lock(mutex_);
  removeStaleTemporaryFiles();
  load();
}

std::optional<nlohmann::json> UserDefaultsStore::value(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  return *found;
}

Result<void> UserDefaultsStore::setValue(std::string_view key, nlohmann::json value) {
  std::lock_guard lock(mutex_);
  if (!writable_) {
    return makeError("UserDefaultsStore::setValue(): " + path_.string() +
                     ": not written, since the unreadable file there could not be kept aside");
  }
  nlohmann::json updated = values_;
  updated[std::string(key)] = std::move(value);
  return replaceValues(std::move(updated));
}

Result<void> UserDefaultsStore::removeValue(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (!writable_) {
    return makeError("UserDefaultsStore::removeValue(): " + path_.string() +
                     ": not written, since the unreadable file there could not be kept aside");
  }
  if (values_.find(key) == values_.end()) return {};
  nlohmann::json updated = values_;
  updated.erase(std::string(key));
  return replaceValues(std::move(updated));
}

Result<void> UserDefaultsStore::replaceValues(nlohmann::json updated) {
  // Replacing invalid UTF-8 keeps dump() from throwing; our values are built from valid text.
  const std::string text =
      updated.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  auto written = writeFile(text);
  if (!written) return written;
  values_ = std::move(updated);
  return {};
}

void UserDefaultsStore::load() {
  const FileText file = readWholeFile(path_);
  switch (file.outcome) {
    case ReadOutcome::missing: return;
    case ReadOutcome::failed: keepUnreadableFileAside(file.failure); return;
    case ReadOutcome::read: break;
  }
  nlohmann::json parsed = nlohmann::json::parse(file.text, nullptr, false);
  if (parsed.is_discarded()) {
    keepUnreadableFileAside(file.text.empty() ? "empty" : "not JSON");
    return;
  }
  if (!parsed.is_object()) {
    keepUnreadableFileAside("not an object");
    return;
  }
  values_ = std::move(parsed);
}

void UserDefaultsStore::keepUnreadableFileAside(std::string_view reason) {
  const std::string base = path_.string() + std::string(kUnreadableSuffix) + utcTimeStamp();
  std::filesystem::path aside = base;
  for (int attempt = 2; std::filesystem::exists(aside) && attempt < 1000; ++attempt) {
    aside = base + "-" + std::to_string(attempt);
  }
  if (::rename(path_.c_str(), aside.c_str()) != 0) {
    writable_ = false;
    logError("UserDefaultsStore: " + path_.string() + ": unreadable (" + std::string(reason) +
             ") and could not be moved aside (" + errnoText(errno) +
             "); starting from defaults and leaving the file untouched");
    return;
  }
  keptAsidePath_ = aside;
  logWarning("UserDefaultsStore: " + path_.string() + ": unreadable (" + std::string(reason) +
             "); kept as " + aside.string() + ", starting from defaults");
}

// A write interrupted by a crash can leave its temporary file behind; it never holds
// anything the real file lacks, so it is removed when the store is opened.
void UserDefaultsStore::removeStaleTemporaryFiles() const {
  std::error_code error;
  const std::filesystem::path folder = path_.parent_path();
  const std::string prefix = path_.filename().string() + std::string(kTemporaryInfix);
  std::filesystem::directory_iterator entries(folder.empty() ? "." : folder, error);
  if (error) return;
  for (const auto& entry : entries) {
    if (entry.path().filename().string().starts_with(prefix)) {
      std::filesystem::remove(entry.path(), error);
    }
  }
}

Result<void> UserDefaultsStore::writeFile(const std::string& text) const {
  const std::string where = "UserDefaultsStore::setValue(): " + path_.string() + ": ";
  const std::filesystem::path folder = path_.parent_path().empty() ? "." : path_.parent_path();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return makeError(where + "cannot create the folder: " + error.message());

  std::string temporaryName = path_.string() + std::string(kTemporaryInfix) + "XXXXXX";
  std::vector<char> pattern(temporaryName.begin(), temporaryName.end());
  pattern.push_back('\0');
  FileDescriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!fd.isOpen()) return makeError(where + "cannot create a temporary file: " + errnoText(errno));
  temporaryName.assign(pattern.data());

  const auto fail = [&](std::string_view step) {
    const int saved = errno;
    std::filesystem::remove(temporaryName, error);
    return makeError(where + std::string(step) + ": " + errnoText(saved));
  };
  if (::fchmod(fd.get(), S_IRUSR | S_IWUSR) != 0) return fail("cannot restrict the permissions");
  if (!writeAll(fd.get(), text)) return fail("cannot write");
  if (::fsync(fd.get()) != 0) return fail("cannot flush");
  if (!fd.close()) return fail("cannot close");
  if (::rename(temporaryName.c_str(), path_.c_str()) != 0) return fail("cannot replace");

  // Flushing the folder makes the rename itself survive a power cut.
  FileDescriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folderFd.isOpen()) ::fsync(folderFd.get());
  return {};
}

}  // namespace mistvale
