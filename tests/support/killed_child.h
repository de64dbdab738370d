#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

namespace mistvale::testing {

// What the child of killChildAfterSteps() reports its completed steps through.
class ChildProgress {
public:
  explicit ChildProgress(int fd) : fd_(fd) {}

  // Tells the parent that one more step is done; ends the child when the parent is gone.
  void stepDone() const {
    const char tick = 1;
    if (::write(fd_, &tick, 1) != 1) ::_exit(4);
  }

private:
  int fd_;
};

// Runs `work` in a forked child, waits until it has reported `steps` completed steps (or ended),
// then kills it without warning (SIGKILL) and reaps it: a test of what a crash or a power cut
// part-way through leaves behind. `work` never returns: it repeats its step (a save, say) for
// ever, calling `stepDone()` after each, and ends the child with ::_exit on a failure. Fails when
// no child could be started, or when the child ended by itself before the kill.
[[nodiscard]] inline ::testing::AssertionResult killChildAfterSteps(
    int steps, const std::function<void(const ChildProgress&)>& work) {
  int progress[2];
  if (::pipe(progress) != 0) {
    return ::testing::AssertionFailure() << "no pipe: " << std::strerror(errno);
  }
  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    ::close(progress[0]);
    ::close(progress[1]);
    return ::testing::AssertionFailure() << "no child: " << std::strerror(error);
  }
  if (child == 0) {
    ::close(progress[0]);
    work(ChildProgress(progress[1]));
    ::_exit(5);
  }
  ::close(progress[1]);
  for (int seen = 0; seen < steps;) {
    char tick;
    const ssize_t count = ::read(progress[0], &tick, 1);
    if (count == 1) ++seen;
    if (count == 0) break;
  }
  ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  ::close(progress[0]);
  if (!WIFSIGNALED(status)) {
    return ::testing::AssertionFailure() << "the child stopped by itself: status " << status;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace mistvale::testing
