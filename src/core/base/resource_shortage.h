#pragma once

#include <string_view>

namespace mistvale {

// Logs `message` as an error and ends the process at once with status 1: for a resource the
// process cannot go on without and cannot wait for (a thread that cannot be started), where
// going on would hang or abort later with nothing said.
[[noreturn]] void exitForResourceShortage(std::string_view message);

}  // namespace mistvale
