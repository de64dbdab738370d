#include "private_x_server.h"

#include "platform/desktop/xcb_handles.h"
#include "x11_test_client.h"

namespace mistvale::testing {

namespace {

const std::vector<std::string> kServerOptions = {"-nolisten", "tcp",         "-screen",
                                                 "0",         "1280x800x24", "-noreset"};

}  // namespace

PrivateXServer::PrivateXServer() {
  // Xvfb picks a free display itself and writes its number to descriptor 3.
  std::vector<std::string> arguments = {"Xvfb", "-displayfd", "3"};
  arguments.insert(arguments.end(), kServerOptions.begin(), kServerOptions.end());
  process_ = ChildProcess::start(arguments, {}, true, 3);
  if (!process_) return;
  const auto number = process_->readLine();
  if (!number || number->empty()) {
    process_.reset();
    return;
  }
  displayName_ = ":" + *number;
}

void PrivateXServer::kill() {
  process_.reset();
}

bool PrivateXServer::restart() {
  std::vector<std::string> arguments = {"Xvfb", displayName_};
  arguments.insert(arguments.end(), kServerOptions.begin(), kServerOptions.end());
  process_ = ChildProcess::start(arguments);
  if (!process_) return false;
  return waitUntil([&] { return XcbConnection::connect(displayName_).has_value(); });
}

}  // namespace mistvale::testing
