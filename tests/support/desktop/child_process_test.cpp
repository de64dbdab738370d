#include "child_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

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

// A bus daemon's activated service, started by the daemon in its process group, holds the
// test's output open: it ends with the daemon instead of outliving the test.
TEST(ChildProcess, TerminateEndsWhatTheProgramLeftRunningInItsGroup) {
  auto program = ChildProcess::start(
      {"sh", "-c", "trap '' HUP; sleep 60 & echo $!; trap 'exit 0' TERM; wait"}, {}, true);
  ASSERT_TRUE(program);
  const auto line = program->readLine(ChildProcess::kStartHangGuard);
  ASSERT_TRUE(line);
  const pid_t left = static_cast<pid_t>(std::stol(*line));
  program->terminate();
  // Gone, or at most a zombie its new parent has not reaped yet.
  bool running = true;
  for (int attempt = 0; attempt < 200 && running; ++attempt) {
    std::ifstream stat("/proc/" + std::to_string(left) + "/stat");
    std::string pid;
    std::string name;
    char state = 'X';
    running = static_cast<bool>(stat >> pid >> name >> state) && state != 'Z' && state != 'X';
    if (running) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(running);
}

}  // namespace
}  // namespace mistvale::testing
