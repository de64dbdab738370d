// Runs the application itself with sound switched on, on the X display named by DISPLAY
// (scripts/test.sh provides one), against a pulseaudio of the test's own or none at all.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "child_process.h"
#include "private_sound_server.h"
#include "private_x_server.h"
#include "shell_process.h"
#include "support/temporary_directory.h"

namespace mistvale {
namespace {

namespace fs = std::filesystem;
using testing::PrivateSoundServer;
using testing::ShellProcess;

constexpr const char* kLaunched = "MistvaleAppDelegate: launched";

class ShellSoundTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
      GTEST_SKIP() << "DISPLAY is not set: the shell tests need an X server "
                      "(scripts/test.sh starts one)";
    }
    fs::create_directories(folder_.path() / "runtime");
    fs::permissions(folder_.path() / "runtime", fs::perms::owner_all);
    fs::create_directories(folder_.path() / "config" / "mistvale");
    std::ofstream(folder_.path() / "config" / "mistvale" / "user-defaults.json")
        << R"({"com.mistvale.preferences.v1": {"soundEffectsEnabled": true}})";
  }

  std::unique_ptr<ShellProcess> launch(const std::string& soundServer,
                                       const std::string& display = {}) const {
    std::map<std::string, std::string> environment{
        {"XDG_RUNTIME_DIR", (folder_.path() / "runtime").string()},
        {"XDG_CONFIG_HOME", (folder_.path() / "config").string()},
        {"HOME", folder_.path().string()},
        {"PULSE_SERVER", soundServer},
        {"MISTVALE_DEBUG", "1"},
        {"LANG", "C.UTF-8"}};
    if (!display.empty()) environment["DISPLAY"] = display;
    return std::make_unique<ShellProcess>(MISTVALE_APP_PATH, environment);
  }

  static void endAndExpectCleanExit(ShellProcess& app) {
    app.sendSignal(SIGTERM);
    const auto status = app.waitForExit();
    ASSERT_TRUE(status.has_value()) << app.output();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << app.output();
  }

  testing::TemporaryDirectory folder_{"mistvale-shell-sound"};
};

// The stored setting switches sound on at launch: the application's stream appears on the
// server with the server's volume untouched, and the shutdown removes it before the window
// polling stops.
TEST_F(ShellSoundTest, SoundSwitchedOnPlaysThroughTheServerUntilShutdown) {
  // The scene runs, and so the sound plays, only where the overlays can be shown: on a
  // display of the test's own with a compositing manager.
  testing::PrivateXServer display;
  ASSERT_TRUE(display.running());
  auto compositor =
      testing::ChildProcess::start({"picom", "--backend", "xrender", "--config", "/dev/null"},
                                   {{"DISPLAY", display.displayName()}});
  ASSERT_TRUE(compositor.has_value()) << "picom did not start";
  PrivateSoundServer server;
  ASSERT_TRUE(server.start()) << "pulseaudio did not start (see scripts/packages-test.txt)";
  auto app = launch(server.address(), display.displayName());
  ASSERT_TRUE(app->waitForLine(kLaunched)) << app->output();

  std::optional<std::string> inputs;
  for (int step = 0; step < 400; ++step) {
    inputs = server.pactl({"list", "sink-inputs"});
    if (inputs && inputs->find("application.name = \"Mistvale\"") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_TRUE(inputs);
  ASSERT_NE(inputs->find("application.name = \"Mistvale\""), std::string::npos) << *inputs;
  EXPECT_NE(inputs->find("Sample Specification: float32le 1ch 44100Hz"), std::string::npos)
      << *inputs;
  EXPECT_NE(inputs->find("/ 100% /"), std::string::npos) << *inputs;

  endAndExpectCleanExit(*app);
  const auto sound = app->indexOf("AppState::shutdown(): sound stopped");
  const auto tracker = app->indexOf("AppState::shutdown(): window tracker stopped");
  ASSERT_TRUE(sound && tracker) << app->output();
  EXPECT_LT(*sound, *tracker);
  const auto after = server.pactl({"list", "short", "sink-inputs"});
  ASSERT_TRUE(after);
  EXPECT_EQ(*after, "");
}

// No sound server: the application runs all the same, says so once and ends cleanly.
TEST_F(ShellSoundTest, NoSoundServerIsLoggedOnceAndChangesNothingElse) {
  // A display of the test's own: one display runs one instance.
  testing::PrivateXServer display;
  ASSERT_TRUE(display.running());
  auto app =
      launch("unix:" + (folder_.path() / "no-server" / "native").string(), display.displayName());
  ASSERT_TRUE(app->waitForLine(kLaunched)) << app->output();
  endAndExpectCleanExit(*app);
  EXPECT_EQ(app->countLines("WinterSoundEngine: no audio output"), 1u) << app->output();
  EXPECT_EQ(app->countLines("AppState::shutdown(): done"), 1u) << app->output();
}

}  // namespace
}  // namespace mistvale
