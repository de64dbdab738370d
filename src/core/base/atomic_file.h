#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "core/base/atomic_file_writer.h"
#include "core/base/result.h"

namespace mistvale {

// Replaces the file at `path` with `text` so that a reader, a crash or a power cut finds either
// the old file or the new one whole: the text goes through an AtomicFileWriter (the folder is
// made first), whose temporary file gets `mode`, is flushed, closed and renamed over `path`,
// and the folder is flushed. A `path` that is a symbolic link is written through: the file it
// leads to is replaced and the link stays. On failure the temporary file is removed and the
// message, prefixed with `where` and `path`, names the step that failed.
[[nodiscard]] Result<void> replaceFileAtomically(const std::filesystem::path& path,
                                                 std::string_view text, mode_t mode,
                                                 std::string_view where);

}  // namespace mistvale
