// Runs the application itself on the X display named by DISPLAY (scripts/test.sh provides
// one) with its own configuration and runtime folders.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "private_x_server.h"
#include "shell_process.h"

namespace mistvale {
namespace {

namespace fs = std::filesystem;
using testing::ShellProcess;

constexpr const char* kLaunched = "MistvaleAppDelegate: launched";
constexpr const char* kOverlaysStarted = "OverlayWindowController::start(): overlays started";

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
    fs::create_directories(root_ / "home");
  }
  void TearDown() override {
    std::error_code error;
    if (!root_.empty()) fs::remove_all(root_, error);
  }

  std::map<std::string, std::string> environment() const {
    return {{"XDG_RUNTIME_DIR", (root_ / "runtime").string()},
            {"XDG_CONFIG_HOME", (root_ / "config").string()},
            {"HOME", (root_ / "home").string()},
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
  for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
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
        "OverlayWindowController::shutdown(): overlays removed",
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

TEST_F(ShellTest, EachDisplayOfOneUserGetsAnInstanceOfItsOwn) {
  // The same user, the same runtime folder, another X display: another desktop, which needs
  // its own snow.
  testing::PrivateXServer otherDisplay;
  ASSERT_TRUE(otherDisplay.running());
  auto first = launch();
  ASSERT_TRUE(first->waitForLine(kLaunched)) << first->output();

  auto onOtherDisplay = [&] {
    auto env = environment();
    env["DISPLAY"] = otherDisplay.displayName();
    return std::make_unique<ShellProcess>(MISTVALE_APP_PATH, env);
  };
  auto second = onOtherDisplay();
  ASSERT_TRUE(second->waitForLine(kLaunched)) << second->output();
  EXPECT_EQ(second->countLines("already running"), 0u) << second->output();

  // A launch on a display that has its instance still opens that instance's popover, also on
  // another screen of the same display.
  auto env = environment();
  env["DISPLAY"] = otherDisplay.displayName() + ".0";
  ShellProcess third(MISTVALE_APP_PATH, env);
  const auto thirdStatus = third.waitForExit();
  ASSERT_TRUE(thirdStatus.has_value()) << third.output();
  EXPECT_EQ(third.countLines("already running"), 1u) << third.output();
  EXPECT_TRUE(second->waitForLine("MistvaleAppDelegate: popover opened")) << second->output();
  EXPECT_EQ(first->countLines("MistvaleAppDelegate: popover opened"), 0u) << first->output();

  for (auto* app : {first.get(), second.get()}) {
    app->sendSignal(SIGTERM);
    const auto status = app->waitForExit();
    ASSERT_TRUE(status.has_value()) << app->output();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << app->output();
  }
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

// Announces the current virtual desktop again on the root window of the display in DISPLAY,
// as a window manager does on a switch. The value written is the one already there, so
// other tests sharing the display see no switch.
bool reannounceCurrentDesktop() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return false;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  constexpr char kName[] = "_NET_CURRENT_DESKTOP";
  auto* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr);
  if (atom == nullptr) {
    xcb_disconnect(connection);
    return false;
  }
  std::uint32_t desktop = 0;
  auto* current = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_CARDINAL, 0, 1),
      nullptr);
  if (current != nullptr && xcb_get_property_value_length(current) == 4) {
    std::memcpy(&desktop, xcb_get_property_value(current), 4);
  }
  std::free(current);
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_CARDINAL, 32, 1,
                      &desktop);
  std::free(atom);
  // A round trip makes sure the server has applied the change before the test goes on.
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  xcb_disconnect(connection);
  return true;
}

TEST_F(ShellTest, DesktopSwitchPollsTheWindowsAgain) {
  auto app = launch();
  ASSERT_TRUE(app->waitForLine(kLaunched)) << app->output();
  ASSERT_TRUE(reannounceCurrentDesktop());
  EXPECT_TRUE(app->waitForLine("the active desktop changed")) << app->output();
  app->sendSignal(SIGTERM);
  const auto status = app->waitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << app->output();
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

// A FIFO blocked the opening of the settings for good, while the single-instance socket
// already answered every later launch.
TEST_F(ShellTest, SettingsFileThatIsAFifoDoesNotHoldUpTheLaunch) {
  fs::create_directories(settingsFile().parent_path());
  ASSERT_EQ(::mkfifo(settingsFile().c_str(), 0600), 0);
  auto app = launch();
  ASSERT_TRUE(app->waitForLine(kLaunched)) << app->output();
  EXPECT_EQ(app->countLines("unreadable (not a regular file); kept as"), 1u) << app->output();
  app->sendSignal(SIGTERM);
  const auto status = app->waitForExit();
  ASSERT_TRUE(status.has_value()) << app->output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << app->output();
  std::size_t keptFifos = 0;
  for (const auto& entry : fs::directory_iterator(settingsFile().parent_path())) {
    if (entry.path().filename().string().starts_with("user-defaults.json.unreadable-") &&
        fs::is_fifo(fs::symlink_status(entry.path()))) {
      ++keptFifos;
    }
  }
  EXPECT_EQ(keptFifos, 1u);
}

// Desktop entries that are FIFOs held the launch for good in open(): the one of the login item
// in the autostart folder and any "*.desktop" in an applications folder, read while looking
// for the installed copy.
TEST_F(ShellTest, DesktopEntriesThatAreFifosDoNotHoldUpTheLaunch) {
  const fs::path applications = root_ / "home" / ".local" / "share" / "applications";
  const fs::path autostart = root_ / "config" / "autostart";
  fs::create_directories(applications);
  fs::create_directories(autostart);
  for (const fs::path& fifo :
       {applications / "com.mistvale.app.desktop", applications / "aaa.other.desktop",
        autostart / "com.mistvale.app.desktop", autostart / "mistvale.desktop"}) {
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << fifo;
  }
  auto app = launch();
  ASSERT_TRUE(app->waitForLine(kLaunched)) << app->output();
  app->sendSignal(SIGTERM);
  const auto status = app->waitForExit();
  ASSERT_TRUE(status.has_value()) << app->output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << app->output();
  // The reader skipped them; nothing replaced or removed them.
  for (const fs::path& fifo : {applications / "aaa.other.desktop", autostart / "mistvale.desktop"})
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo))) << fifo;
}

// In a Wayland session the program runs through XWayland and says once what that leaves out.
TEST_F(ShellTest, AWaylandSessionIsNamedInOneLogLine) {
  struct Case {
    const char* name;
    const char* waylandDisplay;
    const char* sessionType;
    std::size_t expectedLines;
  };
  constexpr Case kCases[] = {
      {"X11 session", "", "x11", 0},
      {"Wayland display", "wayland-0", "", 1},
      {"Wayland session type", "", "wayland", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto env = environment();
    env["WAYLAND_DISPLAY"] = c.waylandDisplay;
    env["XDG_SESSION_TYPE"] = c.sessionType;
    ShellProcess app(MISTVALE_APP_PATH, env);
    ASSERT_TRUE(app.waitForLine(kLaunched)) << app.output();
    app.sendSignal(SIGTERM);
    const auto status = app.waitForExit();
    ASSERT_TRUE(status.has_value()) << app.output();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << app.output();
    EXPECT_EQ(app.countLines("this is a Wayland session; Mistvale runs through XWayland"),
              c.expectedLines)
        << app.output();
  }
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

TEST(ShellWithoutDisplay, LaunchWithoutAnXSessionFailsWithAReason) {
  ShellProcess app(MISTVALE_APP_PATH, {{"DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}});
  const auto status = app.waitForExit();
  ASSERT_TRUE(status.has_value()) << app.output();
  ASSERT_TRUE(WIFEXITED(*status)) << app.output();
  EXPECT_NE(WEXITSTATUS(*status), 0);
  EXPECT_EQ(app.countLines("DISPLAY is not set"), 1u) << app.output();
}

}  // namespace
}  // namespace mistvale
