#include "app/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalSocket>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/base/atomic_file_writer.h"
#include "core/base/log.h"

namespace mistvale {
namespace {

// A host name in a socket's name is cut here, which keeps the name short.
constexpr std::size_t kLongestHostInName = 48;
// How often a launch that finds the lock held looks for the holder's socket again.
constexpr auto kRetryInterval = std::chrono::milliseconds(50);

// The user id of the process at the other end of a connected local socket.
std::optional<uid_t> peerUser(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer) {
    return std::nullopt;
  }
  return peer.uid;
}

std::string octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

std::string SingleInstance::displayKey(std::string_view display) {
  // [host]:number[.screen]; the screen is dropped, since one instance serves every screen.
  const auto colon = display.rfind(':');
  std::string_view host =
      colon == std::string_view::npos ? std::string_view{} : display.substr(0, colon);
  std::string_view number = colon == std::string_view::npos ? display : display.substr(colon + 1);
  if (const auto dot = number.find('.'); dot != std::string_view::npos)
    number = number.substr(0, dot);
  // "unix:N" is the local display N, as ":N" is.
  if (host == "unix") host = {};
  std::string key;
  for (const char c : host.substr(0, kLongestHostInName)) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '-';
    key += safe ? c : '_';
  }
  if (!key.empty()) key += '-';
  bool digits = !number.empty();
  for (const char c : number)
    digits = digits && c >= '0' && c <= '9';
  key += digits ? std::string(number) : std::string("unknown");
  return key;
}

std::filesystem::path SingleInstance::socketPathFor(const std::filesystem::path& folder,
                                                    std::string_view display) {
  return folder / ("mistvale-" + displayKey(display) + ".socket");
}

std::filesystem::path SingleInstance::lockPathFor(const std::filesystem::path& socketPath) {
  return socketPath.string() + ".lock";
}

std::vector<SingleInstance::FolderCandidate> SingleInstance::socketFolderCandidates(
    const std::optional<std::filesystem::path>& runtimeFolder,
    const std::filesystem::path& temporaryFolder,
    const std::optional<std::filesystem::path>& cacheFolder, unsigned userId) {
  std::vector<FolderCandidate> candidates;
  // The runtime folder is the session's to make; it is only checked.
  if (runtimeFolder) candidates.push_back({*runtimeFolder, false});
  candidates.push_back({temporaryFolder / ("mistvale-" + std::to_string(userId)), true});
  // Another user may have taken the name in the shared temporary folder first; the user's
  // own cache folder is out of other users' reach.
  if (cacheFolder) candidates.push_back({*cacheFolder / "mistvale" / "instance", true});
  return candidates;
}

Result<void> SingleInstance::verifyPrivateFolder(const std::filesystem::path& folder,
                                                 unsigned userId) {
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0) return makeError(errnoText(errno));
  if (S_ISLNK(status.st_mode)) return makeError("it is a symbolic link");
  if (!S_ISDIR(status.st_mode)) return makeError("it is not a folder");
  if (status.st_uid != userId) {
    return makeError("it belongs to user " + std::to_string(status.st_uid) + ", not to user " +
                     std::to_string(userId));
  }
  if ((status.st_mode & 07777) != 0700) {
    return makeError("its mode is " + octal(status.st_mode) + ", not 0700");
  }
  return {};
}

std::optional<std::filesystem::path> SingleInstance::socketFolder(
    std::span<const FolderCandidate> candidates, unsigned userId) {
  for (const auto& candidate : candidates) {
    const std::string where = "SingleInstance: " + candidate.folder.string() + ": ";
    if (candidate.create) {
      std::error_code error;
      std::filesystem::create_directories(candidate.folder.parent_path(), error);
      if (::mkdir(candidate.folder.c_str(), 0700) == 0) {
        // The umask may have taken bits away; a folder just made is ours to set.
        (void)::chmod(candidate.folder.c_str(), 0700);
      } else if (errno != EEXIST) {
        logWarning(where + "cannot make the instance folder: " + errnoText(errno));
        continue;
      }
    }
    if (auto verified = verifyPrivateFolder(candidate.folder, userId); !verified) {
      logWarning(where + "refusing it for the instance socket: " + verified.error().message);
      continue;
    }
    return candidate.folder;
  }
  return std::nullopt;
}

SingleInstance::SingleInstance(QString socketPath, int answerGuardMs, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)), answerGuardMs_(answerGuardMs) {}

SingleInstance::~SingleInstance() {
  // The socket goes first, while the lock still says that it is this process's to remove.
  if (server_) server_->close();
  server_.reset();
  lock_.reset();
}

SingleInstance::Role SingleInstance::claim() {
  const std::string socket = socketPath_.toStdString();
  const std::filesystem::path lockPath = lockPathFor(socket);
  lock_.emplace(
      ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600));
  if (!lock_->isOpen()) {
    logWarning("SingleInstance::claim(): " + lockPath.string() +
               ": cannot open the instance lock: " + errnoText(errno) +
               "; a second launch will start another instance");
    lock_.reset();
    return Role::unavailable;
  }

  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(answerGuardMs_);
  bool otherUserLogged = false;
  for (;;) {
    if (::flock(lock_->get(), LOCK_EX | LOCK_NB) == 0) return becomePrimary();
    if (errno != EWOULDBLOCK && errno != EINTR) {
      logWarning("SingleInstance::claim(): " + lockPath.string() +
                 ": cannot take the instance lock: " + errnoText(errno) +
                 "; a second launch will start another instance");
      lock_.reset();
      return Role::unavailable;
    }
    // The holder listens right after it takes the lock: until then nobody answers.
    const Answer answer = askToOpenPopover(socket);
    if (answer == Answer::delivered) return Role::secondary;
    if (answer == Answer::otherUser && !otherUserLogged) {
      otherUserLogged = true;
      logWarning("SingleInstance::claim(): " + socket +
                 ": the process listening there is another user's; not talking to it");
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      logError("SingleInstance::claim(): " + lockPath.string() +
               ": another instance holds the lock, but none of this user answers on " + socket +
               "; not starting a second instance");
      return Role::unanswered;
    }
    std::this_thread::sleep_for(kRetryInterval);
  }
}

SingleInstance::Role SingleInstance::becomePrimary() {
  // Only the lock's holder gets here: a socket file left at the path is a dead instance's.
  QLocalServer::removeServer(socketPath_);
  server_ = std::make_unique<QLocalServer>();
  // Only this user may ask this instance for anything.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  errno = 0;
  if (!server_->listen(socketPath_)) {
    const int error = errno;
    // The lock still keeps later launches from starting a second instance; they only cannot
    // reach this one.
    logWarning("SingleInstance::claim(): " + socketPath_.toStdString() + ": cannot listen: " +
               (error != 0 ? errnoText(error) : server_->errorString().toStdString()) +
               "; later launches cannot open this instance's popover");
    server_.reset();
    return Role::primary;
  }
  connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
  return Role::primary;
}

SingleInstance::Answer SingleInstance::askToOpenPopover(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return Answer::none;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // Non-blocking: a hung instance whose queue is full makes the connect fail, not wait.
  FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.isOpen()) return Answer::none;
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return Answer::none;
  }
  const auto peer = peerUser(fd.get());
  if (!peer) return Answer::none;
  if (*peer != ::getuid()) return Answer::otherUser;
  return writeAll(fd.get(), kOpenPopoverMessage) ? Answer::delivered : Answer::none;
}

void SingleInstance::acceptConnections() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    const auto peer = peerUser(static_cast<int>(socket->socketDescriptor()));
    if (!peer || *peer != ::getuid()) {
      logWarning("SingleInstance: refused a connection from another user");
      socket->abort();
      socket->deleteLater();
      continue;
    }
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      while (socket->canReadLine()) {
        if (socket->readLine() == kOpenPopoverMessage) {
          logDebug("SingleInstance: a second launch asked for the popover");
          emit popoverRequested();
        }
      }
    });
  }
}

}  // namespace mistvale
