// Runs mistvale_gl_leak_probe, which draws through Mesa, under the leak-check options of every
// program of a sanitizer build: the OpenGL driver's own leaks must not fail it, and a leak of
// our own must, allocator and all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace mistvale {
namespace {

constexpr int kNoDevice = 77;

struct ProbeRun {
  int status = -1;
  std::string output;
};

// Runs the probe with the test's environment, but with leak checking on and no LSAN_OPTIONS,
// so that it reads the defaults built into it; returns its wait status and standard error.
ProbeRun runProbe(const char* mode) {
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string entry(*variable);
    if (entry.rfind("ASAN_OPTIONS=", 0) == 0 || entry.rfind("LSAN_OPTIONS=", 0) == 0) continue;
    environment.push_back(entry);
  }
  environment.emplace_back("ASAN_OPTIONS=detect_leaks=1");
  std::vector<char*> envp;
  for (std::string& entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);

  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
  std::string program = MISTVALE_GL_LEAK_PROBE;
  std::string modeArgument = mode;
  char* argv[] = {program.data(), modeArgument.data(), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  ProbeRun run;
  if (spawned != 0) {
    ::close(pipeEnds[0]);
    return run;
  }
  char chunk[4096];
  for (ssize_t count; (count = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0;) {
    run.output.append(chunk, static_cast<std::size_t>(count));
  }
  ::close(pipeEnds[0]);
  ::waitpid(pid, &run.status, 0);
  return run;
}

bool exitedWith(int status, int code) {
  return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

TEST(GraphicsDriverLeaks, TheDriversLeaksAreSuppressedAndOursAreReported) {
  const ProbeRun clean = runProbe("clean");
  if (exitedWith(clean.status, kNoDevice)) GTEST_SKIP() << clean.output;
  EXPECT_TRUE(exitedWith(clean.status, 0)) << "status " << clean.status << "\n" << clean.output;
  EXPECT_NE(clean.output.find("gl_leak_probe: drew"), std::string::npos) << clean.output;
  EXPECT_EQ(clean.output.find("detected memory leaks"), std::string::npos) << clean.output;

  const ProbeRun leaking = runProbe("leak");
  EXPECT_FALSE(exitedWith(leaking.status, 0)) << leaking.output;
  EXPECT_NE(leaking.output.find("gl_leak_probe: drew"), std::string::npos) << leaking.output;
  EXPECT_NE(leaking.output.find("detected memory leaks"), std::string::npos) << leaking.output;
  EXPECT_NE(leaking.output.find("48 byte(s)"), std::string::npos) << leaking.output;
  EXPECT_NE(leaking.output.find("leakOnPurpose"), std::string::npos) << leaking.output;
  EXPECT_NE(leaking.output.find("calloc"), std::string::npos) << leaking.output;
}

}  // namespace
}  // namespace mistvale
