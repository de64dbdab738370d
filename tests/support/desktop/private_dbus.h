#pragma once

#include <QDBusConnection>
#include <QString>
#include <QVariant>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"

namespace mistvale::testing {

// HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR of a test's own below `root` ("home", "config",
// "runtime"), made and kept to the user (0700): the environment of a private bus and the
// services a test starts on it, so that none of them touches the user's own settings.
[[nodiscard]] std::map<std::string, std::string> privateUserFolders(
    const std::filesystem::path& root);

// A dbus-daemon of the test's own with python-dbusmock services on it, standing in for both
// the system and the session bus. Each test gets a fresh one, so tests may run in parallel.
class PrivateDBus {
public:
  // `environment` is added to the daemon's, and to that of the services it starts (a test's
  // own HOME, XDG_RUNTIME_DIR and XDG_CONFIG_HOME).
  explicit PrivateDBus(const std::map<std::string, std::string>& environment = {});
  ~PrivateDBus();
  PrivateDBus(const PrivateDBus&) = delete;
  PrivateDBus& operator=(const PrivateDBus&) = delete;

  [[nodiscard]] bool running() const { return connection_.isConnected(); }
  [[nodiscard]] const QDBusConnection& connection() const { return connection_; }
  // The bus address, for programs a test starts on this bus itself.
  [[nodiscard]] const std::string& address() const { return address_; }
  // The daemon's process, for a test that stops it (SIGSTOP) to see a hung bus.
  [[nodiscard]] pid_t daemonPid() const { return daemon_ ? daemon_->pid() : -1; }

  // Starts `python3 -m dbusmock --session <arguments>` and waits until it owns `busName`.
  bool startMock(const std::vector<std::string>& arguments, const QString& busName);
  // Stops the mocks started so far.
  void stopMocks() { mocks_.clear(); }

  // The mock at `service`/`path` emits a signal of `interface`.
  bool emitSignal(const QString& service, const QString& path, const QString& interface,
                  const QString& name, const QString& signature, const QVariantList& arguments);
  // Sets a property through org.freedesktop.DBus.Properties; the mock announces it with
  // PropertiesChanged.
  bool setProperty(const QString& service, const QString& path, const QString& interface,
                   const QString& name, const QVariant& value);
  // Gives a plain mock object a property.
  bool addProperty(const QString& service, const QString& path, const QString& interface,
                   const QString& name, const QVariant& value);

private:
  bool call(const QString& service, const QString& path, const QString& interface,
            const QString& method, const QVariantList& arguments);

  std::optional<ChildProcess> daemon_;
  std::string address_;
  QString connectionName_;
  QDBusConnection connection_{QStringLiteral("mistvale-no-bus")};
  std::vector<ChildProcess> mocks_;
};

}  // namespace mistvale::testing
