#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mistvale {

// Keeps the application to one running instance per user and X display: a user with two
// desktops (a second seat, a nested or virtual X server) gets one instance on each. The first
// instance listens on a local socket in the user's runtime folder; a later launch on the same
// display connects to it, asks it to open its popover (the only way to reach it when no tray
// host shows its item) and exits.
class SingleInstance final : public QObject {
  Q_OBJECT

public:
  enum class Role { primary, secondary, unavailable };

  // `socketPath` is the full path of the socket file.
  explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
  ~SingleInstance() override;

  // Becomes the primary instance, or tells the running one to open its popover. Without a
  // usable socket the application runs on unguarded (`unavailable`, logged).
  [[nodiscard]] Role claim();

  // The socket for `display` (a DISPLAY value such as ":0", "host:10.0"): in the runtime
  // folder when there is one, otherwise in `temporaryFolder` with the user's id in its name.
  // Every screen of one display shares the socket; the name holds only safe characters.
  [[nodiscard]] static std::filesystem::path socketPathFor(
      const std::optional<std::filesystem::path>& runtimeFolder,
      const std::filesystem::path& temporaryFolder, std::string_view display, unsigned userId);
  // The display part of a socket's name: the host (if any) and the display number.
  [[nodiscard]] static std::string displayKey(std::string_view display);

  // The message a later launch sends.
  static constexpr char kOpenPopoverMessage[] = "open-popover\n";

signals:
  // A later launch asked for the popover.
  void popoverRequested();

private:
  [[nodiscard]] bool askRunningInstance();
  void acceptConnections();

  QString socketPath_;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace mistvale
