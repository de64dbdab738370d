#pragma once

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mistvale::testing {

// A program a test starts: terminated and reaped when the owner is destroyed. Its standard
// output can be read line by line (for programs that announce an address or a display).
class ChildProcess {
public:
  // Starts `arguments[0]` (searched on PATH) with the process environment plus `environment`;
  // `readOutput` connects its standard output to a pipe for readLine(); `outputFd` chooses
  // the descriptor number the pipe gets in the child (1 for standard output).
  static std::optional<ChildProcess> start(
      const std::vector<std::string>& arguments,
      const std::map<std::string, std::string>& environment = {}, bool readOutput = false,
      int outputFd = 1);
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // The next line of output, without its line feed; none when the output ended or nothing
  // came within `hangGuard` (ten seconds unless given).
  std::optional<std::string> readLine(std::chrono::milliseconds hangGuard = kReadHangGuard);
  // How long a server may take to announce itself (its display, its bus address, that it is
  // ready) before the test gives up on it: a busy machine has taken Xvfb over ten seconds to
  // find a free display (seen under stress-ng --cpu 8 beside parallel builds).
  static constexpr std::chrono::milliseconds kStartHangGuard{120000};
  static constexpr std::chrono::milliseconds kReadHangGuard{10000};
  // Sends the signal (SIGTERM unless another is given) and waits for the process to end; one
  // still running after `grace` is killed, so that a program stuck in its shutdown fails its
  // test instead of hanging it. Whatever it left running in its process group is killed then.
  static constexpr std::chrono::milliseconds kTerminateGrace{15000};
  void terminate(int signalNumber = SIGTERM, std::chrono::milliseconds grace = kTerminateGrace);
  // Waits for the process to end by itself; its exit code, or none when a signal ended it.
  std::optional<int> wait();
  [[nodiscard]] pid_t pid() const { return pid_; }

private:
  ChildProcess() = default;

  pid_t pid_ = -1;
  int outputFd_ = -1;
  std::string buffered_;
};

// Keeps a process stopped (SIGSTOP), as a hung server is, until resumed; resumes it when it
// goes, whatever the test's outcome.
class StoppedProcess {
public:
  // Returns once the process is stopped (or after a second at the most).
  explicit StoppedProcess(pid_t pid);
  ~StoppedProcess() { resume(); }
  StoppedProcess(const StoppedProcess&) = delete;
  StoppedProcess& operator=(const StoppedProcess&) = delete;

  // The process's state letter in /proc ('T' while stopped); '?' when unknown.
  [[nodiscard]] char state() const;
  void resume();

private:
  pid_t pid_;
};

}  // namespace mistvale::testing
