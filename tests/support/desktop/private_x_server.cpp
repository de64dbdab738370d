#include "private_x_server.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/desktop/xcb_handles.h"
#include "x11_test_client.h"

namespace mistvale::testing {

PrivateXServer::PrivateXServer(int width, int height)
    : PrivateXServer(XServerOptions{.screens = {{width, height}}}) {}

PrivateXServer::PrivateXServer(XServerOptions serverOptions) : options_(std::move(serverOptions)) {
  // Xvfb picks a free display itself and writes its number to descriptor 3.
  std::vector<std::string> arguments = {"Xvfb", "-displayfd", "3"};
  const auto extra = options();
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  process_ = ChildProcess::start(arguments, {}, true, 3);
  if (!process_) return;
  const auto number = process_->readLine(ChildProcess::kStartHangGuard);
  if (!number || number->empty()) {
    process_.reset();
    return;
  }
  displayName_ = ":" + *number;
}

std::vector<std::string> PrivateXServer::options() const {
  std::vector<std::string> arguments = {"-nolisten", "tcp", "+extension", "RANDR", "-noreset"};
  for (std::size_t i = 0; i < options_.screens.size(); ++i) {
    const auto& size = options_.screens[i];
    arguments.insert(arguments.end(),
                     {"-screen", std::to_string(i),
                      std::to_string(size.width) + "x" + std::to_string(size.height) + "x24"});
  }
  if (!options_.framebufferDirectory.empty()) {
    arguments.insert(arguments.end(), {"-fbdir", options_.framebufferDirectory});
  }
  if (options_.blackRoot) arguments.push_back("-br");
  if (options_.maxClients > 0) {
    arguments.insert(arguments.end(), {"-maxclients", std::to_string(options_.maxClients)});
  }
  if (!options_.authorityFile.empty())
    arguments.insert(arguments.end(), {"-auth", options_.authorityFile});
  return arguments;
}

std::string PrivateXServer::displayNumber() const {
  return displayName_.substr(1);
}

bool PrivateXServer::kill() {
  if (!process_) return reservation_.has_value();
  process_->terminate(SIGKILL);
  process_.reset();
  if (reservation_) return true;  // held since an earlier kill()
  // An X server looking for a free display (Xvfb -displayfd) takes the first number whose
  // abstract socket, "@/tmp/.X11-unix/X<N>", it can bind; it writes no lock file, and replaces
  // the socket file of a server that died. So the freed number is held by binding that address
  // at once: other servers pass it by ("server already running"), and clients, which try the
  // abstract address first, are refused there (nothing listens) and then at the dead server's
  // socket file.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  reservation_.emplace(fd);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = "/tmp/.X11-unix/X" + displayNumber();
  std::memcpy(address.sun_path + 1, path.data(), path.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
  // The address outlives the server while a program it started (its keymap compiler) still
  // holds the listening socket: until that ends, no other server can take it either.
  int error = 0;
  const bool bound = waitUntil([&] {
    error = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 ? 0 : errno;
    return error != EADDRINUSE;
  });
  if (!bound || error != 0) {
    std::fprintf(stderr, "PrivateXServer: cannot hold display %s: %s\n", displayName_.c_str(),
                 errnoText(error).c_str());
    reservation_.reset();
    return false;
  }
  return true;
}

bool PrivateXServer::restart() {
  if (process_ || !reservation_) return false;
  // The abstract address stays held, so that no other server can take the number while this
  // one starts (nor afterwards): the new server listens only on the socket file
  // (-nolisten local), which it makes anew, and clients reach it there once the abstract
  // address refuses them. A lock file left by a restarted server killed earlier is stale.
  ::unlink(("/tmp/.X" + displayNumber() + "-lock").c_str());
  std::vector<std::string> arguments = {"Xvfb", displayName_, "-displayfd",
                                        "3",    "-nolisten",  "local"};
  const auto extra = options();
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  process_ = ChildProcess::start(arguments, {}, true, 3);
  if (!process_) return false;
  // With a display given, Xvfb announces that number once it listens there.
  const auto announced = process_->readLine(ChildProcess::kStartHangGuard);
  if (announced != displayNumber()) {
    std::fprintf(stderr, "PrivateXServer: the server restarted on %s did not announce itself\n",
                 displayName_.c_str());
    process_.reset();
    return false;
  }
  return waitUntil([&] { return XcbConnection::connect(displayName_).has_value(); });
}

}  // namespace mistvale::testing
