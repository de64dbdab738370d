#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/file_descriptor.h"
#include "core/base/result.h"

namespace mistvale {

// Keeps the application to one running instance per user and X display: a user with two
// desktops (a second seat, a nested or virtual X server) gets one instance on each.
//
// The instance is claimed with an exclusive lock (flock) on a lock file beside the socket,
// held for the life of the process; the lock's holder alone creates and removes the socket,
// so two launches at once never take each other's socket away. A launch that cannot take the
// lock connects to the socket, checks that the peer is a process of this user (SO_PEERCRED),
// asks it to open its popover (the only way to reach it when no tray host shows its item) and
// exits. The socket and the lock live only in a folder that belongs to this user alone (see
// socketFolder()), so no other user can plant a listener, a file or a link there.
class SingleInstance final : public QObject {
  Q_OBJECT

public:
  enum class Role {
    // This process holds the lock: it is the instance.
    primary,
    // The running instance was asked for its popover; this launch ends.
    secondary,
    // The lock is held, but no process of this user answers on the socket within the guard
    // (a hung instance); this launch ends rather than start a second instance.
    unanswered,
    // No usable lock (no private folder, a refused file): the application runs unguarded.
    unavailable,
  };

  // A folder the socket may go to, in order of preference; `create` makes it when missing.
  struct FolderCandidate {
    std::filesystem::path folder;
    bool create = false;
  };

  // `socketPath` is the full path of the socket file; its folder must be this user's alone.
  // The lock file is the socket's path with ".lock" appended.
  // `answerGuardMs` bounds the wait for a lock holder's answer (see kAnswerGuardMs).
  explicit SingleInstance(QString socketPath, int answerGuardMs = kAnswerGuardMs,
                          QObject* parent = nullptr);
  ~SingleInstance() override;

  // Claims the instance, or tells the running one to open its popover.
  [[nodiscard]] Role claim();
  // Whether this process listens for later launches' requests.
  [[nodiscard]] bool listening() const { return server_ != nullptr; }

  // What became of one request sent to the instance listening at a socket.
  enum class Answer { delivered, otherUser, none };
  // Asks the process listening at `socketPath` to open its popover, once and without waiting
  // for a busy listener; only a process of this user is asked (SO_PEERCRED).
  [[nodiscard]] static Answer askToOpenPopover(const std::string& socketPath);

  // The candidates for the socket's folder: the runtime folder, else a folder of this user's
  // in the temporary folder, else one in the user's cache folder.
  [[nodiscard]] static std::vector<FolderCandidate> socketFolderCandidates(
      const std::optional<std::filesystem::path>& runtimeFolder,
      const std::filesystem::path& temporaryFolder,
      const std::optional<std::filesystem::path>& cacheFolder, unsigned userId);
  // The first candidate that is a folder of `userId`'s alone (made when it may be, then
  // checked with verifyPrivateFolder()); each one refused is logged with the reason.
  [[nodiscard]] static std::optional<std::filesystem::path> socketFolder(
      std::span<const FolderCandidate> candidates, unsigned userId);
  // Whether `folder` itself (not what a link names) is a folder owned by `userId` with mode
  // 0700; the failure says why not.
  [[nodiscard]] static Result<void> verifyPrivateFolder(const std::filesystem::path& folder,
                                                        unsigned userId);
  // The socket for `display` (a DISPLAY value such as ":0", "host:10.0") in `folder`. Every
  // screen of one display shares the socket; the name holds only safe characters.
  [[nodiscard]] static std::filesystem::path socketPathFor(const std::filesystem::path& folder,
                                                           std::string_view display);
  // The display part of a socket's name: the host (if any) and the display number.
  [[nodiscard]] static std::string displayKey(std::string_view display);
  // The lock file of a socket.
  [[nodiscard]] static std::filesystem::path lockPathFor(const std::filesystem::path& socketPath);

  // The message a later launch sends.
  static constexpr char kOpenPopoverMessage[] = "open-popover\n";
  // How long a launch that finds the lock held waits for the holder's socket to answer. The
  // holder listens right after it takes the lock, so this only ends the wait on a hung one.
  static constexpr int kAnswerGuardMs = 20000;

signals:
  // A later launch asked for the popover.
  void popoverRequested();

private:
  [[nodiscard]] Role becomePrimary();
  void acceptConnections();

  QString socketPath_;
  int answerGuardMs_;
  std::optional<FileDescriptor> lock_;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace mistvale
