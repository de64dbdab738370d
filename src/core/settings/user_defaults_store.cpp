#include "core/settings/user_defaults_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <vector>

#include "core/base/atomic_file.h"
#include "core/base/atomic_file_writer.h"
#include "core/base/clock.h"
#include "core/base/file_descriptor.h"
#include "core/base/log.h"
#include "core/base/regular_file.h"

namespace mistvale {
namespace {

// Reading the store's file never waits on it, and stops past the size limit: a FIFO, a device
// such as /dev/zero or a folder in its place is an unreadable file, not a hang.
RegularFileText readStoreFile(const std::filesystem::path& path) {
  return readRegularFile(path, UserDefaultsStore::kMaxFileSize);
}

// True when the JSON text nests arrays and objects deeper than `limit`, counting brackets
// outside strings. Exact for JSON text; for other text the parser's verdict comes later.
bool nestsDeeperThan(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"': inString = true; break;
      case '[':
      case '{':
        if (++depth > limit) return true;
        break;
      case ']':
      case '}': --depth; break;
      default: break;
    }
  }
  return false;
}

}  // namespace

UserDefaultsStore::UserDefaultsStore(std::filesystem::path path) : path_(std::move(path)) {
  std::lock_guard lock(mutex_);
  removeStaleTemporaryFiles();
  load(Logging::always);
}

bool UserDefaultsStore::isWritable() const {
  std::lock_guard lock(mutex_);
  return writable_;
}

std::optional<nlohmann::json> UserDefaultsStore::value(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  return *found;
}

Result<void> UserDefaultsStore::setValue(std::string_view key, nlohmann::json value) {
  std::lock_guard lock(mutex_);
  // The file that could not be read may have become readable (its folder's access mended):
  // it is read, or kept aside, before anything replaces it.
  if (!writable_) load(Logging::onlyOnSuccess);
  if (!writable_) {
    return makeError("UserDefaultsStore::setValue(): " + path_.string() +
                     ": not written, since the unreadable file there could not be kept aside");
  }
  nlohmann::json updated = values_;
  updated[std::string(key)] = std::move(value);
  return replaceValues(std::move(updated), "UserDefaultsStore::setValue(): ");
}

Result<void> UserDefaultsStore::removeValue(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (!writable_) load(Logging::onlyOnSuccess);
  if (!writable_) {
    return makeError("UserDefaultsStore::removeValue(): " + path_.string() +
                     ": not written, since the unreadable file there could not be kept aside");
  }
  if (values_.find(key) == values_.end()) return {};
  nlohmann::json updated = values_;
  updated.erase(std::string(key));
  return replaceValues(std::move(updated), "UserDefaultsStore::removeValue(): ");
}

Result<void> UserDefaultsStore::replaceValues(nlohmann::json updated, std::string_view caller) {
  // Replacing invalid UTF-8 keeps dump() from throwing; our values are built from valid text
  // (a stored path that is not UTF-8 is kept as hexadecimal digits beside it: putByteString()).
  const std::string text =
      updated.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  // A file past the limit would be refused when it is read again, losing every value in it.
  if (text.size() > kMaxFileSize) {
    return makeError(std::string(caller) + path_.string() + ": not written, " +
                     "since the file would be larger than " +
                     sizeText(UserDefaultsStore::kMaxFileSize));
  }
  auto written = writeFile(text);
  if (!written) return written;
  values_ = std::move(updated);
  return {};
}

Result<void> UserDefaultsStore::keepCopyAside(std::string_view reason) {
  std::lock_guard lock(mutex_);
  const std::string where = "UserDefaultsStore::keepCopyAside(): " + path_.string() + ": ";
  const RegularFileText file = readStoreFile(path_);
  if (file.outcome == RegularFileText::Outcome::missing) return {};
  if (file.outcome == RegularFileText::Outcome::failed) return makeError(where + file.failure);

  // O_EXCL never replaces a copy kept earlier, even one made in the same second.
  const std::string base = path_.string() + std::string(kUnreadableSuffix) + utcTimeStamp();
  for (int attempt = 1; attempt < 1000; ++attempt) {
    const std::string aside = attempt == 1 ? base : base + "-" + std::to_string(attempt);
    FileDescriptor fd(
        ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (!fd.isOpen() && errno == EEXIST) continue;
    if (!fd.isOpen()) return makeError(where + "cannot create a copy: " + errnoText(errno));
    if (!writeAll(fd.get(), file.text) || ::fsync(fd.get()) != 0 || !fd.close()) {
      const int saved = errno;
      ::unlink(aside.c_str());
      return makeError(where + "cannot write a copy: " + errnoText(saved));
    }
    flushFolder(folderOf(path_));
    logWarning("UserDefaultsStore: " + path_.string() + ": " + std::string(reason) +
               "; a copy of the file is kept as " + aside);
    return {};
  }
  return makeError(where + "no free name for a copy");
}

Result<nlohmann::json> UserDefaultsStore::parseText(std::string_view text) {
  if (text.empty()) return makeError("empty");
  // The parser itself works without recursion, but copying and writing the value would
  // recurse once per level: a deep value would overflow the stack later, at every launch.
  if (nestsDeeperThan(text, kMaxNestingDepth)) {
    return makeError("nested deeper than " + std::to_string(kMaxNestingDepth) + " levels");
  }
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return makeError("not JSON");
  if (!parsed.is_object()) return makeError("not an object");
  return parsed;
}

void UserDefaultsStore::load(Logging logging) {
  const RegularFileText file = readStoreFile(path_);
  switch (file.outcome) {
    case RegularFileText::Outcome::missing: writable_ = true; return;
    case RegularFileText::Outcome::failed:
      if (file.error != 0) {
        leaveUnopenedFile(file.failure, logging);
      } else {
        keepUnreadableFileAside(file.failure, logging);
      }
      return;
    case RegularFileText::Outcome::read: break;
  }
  auto parsed = parseText(file.text);
  if (!parsed) {
    keepUnreadableFileAside(parsed.error().message, logging);
    return;
  }
  values_ = std::move(*parsed);
  writable_ = true;
}

std::filesystem::path UserDefaultsStore::unusedAsideName() const {
  const std::string base = path_.string() + std::string(kUnreadableSuffix) + utcTimeStamp();
  const auto taken = [](const std::filesystem::path& candidate) {
    // A name that cannot even be looked up is tried anyway: the rename then says why.
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(candidate, error));
  };
  std::filesystem::path aside = base;
  for (int attempt = 2; taken(aside) && attempt < 1000; ++attempt) {
    aside = base + "-" + std::to_string(attempt);
  }
  return aside;
}

// Opening or reading failed (too many open files, no memory, an I/O error, no access): the
// file may be whole, so it stays where it is and nothing replaces it until it is read.
void UserDefaultsStore::leaveUnopenedFile(std::string_view reason, Logging logging) {
  writable_ = false;
  if (logging == Logging::always) {
    logError("UserDefaultsStore: " + path_.string() + ": not read (" + std::string(reason) +
             "); starting from defaults and leaving the file untouched until it can be read");
  }
}

void UserDefaultsStore::keepUnreadableFileAside(std::string_view reason, Logging logging) {
  const std::filesystem::path aside = unusedAsideName();
  // The name itself is moved: a link to a device or a FIFO goes aside, not what it names.
  if (::rename(path_.c_str(), aside.c_str()) != 0) {
    const int error = errno;
    writable_ = false;
    if (logging == Logging::always) {
      logError("UserDefaultsStore: " + path_.string() + ": unreadable (" + std::string(reason) +
               ") and could not be moved aside (" + errnoText(error) +
               "); starting from defaults and leaving the file untouched");
    }
    return;
  }
  writable_ = true;
  keptAsidePath_ = aside;
  logWarning("UserDefaultsStore: " + path_.string() + ": unreadable (" + std::string(reason) +
             "); kept as " + aside.string() + ", starting from defaults");
}

// A write interrupted by a crash can leave its temporary file behind; it never holds
// anything the real file lacks, so it is removed when the store is opened. A file another
// instance (on another display) is writing still holds its writer's lock and stays. Earlier
// versions named theirs "<name>.tmp-XXXXXX" and did not lock them.
void UserDefaultsStore::removeStaleTemporaryFiles() const {
  const std::string name = path_.filename().string();
  const std::string legacyPrefix = name + ".tmp-";
  (void)removeStaleAtomicTemporaries(folderOf(path_), [&](std::string_view candidate) {
    return isAtomicTemporaryOf(candidate, name) || candidate.starts_with(legacyPrefix);
  });
  // A file kept elsewhere behind a link is written beside its real place.
  const auto target = resolveWriteTarget(path_);
  if (!target || *target == path_) return;
  const std::string targetName = target->filename().string();
  (void)removeStaleAtomicTemporaries(folderOf(*target), [&](std::string_view candidate) {
    return isAtomicTemporaryOf(candidate, targetName);
  });
}

Result<void> UserDefaultsStore::writeFile(const std::string& text) const {
  // Only this user may read the settings.
  return replaceFileAtomically(path_, text, S_IRUSR | S_IWUSR, "UserDefaultsStore::setValue(): ");
}

}  // namespace mistvale
