#pragma once

#include <filesystem>
#include <vector>

namespace mistvale {

// The directories of a colon-separated list such as XDG_CONFIG_DIRS, XDG_DATA_DIRS or PATH, in
// order. Empty entries and relative entries are skipped, as the base directory rules ask: a
// relative entry would depend on the working directory. A null list (an unset variable) is empty.
[[nodiscard]] std::vector<std::filesystem::path> splitPathList(const char* value);

}  // namespace mistvale
