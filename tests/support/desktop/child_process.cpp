/*
 * Starts helper programs for tests and makes sure they end with their owner. start() spawns the
 * program in its own process group, optionally with a pipe that readLine() splits into lines.
 * terminate() signals it, kills it after a grace period, then kills the rest of its group and
 * reaps it; the destructor and move assignment go through it too. A pid_ or outputFd_ of -1 means
 * there is nothing left to end or close. StoppedProcess separately freezes a process by its number
 * and does not own it.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

extern char** environ;

namespace mistvale::testing {

std::optional<ChildProcess> ChildProcess::start(
    const std::vector<std::string>& arguments,
    const std::map<std::string, std::string>& environment, bool readOutput, int outputFd) {
  std::map<std::string, std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const auto equals = text.find('=');
    // Split at the first equals sign, so a value may contain more of them: "A=b=c" becomes A with
    // "b=c".
    if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : environment)
    merged[name] = value;
  std::vector<std::string> envText;
  for (const auto& [name, value] : merged)
    envText.push_back(name + "=" + value);
  // These pointers lead into envText, which must be complete by now: growing it later could move
  // the strings and leave them dangling.
  std::vector<char*> envp;
  for (auto& text : envText)
    envp.push_back(text.data());
  envp.push_back(nullptr);
  std::vector<std::string> argText = arguments;
  std::vector<char*> argv;
  for (auto& text : argText)
    argv.push_back(text.data());
  argv.push_back(nullptr);

  int pipeFds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (readOutput) {
    // Close-on-exec keeps both pipe ends out of other programs started meanwhile; the duplicate
    // made in the child does not inherit the flag.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], outputFd);
  }
  // The child gets a process group of its own, so that a terminal's signals stay ours.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // While the parent held this write end open, readLine() would never see the end of the output.
  if (readOutput) close(pipeFds[1]);
  if (failed != 0) {
    if (readOutput) close(pipeFds[0]);
    return std::nullopt;
  }
  ChildProcess child;
  child.pid_ = pid;
  child.outputFd_ = readOutput ? pipeFds[0] : -1;
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      outputFd_(std::exchange(other.outputFd_, -1)),
      buffered_(std::move(other.buffered_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The process owned so far has to end before its number is overwritten; this can block for the
    // whole grace period.
    terminate();
    pid_ = std::exchange(other.pid_, -1);
    outputFd_ = std::exchange(other.outputFd_, -1);
    buffered_ = std::move(other.buffered_);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  terminate();
}

// Lines already buffered are returned without touching the pipe: if "a\nb\n" arrives in one read,
// the next call returns "b" at once. The guard starts anew after each chunk, so it limits the
// silence, not the total time. Text without a final line feed is not returned when the output
// ends.
std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds hangGuard) {
  if (outputFd_ < 0) return std::nullopt;
  for (;;) {
    const auto newline = buffered_.find('\n');
    if (newline != std::string::npos) {
      std::string line = buffered_.substr(0, newline);
      buffered_.erase(0, newline + 1);
      return line;
    }
    pollfd descriptor{.fd = outputFd_, .events = POLLIN, .revents = 0};
    if (poll(&descriptor, 1, static_cast<int>(hangGuard.count())) <= 0) return std::nullopt;
    char chunk[256];
    const ssize_t count = read(outputFd_, chunk, sizeof chunk);
    if (count <= 0) return std::nullopt;
    buffered_.append(chunk, static_cast<std::size_t>(count));
  }
}

void ChildProcess::terminate(int signalNumber, std::chrono::milliseconds grace) {
  if (outputFd_ >= 0) {
    close(outputFd_);
    outputFd_ = -1;
  }
  if (pid_ > 0) {
    kill(pid_, signalNumber);
    // Waited for without reaping it: while it is not reaped its number stays its group's.
    const auto ended = [this](int options) {
      siginfo_t info{};
      // With WNOHANG, waitid() also returns 0 when nothing has ended yet; si_pid then stays 0, so
      // the comparison is what tells the two cases apart.
      return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT | options) == 0 &&
             info.si_pid == pid_;
    };
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (!ended(WNOHANG)) {
      if (std::chrono::steady_clock::now() >= deadline) {
        std::fprintf(
            stderr,
            "ChildProcess::terminate(): process %d did not end within %lld ms; killing it\n",
            static_cast<int>(pid_), static_cast<long long>(grace.count()));
        kill(pid_, SIGKILL);
        ended(0);
        break;
      }
      usleep(10000);
    }
    // What it started in its process group and left behind ends with it: a bus daemon's
    // activated services, a window manager's helpers. One of them outliving the test would keep
    // the test's output open, and the test runner waiting for it.
    kill(-pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
}

// Has no time limit and does not read the pipe, so a child that fills it blocks until someone
// calls readLine(). Clearing pid_ after reaping keeps a later terminate() from signalling a number
// that may have been reused.
std::optional<int> ChildProcess::wait() {
  if (pid_ <= 0) return std::nullopt;
  int status = 0;
  const pid_t ended = waitpid(pid_, &status, 0);
  pid_ = -1;
  if (ended <= 0 || !WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

StoppedProcess::StoppedProcess(pid_t pid) : pid_(pid) {
  ::kill(pid_, SIGSTOP);
  // The signal is not taken at once.
  for (int attempt = 0; attempt < 1000 && state() != 'T'; ++attempt)
    ::usleep(1000);
}

char StoppedProcess::state() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The state follows the command name in parentheses, which may hold anything.
  const auto end = text.rfind(')');
  // In "12 (a) b) T 1" the last parenthesis ends the name, and the letter stands two characters
  // after it.
  return end == std::string::npos || end + 2 >= text.size() ? '?' : text[end + 2];
}

void StoppedProcess::resume() {
  if (pid_ > 0) ::kill(pid_, SIGCONT);
  // Makes a second call, such as the destructor's after an explicit resume(), do nothing.
  pid_ = -1;
}

}  // namespace mistvale::testing
