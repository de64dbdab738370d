// Runs the leak probes under the leak-check options of every program of a sanitizer build:
// mistvale_gl_leak_probe, which draws through Mesa, and mistvale_qt_glx_leak_probe, in which only
// Qt's GLX integration loads the driver (and Mesa unloads it again) with no context of ours.
// The OpenGL driver's own leaks must not fail either, and a leak of our own must, allocator and
// all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace mistvale {
namespace {

// What a probe exits with when there is no OpenGL device or X display to try.
constexpr int kCannotTry = 77;

struct ProbeRun {
  int status = -1;
  std::string output;
};

// Runs the probe with the test's environment and `extra` variables, but with leak checking on
// and no LSAN_OPTIONS, so that it reads the defaults built into it; returns its wait status and
// standard error.
ProbeRun runProbe(const char* probe, const char* mode, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string entry(*variable);
    if (entry.rfind("ASAN_OPTIONS=", 0) == 0 || entry.rfind("LSAN_OPTIONS=", 0) == 0) continue;
    const auto named = [&](const std::string& given) {
      return entry.compare(0, given.find('=') + 1, given, 0, given.find('=') + 1) == 0;
    };
    if (std::any_of(extra.begin(), extra.end(), named)) continue;
    environment.push_back(entry);
  }
  environment.emplace_back("ASAN_OPTIONS=detect_leaks=1");
  environment.insert(environment.end(), extra.begin(), extra.end());
  std::vector<char*> envp;
  for (std::string& entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);

  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
  std::string program = probe;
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

// What follows `label` in `text` up to the end of its line; empty when `label` is not there.
std::string restOfLine(const std::string& text, const std::string& label) {
  const auto at = text.find(label);
  if (at == std::string::npos) return {};
  const auto from = at + label.size();
  return text.substr(from, text.find('\n', from) - from);
}

// The probe's clean run passes and its leaking run fails on our block alone.
void expectOnlyOurLeakReported(const ProbeRun& clean, const ProbeRun& leaking,
                               const std::string& finished) {
  EXPECT_TRUE(exitedWith(clean.status, 0)) << "status " << clean.status << "\n" << clean.output;
  EXPECT_NE(clean.output.find(finished), std::string::npos) << clean.output;
  EXPECT_EQ(clean.output.find("detected memory leaks"), std::string::npos) << clean.output;

  EXPECT_FALSE(exitedWith(leaking.status, 0)) << leaking.output;
  EXPECT_NE(leaking.output.find(finished), std::string::npos) << leaking.output;
  EXPECT_NE(leaking.output.find("detected memory leaks"), std::string::npos) << leaking.output;
  EXPECT_NE(leaking.output.find("48 byte(s)"), std::string::npos) << leaking.output;
  EXPECT_NE(leaking.output.find("leakOnPurpose"), std::string::npos) << leaking.output;
  EXPECT_NE(leaking.output.find("calloc"), std::string::npos) << leaking.output;
}

TEST(GraphicsDriverLeaks, TheDriversLeaksAreSuppressedAndOursAreReported) {
  const ProbeRun clean = runProbe(MISTVALE_GL_LEAK_PROBE, "clean");
  if (exitedWith(clean.status, kCannotTry)) GTEST_SKIP() << clean.output;
  expectOnlyOurLeakReported(clean, runProbe(MISTVALE_GL_LEAK_PROBE, "leak"), "gl_leak_probe: drew");
}

// Only Qt's GLX integration loads the driver, for a window's visual, with no context of ours,
// and the application closes its display at exit: as the machine's Mesa is, and with a gallium
// driver this Mesa does not have, which makes it load its driver, fail to make a screen and
// unload the driver again at once (the load and unload after which the driver's blocks were
// reported from "<unknown module>"). Either way the driver's blocks are suppressed and ours are
// reported.
TEST(GraphicsDriverLeaks, WhenOnlyQtsGlxIntegrationLoadsTheDriverItsLeaksAreSuppressedToo) {
  struct Case {
    const char* name;
    std::vector<std::string> environment;
  };
  const Case cases[] = {
      {"the machine's driver", {}},
      {"a driver loaded and unloaded", {"GALLIUM_DRIVER=no-such-driver"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProbeRun clean = runProbe(MISTVALE_QT_GLX_LEAK_PROBE, "clean", c.environment);
    if (exitedWith(clean.status, kCannotTry)) GTEST_SKIP() << clean.output;
    // The path is taken: Qt loaded the driver, and every module of it stayed until the exit.
    const std::string loaded = restOfLine(clean.output, "driver loaded by Qt: ");
    const std::string kept = restOfLine(clean.output, "driver loaded after the display closed: ");
    EXPECT_TRUE(kept.find("_dri.so") != std::string::npos ||
                kept.find("libgallium") != std::string::npos)
        << clean.output;
    EXPECT_EQ(kept, loaded) << clean.output;
    expectOnlyOurLeakReported(clean, runProbe(MISTVALE_QT_GLX_LEAK_PROBE, "leak", c.environment),
                              "qt_glx_leak_probe: done");
  }
}

}  // namespace
}  // namespace mistvale
