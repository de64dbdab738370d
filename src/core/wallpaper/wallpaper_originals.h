#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/base/result.h"

namespace mistvale {

// The originals folder holds what the user's desktop showed (snapshots of a root window's
// picture, the copy of the backup map): it is the user's alone, like the settings file.
inline constexpr mode_t kPrivateFolderMode = 0700;
inline constexpr mode_t kPrivateFileMode = 0600;
// A snapshot of a display's picture is a PNG named "display-<display number>-<what it shows>".
inline constexpr std::string_view kSnapshotPrefix = "display-";

// What makePrivateFolder() could not do: the system's error and the step that failed
// ("creating <folder>").
struct PrivateFolderFailure {
  std::error_code code;
  std::string what;
};

// Makes `folder` when it is missing and gives it kPrivateFolderMode (a link to a folder: the
// folder it leads to), whatever the umask. Parents it has to make get kPrivateFolderMode too,
// as the XDG base directories want; those that exist are left as they are.
[[nodiscard]] std::optional<PrivateFolderFailure> makePrivateFolder(
    const std::filesystem::path& folder);

// makePrivateFolder() with its failure as a message.
[[nodiscard]] Result<void> ensurePrivateFolder(const std::filesystem::path& folder);

// Mends an originals folder that an earlier version left readable by others: the folder gets
// kPrivateFolderMode and each regular file in it kPrivateFileMode (links inside it and what
// other users own are left alone). A missing folder has nothing to mend. Returns how many modes
// were changed; each change and each failure is logged.
std::size_t protectWallpaperOriginals(const std::filesystem::path& folder);

}  // namespace mistvale
