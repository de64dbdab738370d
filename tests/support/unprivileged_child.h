#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace mistvale::testing {

// Root reads and writes every folder, so a test of a folder without access runs its checks in
// the child process of a death test, as the unprivileged user "nobody" who owns the files:
//   EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), kChildPassed);
inline constexpr uid_t kNobody = 65534;
inline constexpr const char* kChildPassed = "all checked";

// Whether the tests run as root, and so must give the files to nobody and drop to nobody.
[[nodiscard]] inline bool dropsToNobody() {
  return ::geteuid() == 0;
}

// Ends the child with the reason on standard error, where the death test shows it.
[[noreturn]] inline void failChild(const std::string& why) {
  std::fprintf(stderr, "failed: %s\n", why.c_str());
  std::_Exit(1);
}

// Ends the child with what the death test expects.
[[noreturn]] inline void passChild() {
  std::fprintf(stderr, "%s\n", kChildPassed);
  std::_Exit(0);
}

// In the child: becomes nobody when run as root.
inline void becomeNobodyInChild() {
  if (dropsToNobody() && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) failChild("setuid");
}

}  // namespace mistvale::testing
