#include "app/single_instance.h"

#include <QLocalSocket>

#include "core/base/log.h"

namespace mistvale {
namespace {

// How long a launch waits for the running instance to answer before it takes over. Local
// sockets answer at once unless the other process hangs.
constexpr int kConnectTimeoutMs = 1000;

}  // namespace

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
