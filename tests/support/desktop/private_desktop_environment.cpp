// Gives the tests of one program a desktop of their own: an Xvfb with openbox, set as
// $DISPLAY before any test makes its Qt application. The tests that change what the whole
// display shows (its monitors, a panel's reserved space, the screen saver, the pointer, a
// fullscreen window) run there, so that tests running at the same time on the shared display
// never see those changes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "child_process.h"
#include "private_x_server.h"
#include "qt_test_application.h"

namespace mistvale::testing {
namespace {

class PrivateDesktopEnvironment final : public ::testing::Environment {
public:
  void SetUp() override {
    // Wide enough to be split into two monitors of 1280 pixels.
    server_ = std::make_unique<PrivateXServer>(2560, 1440);
    ASSERT_TRUE(server_->running()) << "Xvfb did not start";
    setenv("DISPLAY", server_->displayName().c_str(), 1);
    // Openbox claims the display well before it handles requests, and a window mapped in
    // between is never shown (seen with openbox 3.6 on Debian 12 when several of these
    // programs start at once); it runs the startup command once it is ready.
    windowManager_ = ChildProcess::start(
        {"openbox", "--sm-disable", "--startup", "echo mistvale-openbox-ready"}, {}, true);
    ASSERT_TRUE(windowManager_) << "openbox did not start";
    for (;;) {
      const auto line = windowManager_->readLine(ChildProcess::kStartHangGuard);
      ASSERT_TRUE(line) << "openbox did not finish starting";
      if (*line == "mistvale-openbox-ready") break;
    }
  }

  void TearDown() override {
    // Qt must let go of the display before the display goes away.
    destroyApplication();
    windowManager_.reset();
    server_.reset();
  }

private:
  std::unique_ptr<PrivateXServer> server_;
  std::optional<ChildProcess> windowManager_;
};

const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new PrivateDesktopEnvironment);

}  // namespace
}  // namespace mistvale::testing
