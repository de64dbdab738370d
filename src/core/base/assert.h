/*
 * Checks invariants at run time, whether or not NDEBUG is defined: MV_ASSERT evaluates its
 * condition once and, when it is false, passes the condition's source text and the place of the
 * check to a function that never returns.
 */
#pragma once

namespace mistvale::detail {

[[noreturn]] void assertionFailed(const char* condition, const char* message, const char* file,
                                  int line);

}  // namespace mistvale::detail

// A broken invariant is a bug: report where and stop.
#define MV_ASSERT(condition, message)                                               \
  do {                                                                              \
    if (!(condition)) [[unlikely]] {                                                \
      ::mistvale::detail::assertionFailed(#condition, message, __FILE__, __LINE__); \
    }                                                                               \
  } while (false)
