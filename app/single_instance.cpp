#include "app/single_instance.h"

#include <QLocalSocket>

#include "core/base/log.h"

namespace mistvale {
namespace {

// How long a launch waits for the running instance to answer before it takes over. Local
// sockets answer at once unless the other process hangs.
constexpr int kConnectTimeoutMs = 1000;

// A host name in a socket's name is cut here, which keeps the path well under the 108 bytes a
// local socket's address holds.
constexpr std::size_t kLongestHostInName = 48;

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

std::filesystem::path SingleInstance::socketPathFor(
    const std::optional<std::filesystem::path>& runtimeFolder,
    const std::filesystem::path& temporaryFolder, std::string_view display, unsigned userId) {
  const std::string key = displayKey(display);
  if (runtimeFolder) return *runtimeFolder / ("mistvale-" + key + ".socket");
  // Without a runtime folder the socket goes to the temporary folder, named per user.
  return temporaryFolder / ("mistvale-" + std::to_string(userId) + "-" + key + ".socket");
}

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)) {}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
}

SingleInstance::Role SingleInstance::claim() {
  if (askRunningInstance()) return Role::secondary;

  server_ = std::make_unique<QLocalServer>();
  // Only this user may ask this instance for anything.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(socketPath_)) {
    // Nobody answered, so a socket file left there belongs to an instance that died.
    QLocalServer::removeServer(socketPath_);
    if (!server_->listen(socketPath_)) {
      logWarning("SingleInstance::claim(): " + socketPath_.toStdString() +
                 ": cannot listen: " + server_->errorString().toStdString() +
                 "; a second launch will start another instance");
      server_.reset();
      return Role::unavailable;
    }
  }
  connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
  return Role::primary;
}

bool SingleInstance::askRunningInstance() {
  QLocalSocket socket;
  socket.connectToServer(socketPath_);
  if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
  socket.write(kOpenPopoverMessage);
  const bool sent = socket.waitForBytesWritten(kConnectTimeoutMs);
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) {
    socket.waitForDisconnected(kConnectTimeoutMs);
  }
  return sent;
}

void SingleInstance::acceptConnections() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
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
