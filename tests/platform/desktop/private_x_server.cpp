/*
 * Runs Xvfb as a child process and builds the display name from the number it reports. restart()
 * passes that stored name back, so it depends on a constructor that succeeded.
 */
#include "private_x_server.h"

#include "platform/desktop/xcb_handles.h"
#include "x11_test_client.h"

namespace mistvale::testing {

PrivateXServer::PrivateXServer(int width, int height)
    : screenSize_(std::to_string(width) + "x" + std::to_string(height) + "x24") {
  // Xvfb picks a free display itself and writes its number to descriptor 3.
  std::vector<std::string> arguments = {"Xvfb", "-displayfd", "3"};
  const auto extra = options();
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  process_ = ChildProcess::start(arguments, {}, true, 3);
  if (!process_) return;
  const auto number = process_->readLine();
  // Without a number there is no display to connect to, so the child is dropped and running()
  // returns false.
  if (!number || number->empty()) {
    process_.reset();
    return;
  }
  displayName_ = ":" + *number;
}

std::vector<std::string> PrivateXServer::options() const {
  // Without -noreset the server would reset itself whenever its last client disconnects.
  return {"-nolisten", "tcp", "-screen", "0", screenSize_, "+extension", "RANDR", "-noreset"};
}

void PrivateXServer::kill() {
  process_.reset();
}

bool PrivateXServer::restart() {
  std::vector<std::string> arguments = {"Xvfb", displayName_};
  const auto extra = options();
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  process_ = ChildProcess::start(arguments);
  if (!process_) return false;
  // This start asks for no display number, so readiness is found by trying to connect.
  return waitUntil([&] { return XcbConnection::connect(displayName_).has_value(); });
}

}  // namespace mistvale::testing
