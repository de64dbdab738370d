#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "core/base/result.h"

namespace mistvale {

// The originals folder holds what the user's desktop showed (snapshots of a root window's
// picture, the copy of the backup map): it is the user's alone, like the settings file.
inline constexpr mode_t kPrivateFolderMode = 0700;
inline constexpr mode_t kPrivateFileMode = 0600;
// A snapshot of a display's picture is a PNG named "display-<display number>-<what it shows>".
inline constexpr std::string_view kSnapshotPrefix = "display-";

// Makes `folder` (with its parents) when it is missing and gives it kPrivateFolderMode (a link
// to a folder: the folder it leads to).
[[nodiscard]] Result<void> ensurePrivateFolder(const std::filesystem::path& folder);

// Mends an originals folder that an earlier version left readable by others: the folder gets
// kPrivateFolderMode and each regular file in it kPrivateFileMode (links inside it and what
// other users own are left alone). A missing folder has nothing to mend. Returns how many modes
// were changed; each change and each failure is logged.
std::size_t protectWallpaperOriginals(const std::filesystem::path& folder);

}  // namespace mistvale
