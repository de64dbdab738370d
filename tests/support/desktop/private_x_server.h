#pragma once

#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "core/base/file_descriptor.h"

namespace mistvale::testing {

// How a private X server is made.
struct XServerOptions {
  struct Size {
    int width;
    int height;
  };
  // One X screen per entry.
  std::vector<Size> screens = {{1280, 800}};
  // When set, Xvfb keeps each screen's framebuffer in the file "Xvfb_screen<n>" there.
  std::string framebufferDirectory = {};
  // A black root window instead of X's grey weave.
  bool blackRoot = false;
  // The most clients the server accepts at once (Xvfb takes 64, 128, 256 or 512); zero keeps
  // its default.
  int maxClients = 0;
  // When set, the server admits only clients that present a cookie of this authority file.
  std::string authorityFile = {};
};

// An Xvfb of the test's own, without a window manager, for tests that must control the whole
// server (no window manager, a server that dies and comes back).
class PrivateXServer {
public:
  // Starts a server on a free display with one screen of `width` × `height` pixels; check
  // running() afterwards.
  explicit PrivateXServer(int width = 1280, int height = 800);
  explicit PrivateXServer(XServerOptions serverOptions);

  [[nodiscard]] bool running() const { return process_.has_value(); }
  // ":N"
  [[nodiscard]] const std::string& displayName() const { return displayName_; }
  // The server's process, while it runs.
  [[nodiscard]] pid_t pid() const { return process_ ? process_->pid() : -1; }
  // Ends the server, as a crash would, and keeps its display number from other servers from
  // then on: reconnecting fails until restart(), whatever else runs on the machine. Returns
  // whether the number is held (false when another server took it the moment it was freed).
  bool kill();
  // Starts a new server on the same display, which stays held; returns whether that server
  // announced itself there and accepts connections.
  bool restart();

private:
  std::vector<std::string> options() const;
  // The display number, "N" of ":N".
  std::string displayNumber() const;

  // From the first kill() on: the socket holding the display's abstract address (see kill()).
  // Declared before the server, so that it is given up only after the server has ended.
  std::optional<FileDescriptor> reservation_;
  std::optional<ChildProcess> process_;
  std::string displayName_;
  XServerOptions options_;
};

}  // namespace mistvale::testing
