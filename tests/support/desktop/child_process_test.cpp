#include "child_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

namespace mistvale::testing {
namespace {

// A program that ignores SIGTERM, as one stuck in its shutdown does not end on it: terminate()
// kills it once the grace is over and returns, where it used to wait for ever.
TEST(ChildProcess, TerminateKillsAProgramThatOutlivesItsGrace) {
  auto stubborn = ChildProcess::start(
      {"sh", "-c", "trap '' TERM; echo ready; while :; do sleep 1; done"}, {}, true);
  ASSERT_TRUE(stubborn);
  ASSERT_EQ(stubborn->readLine(ChildProcess::kStartHangGuard), "ready");
  const pid_t pid = stubborn->pid();
  const auto before = std::chrono::steady_clock::now();
  stubborn->terminate(SIGTERM, std::chrono::milliseconds(200));
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(200));
  EXPECT_EQ(stubborn->pid(), -1);
  // Reaped: no process of that number is left to signal (the number is not reused this soon).
  EXPECT_EQ(::kill(pid, 0), -1);
}

TEST(ChildProcess, TerminateEndsAProgramThatHeedsTheSignalAtOnce) {
  auto program = ChildProcess::start({"sh", "-c", "echo ready; exec sleep 60"}, {}, true);
  ASSERT_TRUE(program);
  ASSERT_EQ(program->readLine(ChildProcess::kStartHangGuard), "ready");
  const pid_t pid = program->pid();
  program->terminate();
  EXPECT_EQ(::kill(pid, 0), -1);
}

}  // namespace
}  // namespace mistvale::testing
