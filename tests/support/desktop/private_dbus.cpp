/*
 * Gives a test its own session bus, with mock services on it. The constructor starts a
 * dbus-daemon, reads the address it prints and opens a named Qt connection to it; startMock() then
 * runs python-dbusmock processes against that address. emitSignal(), setProperty() and
 * addProperty() are all blocking method calls made through call(). If the daemon does not start or
 * prints no address, address_ and connectionName_ stay empty.
 */
#include "private_dbus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <atomic>
#include <filesystem>

#include "qt_test_application.h"

namespace mistvale::testing {

namespace {

// The system's Python, which has Debian's python3-dbusmock (not whatever python3 is first on
// PATH).
constexpr const char* kSystemPython = "/usr/bin/python3";

// Qt finds connections by name across the whole process, so two buses in one test program must not
// share a name.
std::atomic<int> gConnectionCount{0};

}  // namespace

std::map<std::string, std::string> privateUserFolders(const std::filesystem::path& root) {
  std::map<std::string, std::string> folders = {
      {"HOME", (root / "home").string()},
      {"XDG_CONFIG_HOME", (root / "config").string()},
      {"XDG_RUNTIME_DIR", (root / "runtime").string()},
  };
  for (const auto& [name, path] : folders) {
    std::filesystem::create_directories(path);
    // Owner-only access is what the XDG specification demands of the runtime directory; the other
    // folders simply get the same.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  return folders;
}

PrivateDBus::PrivateDBus(const std::map<std::string, std::string>& environment) {
  ensureCoreApplication();
  daemon_ = ChildProcess::start(
      {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address"}, environment,
      true);
  if (!daemon_) return;
  // The printed address also shows that the daemon is ready, so no separate wait is needed before
  // connecting.
  const auto address = daemon_->readLine(ChildProcess::kStartHangGuard);
  if (!address || address->empty()) return;
  address_ = *address;
  connectionName_ = QStringLiteral("mistvale-test-bus-%1").arg(gConnectionCount++);
  connection_ = QDBusConnection::connectToBus(QString::fromStdString(address_), connectionName_);
}

PrivateDBus::~PrivateDBus() {
  // The mocks end first, while their bus still runs. The member is then pointed at a name without
  // a connection, so that it no longer holds the real one when that is disconnected. The daemon
  // goes last, with the members.
  mocks_.clear();
  if (!connectionName_.isEmpty()) {
    connection_ = QDBusConnection(QStringLiteral("mistvale-no-bus"));
    QDBusConnection::disconnectFromBus(connectionName_);
  }
}

bool PrivateDBus::startMock(const std::vector<std::string>& arguments, const QString& busName) {
  // The mock logs every call to standard output; the test output stays readable without it.
  std::vector<std::string> command = {kSystemPython, "-m", "dbusmock",
                                      "--session",   "-l", "/dev/null"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  auto mock = ChildProcess::start(command, {{"DBUS_SESSION_BUS_ADDRESS", address_}});
  if (!mock) return false;
  mocks_.push_back(std::move(*mock));
  // A started process is not yet a usable service: the mock must first claim its name on the bus.
  // It stays in mocks_ even if that fails, so the destructor still ends it.
  return processEventsUntil(
      [&] { return connection_.interface()->isServiceRegistered(busName).value(); });
}

bool PrivateDBus::call(const QString& service, const QString& path, const QString& interface,
                       const QString& method, const QVariantList& arguments) {
  QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
  message.setArguments(arguments);
  // An error reply, or none within five seconds, makes the call return false; values in a
  // successful reply are dropped.
  const QDBusMessage reply = connection_.call(message, QDBus::Block, 5000);
  return reply.type() == QDBusMessage::ReplyMessage;
}

bool PrivateDBus::emitSignal(const QString& service, const QString& path, const QString& interface,
                             const QString& name, const QString& signature,
                             const QVariantList& arguments) {
  // An array of variants: QtDBus wraps each element of a variant list as one.
  return call(service, path, QStringLiteral("org.freedesktop.DBus.Mock"),
              QStringLiteral("EmitSignal"), {interface, name, signature, arguments});
}

bool PrivateDBus::setProperty(const QString& service, const QString& path, const QString& interface,
                              const QString& name, const QVariant& value) {
  // Set takes its value as a D-Bus variant. A plain QVariant would be sent as the type it
  // contains, and the signature would not match; addProperty() wraps its value for the same
  // reason.
  return call(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
              QStringLiteral("Set"), {interface, name, QVariant::fromValue(QDBusVariant(value))});
}

bool PrivateDBus::addProperty(const QString& service, const QString& path, const QString& interface,
                              const QString& name, const QVariant& value) {
  return call(service, path, QStringLiteral("org.freedesktop.DBus.Mock"),
              QStringLiteral("AddProperty"),
              {interface, name, QVariant::fromValue(QDBusVariant(value))});
}

}  // namespace mistvale::testing
