/*
 * Prints a failed check to standard error as file, line, message and condition text, then aborts
 * the process.
 */
#include "core/base/assert.h"

#include <cstdio>
#include <cstdlib>

namespace mistvale::detail {

void assertionFailed(const char* condition, const char* message, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: assertion failed: %s (%s)\n", file, line, message, condition);
  std::fflush(stderr);
  std::abort();
}

}  // namespace mistvale::detail
