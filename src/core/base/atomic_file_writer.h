#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "core/base/file_descriptor.h"
#include "core/base/result.h"

namespace mistvale {

// Replaces one file in one step: the new contents go into a hidden temporary file beside the
// target, ".<target name>.XXXXXX.tmp", made with a unique name (so that two writers of one
// target never share one), given its mode and locked (flock) for as long as this owner holds
// it, so that a cleaner can tell a file still being written from one a killed writer left
// (removeStaleAtomicTemporaries()). commit() renames it over the target; otherwise the
// destructor removes it. A reader of the target thus finds either the old file or the new one
// whole. Each writer belongs to one thread; any number of them may run at once.
//
// A target that is a symbolic link (a settings file kept with the user's dotfiles, say) is
// written through: the file at the end of its links is the one replaced, by a temporary file
// in that file's folder, and the links stay as they are. The first write through a link logs
// where it goes.
class AtomicFileWriter {
public:
  // Makes and locks the temporary file beside the file that `target` names (see
  // resolveWriteTarget()), whose folder must exist; the failure names the folder and the
  // system's reason.
  [[nodiscard]] static Result<AtomicFileWriter> create(const std::filesystem::path& target,
                                                       mode_t mode);

  AtomicFileWriter(AtomicFileWriter&& other) noexcept;
  AtomicFileWriter& operator=(AtomicFileWriter&&) = delete;
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  ~AtomicFileWriter();

  [[nodiscard]] int fd() const { return fd_.get(); }
  // The temporary file's path.
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // Each returns the errno of its failure, or 0. flush() writes the bytes through to the disk;
  // closeFile() reports a failed write-back as close() does (and 0 once closed); commit()
  // renames the file over the target and then flushes the folder, so that the new name
  // survives a power cut (best effort: some file systems refuse to flush a folder).
  [[nodiscard]] int flush();
  [[nodiscard]] int closeFile();
  [[nodiscard]] int commit();

  // The steps that end a write, in order.
  enum class Step { flush, close, commit };
  struct Failure {
    Step step;
    int error;  // errno
  };
  // Ends the write once every byte is written: flush(), closeFile() and commit(), stopping at
  // the first that fails. Nothing on success; otherwise the failed step and its errno, and the
  // temporary file is removed when the writer goes, leaving the target as it was.
  [[nodiscard]] std::optional<Failure> finish();

private:
  AtomicFileWriter(int fd, std::filesystem::path path, std::filesystem::path target)
      : fd_(fd), lockHolder_(::dup(fd)), path_(std::move(path)), target_(std::move(target)) {}

  FileDescriptor fd_;
  // A second descriptor of the same open file: the lock lasts after the file is closed for
  // writing, until it is renamed or removed.
  FileDescriptor lockHolder_;
  std::filesystem::path path_;
  // The file that commit() replaces: the target, or the file its links lead to.
  std::filesystem::path target_;
  bool committed_ = false;
};

// Writes all of `text` to `fd`, going on after interrupted writes; false on an error.
[[nodiscard]] bool writeAll(int fd, std::string_view text);

// Flushing a folder makes a rename or a new name in it survive a power cut.
void flushFolder(const std::filesystem::path& folder);

// The folder that holds the file `path` names: its parent, or "." for a bare file name.
[[nodiscard]] std::filesystem::path folderOf(const std::filesystem::path& path);

// The file that a write to `path` replaces: `path` itself, or, when it is a symbolic link, the
// path at the end of its links (relative links read from the folder of the link), which need not
// exist yet. Fails on a loop of links, or when a link cannot be read.
[[nodiscard]] Result<std::filesystem::path> resolveWriteTarget(const std::filesystem::path& path);

// Whether `name` is the name of a temporary file an AtomicFileWriter makes for a target named
// `targetName`.
[[nodiscard]] bool isAtomicTemporaryOf(std::string_view name, std::string_view targetName);

// Removes the temporary files that writers killed mid-way left in `folder`: only names that
// `ours` accepts, only regular files (no links) of this user, and only those whose lock no
// living writer holds. Returns how many were removed; a folder that does not exist has none.
std::size_t removeStaleAtomicTemporaries(const std::filesystem::path& folder,
                                         const std::function<bool(std::string_view)>& ours);

}  // namespace mistvale
