// Runs the application itself on the X display named by DISPLAY (scripts/test.sh provides
// one) with its own configuration and runtime folders.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell_process.h"

namespace mistvale {
namespace {

namespace fs = std::filesystem;
using testing::ShellProcess;

constexpr const char* kLaunched = "MistvaleAppDelegate: launched";
constexpr const char* kOverlaysStarted = "OverlayController::start(): overlays started";

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
      GTEST_SKIP() << "DISPLAY is not set: the shell tests need an X server "
                      "(scripts/test.sh starts one)";
    }
    std::string pattern = (fs::temp_directory_path() / "mistvale-shell-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    fs::create_directories(root_ / "runtime");
    fs::permissions(root_ / "runtime", fs::perms::owner_all);
    fs::create_directories(root_ / "config");
  }
  void TearDown() override {
    std::error_code error;
    if (!root_.empty()) fs::remove_all(root_, error);
  }

  std::map<std::string, std::string> environment() const {
    return {{"XDG_RUNTIME_DIR", (root_ / "runtime").string()},
            {"XDG_CONFIG_HOME", (root_ / "config").string()},
            {"MISTVALE_DEBUG", "1"},
            {"LANG", "C.UTF-8"}};
  }
  std::unique_ptr<ShellProcess> launch() const {
    return std::make_unique<ShellProcess>(MISTVALE_APP_PATH, environment());
  }
  fs::path settingsFile() const { return root_ / "config" / "mistvale" / "user-defaults.json"; }

  fs::path root_;
};

TEST_F(ShellTest, EachSignalEndsTheAppWithStatusZeroAndShutsDownInOrder) {
  for (const int signalNumber : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signalNumber);
    auto app = launch();
    ASSERT_TRUE(app->waitForLine(kLaunched)) << app->output();
    app->sendSignal(signalNumber);
    const auto status = app->waitForExit();
    ASSERT_TRUE(status.has_value()) << app->output();
    ASSERT_TRUE(WIFEXITED(*status)) << "status " << *status << "\n" << app->output();
    EXPECT_EQ(WEXITSTATUS(*status), 0) << app->output();

    const std::string steps[] = {
        "terminating on signal " + std::to_string(signalNumber),
        "AppState::shutdown(): begins",
        "AppState::shutdown(): window tracker stopped",
        "AppState::shutdown(): power monitor stopped",
        "OverlayController::shutdown(): overlays removed",
        "AppState::shutdown(): done",
        "main(): event loop ended",
    };
    std::optional<std::size_t> previous;
    for (const auto& step : steps) {
      const auto index = app->indexOf(step);
      ASSERT_TRUE(index.has_value()) << step << "\n" << app->output();
      if (previous) {
        EXPECT_GT(*index, *previous) << step << "\n" << app->output();
      }
      previous = index;
      EXPECT_EQ(app->countLines(step), 1u) << step << "\n" << app->output();
    }
  }
}

TEST_F(ShellTest, SecondLaunchOpensTheRunningPopoverAndStartsNoOverlays) {
  auto first = launch();
  ASSERT_TRUE(first->waitForLine(kLaunched)) << first->output();

  auto second = launch();
  const auto secondStatus = second->waitForExit();
  ASSERT_TRUE(secondStatus.has_value()) << second->output();
  ASSERT_TRUE(WIFEXITED(*secondStatus)) << second->output();
  EXPECT_EQ(WEXITSTATUS(*secondStatus), 0) << second->output();
  EXPECT_EQ(second->countLines(kOverlaysStarted), 0u) << second->output();
  EXPECT_EQ(second->countLines("already running"), 1u) << second->output();

  EXPECT_TRUE(first->waitForLine("MistvaleAppDelegate: popover opened")) << first->output();
  first->sendSignal(SIGTERM);
  const auto firstStatus = first->waitForExit();
  ASSERT_TRUE(firstStatus.has_value()) << first->output();
  EXPECT_TRUE(WIFEXITED(*firstStatus) && WEXITSTATUS(*firstStatus) == 0) << first->output();
  EXPECT_EQ(first->countLines(kOverlaysStarted), 1u) << first->output();
}

TEST_F(ShellTest, InstanceThatDiedLeavesNoSocketInTheWayOfTheNext) {
  {
    auto crashed = launch();
    ASSERT_TRUE(crashed->waitForLine(kLaunched)) << crashed->output();
    crashed->sendSignal(SIGKILL);
    ASSERT_TRUE(crashed->waitForExit().has_value());
  }
  auto next = launch();
  ASSERT_TRUE(next->waitForLine(kLaunched)) << next->output();
  EXPECT_EQ(next->countLines(kOverlaysStarted), 1u) << next->output();
  next->sendSignal(SIGTERM);
  const auto status = next->waitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << next->output();
}

TEST_F(ShellTest, UnreadableSettingsFileIsKeptAsideAtLaunch) {
  fs::create_directories(settingsFile().parent_path());
  {
    std::ofstream out(settingsFile());
    out << R"({"com.mistvale.preferences.v1": {"theme": "auroraNi)";
  }
  auto app = launch();
  ASSERT_TRUE(app->waitForLine(kLaunched)) << app->output();
  EXPECT_EQ(app->countLines("unreadable (not JSON); kept as"), 1u) << app->output();
  app->sendSignal(SIGTERM);
  ASSERT_TRUE(app->waitForExit().has_value());

  std::vector<fs::path> kept;
  for (const auto& entry : fs::directory_iterator(settingsFile().parent_path())) {
    if (entry.path().filename().string().starts_with("user-defaults.json.unreadable-")) {
      kept.push_back(entry.path());
    }
  }
  ASSERT_EQ(kept.size(), 1u);
  std::ifstream in(kept.front());
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), R"({"com.mistvale.preferences.v1": {"theme": "auroraNi)");
  // Nothing was changed, so nothing was written in its place.
  EXPECT_FALSE(fs::exists(settingsFile()));
}

TEST_F(ShellTest, LaunchWithoutAConfigurationFolderFailsWithAReason) {
  auto env = environment();
  env["XDG_CONFIG_HOME"] = "";
  env["HOME"] = "";
  ShellProcess app(MISTVALE_APP_PATH, env);
  const auto status = app.waitForExit();
  ASSERT_TRUE(status.has_value()) << app.output();
  ASSERT_TRUE(WIFEXITED(*status)) << app.output();
  EXPECT_NE(WEXITSTATUS(*status), 0);
  EXPECT_EQ(app.countLines("names a folder for the settings"), 1u) << app.output();
  EXPECT_EQ(app.countLines(kOverlaysStarted), 0u) << app.output();
}

}  // namespace
}  // namespace mistvale
