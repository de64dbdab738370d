/*
 * Cuts a colon-separated list into its absolute paths, keeping duplicates.
 */
#include "core/base/path_list.h"

#include <string_view>

namespace mistvale {

std::vector<std::filesystem::path> splitPathList(const char* value) {
  std::vector<std::filesystem::path> paths;
  if (value == nullptr) return paths;
  std::string_view rest(value);
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    // Without a colon, the npos count takes all that remains. "/a::b:/c" yields "/a" and "/c".
    const std::string_view item = rest.substr(0, colon);
    if (!item.empty() && item.front() == '/') paths.emplace_back(item);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return paths;
}

}  // namespace mistvale
