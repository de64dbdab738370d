#include "core/base/resource_shortage.h"

#include <cstdio>
#include <cstdlib>

#include "core/base/log.h"

namespace mistvale {

void exitForResourceShortage(std::string_view message) {
  logError(message);
  std::fflush(stderr);
  // No destructor runs: other threads may still use what they would destroy.
  std::_Exit(EXIT_FAILURE);
}

}  // namespace mistvale
