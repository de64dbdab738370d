#include "private_x_server.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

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
  return arguments;
}

std::string PrivateXServer::lockFilePath() const {
  return "/tmp/.X" + displayName_.substr(1) + "-lock";
}

void PrivateXServer::kill() {
  if (!process_) return;
  // Servers choose a free display number by its lock file, which names the process holding
  // the number, so a server started by another test or desktop would take the freed number
  // at once and answer the reconnects that must fail. The file is made to name this process,
  // and the server dies as a crash would, without removing it.
  const int lock = ::open(lockFilePath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (lock >= 0) {
    char pid[16];
    const int length = std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(::getpid()));
    if (::write(lock, pid, static_cast<std::size_t>(length)) != length)
      ::unlink(lockFilePath().c_str());
    ::close(lock);
  }
  process_->terminate(SIGKILL);
  process_.reset();
}

bool PrivateXServer::restart() {
  // The number is this test's again: hand it back to the server, with the socket file the
  // killed server left behind.
  ::unlink(lockFilePath().c_str());
  ::unlink(("/tmp/.X11-unix/X" + displayName_.substr(1)).c_str());
  std::vector<std::string> arguments = {"Xvfb", displayName_};
  const auto extra = options();
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  process_ = ChildProcess::start(arguments);
  if (!process_) return false;
  return waitUntil([&] { return XcbConnection::connect(displayName_).has_value(); });
}

}  // namespace mistvale::testing
