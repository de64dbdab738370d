/*
 * Recognises the wallpaper code's temporary files by name and passes that test to the general
 * cleanup, which then leaves other names alone.
 */
#include "core/wallpaper/wallpaper_temporary_file.h"

#include "core/base/atomic_file_writer.h"

namespace mistvale {

bool isWallpaperTemporaryName(std::string_view name) {
  return (name.starts_with(".mistvale-") || name.starts_with(".display-")) &&
         name.ends_with(".tmp");
}

std::size_t removeStaleWallpaperTemporaries(const std::filesystem::path& folder) {
  return removeStaleAtomicTemporaries(folder, isWallpaperTemporaryName);
}

}  // namespace mistvale
