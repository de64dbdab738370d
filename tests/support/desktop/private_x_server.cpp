#include "private_x_server.h"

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
  const auto number = process_->readLine();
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

void PrivateXServer::kill() {
  process_.reset();
}

bool PrivateXServer::restart() {
  std::vector<std::string> arguments = {"Xvfb", displayName_};
  const auto extra = options();
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  process_ = ChildProcess::start(arguments);
  if (!process_) return false;
  return waitUntil([&] { return XcbConnection::connect(displayName_).has_value(); });
}

}  // namespace mistvale::testing
