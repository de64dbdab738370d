#pragma once

#include <optional>
#include <string>
#include <vector>

#include "child_process.h"

namespace mistvale::testing {

// An Xvfb of the test's own, without a window manager, for tests that must control the whole
// server (no window manager, a server that dies and comes back).
class PrivateXServer {
 public:
  // Starts a server on a free display with one screen of `width` × `height` pixels; check
  // running() afterwards.
  explicit PrivateXServer(int width = 1280, int height = 800);

  [[nodiscard]] bool running() const { return process_.has_value(); }
  // ":N"
  [[nodiscard]] const std::string& displayName() const { return displayName_; }
  // Ends the server, as a crash or logout would.
  void kill();
  // Starts a new server on the same display; returns whether it accepts connections.
  bool restart();

 private:
  std::vector<std::string> options() const;

  std::optional<ChildProcess> process_;
  std::string displayName_;
  std::string screenSize_;
};

}  // namespace mistvale::testing
