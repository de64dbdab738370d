#pragma once

#include <filesystem>
#include <vector>

namespace mistvale {

// Where an installation may declare its defaults, in the order they are consulted:
// app-info.json beside the executable, then in <prefix>/share/mistvale/.
[[nodiscard]] std::vector<std::filesystem::path> appInfoFiles();

}  // namespace mistvale
