/*
 * Derives candidate paths from the running executable's location, without checking that the files
 * exist.
 */
#include "platform/localization/app_info_files.h"

#include <system_error>

namespace mistvale {

std::vector<std::filesystem::path> appInfoFiles() {
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const auto directory = executable.parent_path();
  // /usr/bin/mistvale gives /usr/bin/app-info.json and /usr/share/mistvale/app-info.json.
  return {directory / "app-info.json",
          directory.parent_path() / "share" / "mistvale" / "app-info.json"};
}

}  // namespace mistvale
