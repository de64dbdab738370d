#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace mistvale {

// What reading a file that may not be there, or may not be a file, came to.
struct RegularFileText {
  enum class Outcome { read, missing, failed };

  Outcome outcome = Outcome::failed;
  // The whole file, when it was read.
  std::string text;
  // Why it was not read: "cannot open: <reason>" (also for a missing file), "cannot read:
  // <reason>", "not a regular file" or "larger than <size>" (sizeText()).
  std::string failure;
  // The system's error number when opening or reading failed (no such file, too many open
  // files, no memory, an I/O error, no access): what the file holds was never seen. Zero when
  // it was read, and when it was refused for what it is (not a regular file, too large).
  int error = 0;
};

// "4 MiB" for a whole number of mebibytes, "1000 bytes" otherwise.
[[nodiscard]] std::string sizeText(std::size_t size);

// Reads a small file without ever waiting on it: the name is opened without blocking (a FIFO
// would otherwise wait for a writer), only a regular file is read (a symbolic link is followed),
// and reading stops past `largestSize` bytes (a device such as /dev/zero never ends, and a file
// may grow while it is read). A name that does not exist, or a missing folder on its way, is
// `missing`; anything else that stops the read is `failed` with its reason.
[[nodiscard]] RegularFileText readRegularFile(const std::filesystem::path& path,
                                              std::size_t largestSize);

}  // namespace mistvale
