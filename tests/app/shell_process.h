#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mistvale::testing {

// One run of the application, its standard output and error read through a pipe.
class ShellProcess {
public:
  // Starts `program` with the current environment changed by `environment` (an empty value
  // removes the variable).
  ShellProcess(const std::string& program, const std::map<std::string, std::string>& environment);
  // Which of the program's streams the pipe reads; the other one goes to /dev/null.
  enum class Read { bothStreams, standardOutput, standardError };
  // The same with `arguments` after the program's name, reading `read`.
  ShellProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::map<std::string, std::string>& environment, Read read);
  ~ShellProcess();
  ShellProcess(const ShellProcess&) = delete;
  ShellProcess& operator=(const ShellProcess&) = delete;

  // Reads output until a line contains `text`; false when the process closed its output or
  // the guard of `guardSeconds` ran out first. The guard only keeps a hung run from hanging
  // the suite; no test depends on how fast anything happens.
  [[nodiscard]] bool waitForLine(const std::string& text, double guardSeconds = 60);
  // Reads output until `count` lines contain `text`; false as waitForLine() is.
  [[nodiscard]] bool waitForLines(const std::string& text, std::size_t count,
                                  double guardSeconds = 60);
  // Reads the rest of the output and reaps the process; its exit status as waitpid gives it,
  // or nothing when it had not ended within the guard (it is then killed).
  [[nodiscard]] std::optional<int> waitForExit(double guardSeconds = 60);
  void sendSignal(int signalNumber) const;
  [[nodiscard]] pid_t pid() const { return pid_; }

  // Every complete line read so far.
  [[nodiscard]] const std::vector<std::string>& lines() const { return lines_; }
  [[nodiscard]] std::string output() const;
  // How many lines contain `text`.
  [[nodiscard]] std::size_t countLines(const std::string& text) const;
  // The index of the first line that contains `text`, if any.
  [[nodiscard]] std::optional<std::size_t> indexOf(const std::string& text) const;

private:
  // Reads what is available, waiting at most `timeoutMs`; false at the end of the output.
  bool readSome(int timeoutMs);

  pid_t pid_ = -1;
  int outputFd_ = -1;
  std::string partial_;
  std::vector<std::string> lines_;
  bool reaped_ = false;
};

}  // namespace mistvale::testing
