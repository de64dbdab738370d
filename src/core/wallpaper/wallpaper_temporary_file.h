#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace mistvale {

// Whether a file name is one of our hidden temporary pictures, as an AtomicFileWriter makes them
// beside a picture being written: ".mistvale-…" (the prepared wallpapers) or ".display-…" (the
// desktop snapshots), ending in ".tmp".
[[nodiscard]] bool isWallpaperTemporaryName(std::string_view name);

// Removes the temporary pictures that writers killed mid-way left in `folder` (see
// removeStaleAtomicTemporaries(): only our names, only this user's regular files, only those no
// living writer holds). Returns how many were removed; a folder that does not exist has none.
std::size_t removeStaleWallpaperTemporaries(const std::filesystem::path& folder);

}  // namespace mistvale
