/*
 * Writes a whole text to a file by driving an AtomicFileWriter through its steps: make the folder,
 * create the temporary file, write, finish. The first step that fails ends the call with a
 * prefixed message.
 */
#include "core/base/atomic_file.h"

#include <cerrno>

#include "core/base/file_descriptor.h"

namespace mistvale {

Result<void> replaceFileAtomically(const std::filesystem::path& path, std::string_view text,
                                   mode_t mode, std::string_view where) {
  const std::string prefix = std::string(where) + path.string() + ": ";
  // A bare name such as "a.json" gives ".", so create_directories() never gets an empty path.
  const std::filesystem::path folder = folderOf(path);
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
  // errno is read as an argument, before fail() builds its strings, since allocating them could
  // change it.
  if (!writeAll(file.fd(), text)) return fail("cannot write", errno);
  if (const auto failed = file.finish()) {
    switch (failed->step) {
      case AtomicFileWriter::Step::flush: return fail("cannot flush", failed->error);
      case AtomicFileWriter::Step::close: return fail("cannot close", failed->error);
      case AtomicFileWriter::Step::commit: return fail("cannot replace", failed->error);
    }
  }
  return {};
}

}  // namespace mistvale
