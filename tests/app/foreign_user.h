#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace mistvale::testing {

// The user the tests plant things as: nobody.
inline constexpr uid_t kOtherUser = 65534;

// Drops the calling process (a forked child) to `uid` for good: groups, group and user.
inline bool dropToUser(uid_t uid) {
  return ::setgroups(0, nullptr) == 0 && ::setresgid(uid, uid, uid) == 0 &&
         ::setresuid(uid, uid, uid) == 0;
}

// A process of another user listening on a local socket, as a hostile local user would plant
// one: each connection that reaches it, and each "open-popover" it reads, is counted.
class ForeignListener {
public:
  enum class Bind {
    // Bound before dropping to the user: the socket file can lie in a folder only root
    // reaches, while the process that listens (and so the peer a client sees) is the user.
    asRoot,
    // Bound as the user, in a folder the user may write.
    asUser,
  };

  // `lockToHold`, when given, is opened (made) and locked exclusively before the drop, and
  // held for the listener's life.
  ForeignListener(const std::filesystem::path& path, Bind bind,
                  std::optional<std::filesystem::path> lockToHold = std::nullopt,
                  uid_t uid = kOtherUser) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ < 0) return;
    if (pid_ > 0) {
      ::close(fds[1]);
      report_ = fds[0];
      char ready = 0;
      ready_ = ::read(report_, &ready, 1) == 1 && ready == 'R';
      return;
    }
    ::close(fds[0]);
    const int report = fds[1];
    if (lockToHold) {
      const int lock = ::open(lockToHold->c_str(), O_RDWR | O_CREAT, 0600);
      if (lock < 0 || ::flock(lock, LOCK_EX) != 0) ::_exit(2);
    }
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const auto bindIt = [&] {
      return ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    };
    if (bind == Bind::asRoot && !bindIt()) ::_exit(3);
    if (!dropToUser(uid)) ::_exit(4);
    if (bind == Bind::asUser && !bindIt()) ::_exit(5);
    if (::listen(listener, 16) != 0) ::_exit(6);
    (void)!::write(report, "R", 1);
    for (;;) {
      const int connection = ::accept(listener, nullptr, nullptr);
      if (connection < 0) continue;
      (void)!::write(report, "C", 1);
      // No allocation in this child of a process that may have had other threads.
      char received[512];
      std::size_t length = 0;
      pollfd readable{connection, POLLIN, 0};
      // Whatever the client sends comes at once or not at all.
      while (length<sizeof received&& ::poll(&readable, 1, 2000)> 0) {
        const ssize_t count = ::read(connection, received + length, sizeof received - length);
        if (count <= 0) break;
        length += static_cast<std::size_t>(count);
      }
      if (::memmem(received, length, "open-popover", 12) != nullptr) {
        (void)!::write(report, "M", 1);
      }
      ::close(connection);
    }
  }
  ~ForeignListener() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (report_ >= 0) ::close(report_);
  }
  ForeignListener(const ForeignListener&) = delete;
  ForeignListener& operator=(const ForeignListener&) = delete;

  // Whether it listens (false when it could not be made, for example without root).
  [[nodiscard]] bool ready() const { return ready_; }
  // What has reached it so far: connections, and messages asking for the popover.
  struct Seen {
    int connections = 0;
    int messages = 0;
  };
  [[nodiscard]] Seen seen() {
    char buffer[64];
    pollfd readable{report_, POLLIN, 0};
    while (report_ >= 0 && ::poll(&readable, 1, 0) > 0) {
      const ssize_t count = ::read(report_, buffer, sizeof buffer);
      if (count <= 0) break;
      for (ssize_t i = 0; i < count; ++i) {
        if (buffer[i] == 'C') ++seen_.connections;
        if (buffer[i] == 'M') ++seen_.messages;
      }
    }
    return seen_;
  }

private:
  pid_t pid_ = -1;
  int report_ = -1;
  bool ready_ = false;
  Seen seen_;
};

}  // namespace mistvale::testing
