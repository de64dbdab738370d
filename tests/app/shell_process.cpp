/*
 * Starts a child program with a pipe on its output streams and lets a test wait for lines, signal
 * the child and collect its wait status. The constructor spawns the child, and the waiting methods
 * pull bytes through readSome(), which cuts them into lines that the searches look through.
 * Nothing reads in the background, so the lines grow only while a wait runs. The process id and
 * the reaped flag decide whether the child may still be signalled, and the destructor kills and
 * reaps a child that was not collected.
 */
#include "shell_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

extern char** environ;

namespace mistvale::testing {
namespace {

using SteadyClock = std::chrono::steady_clock;

double secondsSince(SteadyClock::time_point start) {
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

}  // namespace

ShellProcess::ShellProcess(const std::string& program,
                           const std::map<std::string, std::string>& environment)
    : ShellProcess(program, {}, environment, Read::bothStreams) {}

ShellProcess::ShellProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment, Read read) {
  std::map<std::string, std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const auto equals = text.find('=');
    // Splits at the first equals sign, so "A=b=c" gives the name "A" and the value "b=c".
    if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : environment) {
    if (value.empty()) {
      merged.erase(name);
    } else {
      merged[name] = value;
    }
  }
  std::vector<std::string> texts;
  for (const auto& [name, value] : merged)
    texts.push_back(name + "=" + value);
  // The pointers are taken only once `texts` is complete, since a growing vector would move the
  // strings and leave them dangling.
  std::vector<char*> envp;
  for (auto& text : texts)
    envp.push_back(text.data());
  envp.push_back(nullptr);

  int pipeFds[2];
  // Close-on-exec keeps the two original descriptors out of the child; the copies dup2 makes on
  // its streams stay open. On failure both members keep -1, so waits end at once.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
    // For standardError the first comparison is false, so stdout (false == true) goes to /dev/null
    // and stderr (false == false) is piped.
    const bool piped =
        read == Read::bothStreams || (read == Read::standardOutput) == (stream == STDOUT_FILENO);
    if (piped) {
      posix_spawn_file_actions_adddup2(&actions, pipeFds[1], stream);
    } else {
      posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", O_WRONLY, 0);
    }
  }
  // The program starts with the default action for the signals it handles, whatever the test
  // runner ignores (a background job ignores SIGINT, nohup ignores SIGHUP).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP})
    sigaddset(&defaults, signalNumber);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> words = {program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  // The program is taken as a path, without a search of PATH. If the spawn fails, the pipe has no
  // writer left after the close below, so the first read meets the end of the output.
  if (::posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), envp.data()) != 0) {
    pid_ = -1;
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  outputFd_ = pipeFds[0];
}

ShellProcess::~ShellProcess() {
  // SIGKILL cannot be caught, so the blocking waitpid gets its result and leaves no zombie.
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (outputFd_ >= 0) ::close(outputFd_);
}

bool ShellProcess::readSome(int timeoutMs) {
  if (outputFd_ < 0) return false;
  pollfd entry{outputFd_, POLLIN, 0};
  const int ready = ::poll(&entry, 1, timeoutMs);
  // A timeout counts as "not ended yet", which returns control to the caller to check its guard.
  if (ready <= 0) return true;
  char buffer[4096];
  const ssize_t count = ::read(outputFd_, buffer, sizeof buffer);
  if (count <= 0) {
    ::close(outputFd_);
    outputFd_ = -1;
    // Output that ends without a newline still becomes a last line.
    if (!partial_.empty()) lines_.push_back(std::move(partial_));
    partial_.clear();
    return false;
  }
  partial_.append(buffer, static_cast<std::size_t>(count));
  for (auto newline = partial_.find('\n'); newline != std::string::npos;
       newline = partial_.find('\n')) {
    // With "ab\ncd" buffered, "ab" becomes a line and "cd" waits for the next read.
    lines_.push_back(partial_.substr(0, newline));
    partial_.erase(0, newline + 1);
  }
  return true;
}

bool ShellProcess::waitForLine(const std::string& text, double guardSeconds) {
  const auto start = SteadyClock::now();
  // Starts at zero on every call, so a line read by an earlier wait also matches; within one call
  // no line is searched twice.
  std::size_t checked = 0;
  for (;;) {
    for (; checked < lines_.size(); ++checked) {
      if (lines_[checked].find(text) != std::string::npos) return true;
    }
    if (secondsSince(start) > guardSeconds) return false;
    if (!readSome(100)) {
      // The final readSome() may have added the unterminated last line, so the search resumes
      // before giving up.
      for (; checked < lines_.size(); ++checked) {
        if (lines_[checked].find(text) != std::string::npos) return true;
      }
      return false;
    }
  }
}

bool ShellProcess::waitForLines(const std::string& text, std::size_t count, double guardSeconds) {
  const auto start = SteadyClock::now();
  for (;;) {
    if (countLines(text) >= count) return true;
    if (secondsSince(start) > guardSeconds) return false;
    if (!readSome(100)) return countLines(text) >= count;
  }
}

std::optional<int> ShellProcess::waitForExit(double guardSeconds) {
  const auto start = SteadyClock::now();
  // Draining first keeps the child from blocking on a full pipe. The same start time then limits
  // the wait for its exit too.
  while (readSome(100)) {
    if (secondsSince(start) > guardSeconds) break;
  }
  if (pid_ <= 0) return std::nullopt;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // From here on the id may be reused by the system, so sendSignal() and the destructor leave
      // it alone.
      reaped_ = true;
      return status;
    }
    if (secondsSince(start) > guardSeconds) return std::nullopt;
    ::usleep(20000);
  }
}

void ShellProcess::sendSignal(int signalNumber) const {
  if (pid_ > 0 && !reaped_) ::kill(pid_, signalNumber);
}

std::string ShellProcess::output() const {
  std::string all;
  for (const auto& line : lines_)
    all += line + "\n";
  return all + partial_;
}

std::size_t ShellProcess::countLines(const std::string& text) const {
  std::size_t count = 0;
  for (const auto& line : lines_)
    count += line.find(text) != std::string::npos ? 1 : 0;
  return count;
}

std::optional<std::size_t> ShellProcess::indexOf(const std::string& text) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].find(text) != std::string::npos) return i;
  }
  return std::nullopt;
}

}  // namespace mistvale::testing
