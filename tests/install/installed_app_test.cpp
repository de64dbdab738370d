// The installed program (MISTVALE_INSTALLED_PREFIX, set by install_test.sh) on a desktop of its
// own, found through its installed application entry (the prefix's share/ in XDG_DATA_DIRS):
// Launch at Login switched on in its popover writes an autostart entry that GLib's
// GDesktopAppInfo, as the GLib-based sessions do, launches as that installed program; switched
// off, the entry goes.
//
// The popover is driven as a user drives it, with xdotool: a second launch opens it, the wheel
// scrolls it to its end, a click opens System & Power and clicks flip the switch. Each wait is
// bounded by a generous guard; the pictures are kept in the build tree's artifacts folder.

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "e2e_desktop.h"

namespace mistvale {
namespace {

namespace fs = std::filesystem;
using testing::E2EDesktop;
using testing::MistvaleRun;
using testing::overlayWindows;
using testing::popoverFrame;
using testing::waitUntil;
using testing::xdotool;
using namespace std::chrono_literals;

constexpr const char* kAppID = "com.mistvale.app";

// A still scene, in English, so that the popover's layout is the one measured below.
constexpr const char* kStillSettings = R"({"theme": "firstSnow", "density": 0, "wind": 0,
    "accumulationEnabled": false, "lightsEnabled": false, "iciclesEnabled": false,
    "santaAutoSurpriseEnabled": false, "christmasTreeEnabled": false,
    "soundEffectsEnabled": false, "appLanguage": "en"})";

// Where the popover's parts lie once the middle part is scrolled to its end: the middle part
// ends 10 pixels (its bottom padding) above the divider over the footer. The System & Power
// section is its last: collapsed, its disclosure row (16 high) sits right above that padding;
// expanded, its last row, Launch at Login, does, with the switch (26 wide) at the right end of
// the row, 14 in from the popover's right edge.
constexpr int kPopoverWidth = 338;
constexpr int kMiddleBottomPadding = 10;
constexpr int kLastRowCentreAbove = 8;
constexpr int kSwitchCentreFromRight = 14 + 13;

// The divider over the popover's footer, found in `image`: the lowest row of the popover that
// is one colour across its left part (where the footer's Quit button never reaches) and
// differs from the popover's ground below it.
std::optional<std::int64_t> footerDividerY(const testing::ScreenImage& image,
                                           const PixelRect& popover) {
  const auto uniformRow = [&](std::int64_t y) {
    const std::uint32_t first = image.at(static_cast<int>(popover.x + 20), static_cast<int>(y));
    for (std::int64_t x = popover.x + 20; x < popover.x + 200; x += 5) {
      if (image.at(static_cast<int>(x), static_cast<int>(y)) != first) return false;
    }
    return true;
  };
  const std::int64_t bottom = popover.y + popover.height;
  for (std::int64_t y = bottom - 3; y > popover.y + popover.height / 2; --y) {
    if (uniformRow(y) && uniformRow(y + 1) &&
        image.at(static_cast<int>(popover.x + 20), static_cast<int>(y)) !=
            image.at(static_cast<int>(popover.x + 20), static_cast<int>(y + 1))) {
      return y;
    }
  }
  return std::nullopt;
}

std::string readFile(const fs::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class InstalledApp : public ::testing::Test {
protected:
  void SetUp() override {
    const char* prefix = std::getenv("MISTVALE_INSTALLED_PREFIX");
    if (prefix == nullptr || *prefix == '\0') {
      GTEST_SKIP() << "MISTVALE_INSTALLED_PREFIX is not set: tests/install/install_test.sh "
                      "installs the program and runs this test";
    }
    prefix_ = prefix;
  }

  [[nodiscard]] fs::path program() const { return prefix_ / "bin" / "mistvale"; }
  // What the installed program runs with besides the desktop's own environment: the prefix's
  // data folder before the system's, as a session lists an installation's.
  [[nodiscard]] std::map<std::string, std::string> environment() const {
    return {{"XDG_DATA_DIRS", (prefix_ / "share").string() + ":/usr/local/share:/usr/share"},
            {"MISTVALE_DEBUG", "1"},
            {"LANG", "C.UTF-8"}};
  }

  fs::path prefix_;
};

// Scrolls the popover's middle part to its end and clicks its last row: at its left part, or
// `fromRight` in from the popover's right edge.
bool clickLastRow(const E2EDesktop& desktop, const PixelRect& popover,
                  std::optional<int> fromRight) {
  const bool scrolled =
      xdotool(desktop, "mousemove " + std::to_string(popover.x + popover.width / 2) + " " +
                           std::to_string(popover.y + popover.height / 2) +
                           " click --repeat 40 --delay 15 5");
  std::this_thread::sleep_for(1s);
  auto image = desktop.screenshot();
  if (!scrolled || !image) return false;
  const std::optional<std::int64_t> divider = footerDividerY(*image, popover);
  if (!divider) {
    ADD_FAILURE() << "no footer divider in the popover";
    desktop.saveArtifact(*image, "no-footer-divider");
    return false;
  }
  const std::int64_t y = *divider - kMiddleBottomPadding - kLastRowCentreAbove;
  const std::int64_t x = fromRight ? popover.x + popover.width - *fromRight : popover.x + 100;
  if (!xdotool(desktop, "mousemove " + std::to_string(x) + " " + std::to_string(y))) return false;
  std::this_thread::sleep_for(500ms);
  return xdotool(desktop, "click 1");
}

// Waits until `path` exists (`present`) or is gone.
bool waitForFile(const fs::path& path, bool present) {
  return waitUntil([&] { return fs::exists(path) == present; }, 30s);
}

TEST_F(InstalledApp, LaunchAtLoginRegistersTheInstalledCopyForGLibToStart) {
  E2EDesktop desktop({.screens = {{1280, 1024}}});
  ASSERT_EQ(desktop.failure(), "");
  auto& x = desktop.client();
  const fs::path autostartEntry =
      desktop.directory() / "config" / "autostart" / (std::string(kAppID) + ".desktop");

  MistvaleRun app(desktop, kStillSettings, program(), environment());
  ASSERT_TRUE(app.started());
  ASSERT_TRUE(app.waitForLog("MistvaleAppDelegate: launched")) << app.log();

  // A second launch of the installed copy opens the running one's popover under the pointer.
  ASSERT_TRUE(xdotool(desktop, "mousemove 640 60"));
  {
    MistvaleRun second(desktop, kStillSettings, program(), environment());
    ASSERT_TRUE(second.started());
    EXPECT_TRUE(second.waitForLog("asked it to open its popover")) << second.log();
  }
  std::optional<PixelRect> popover;
  ASSERT_TRUE(waitUntil([&] { return (popover = popoverFrame(x, app.pid())).has_value(); }, 30s))
      << app.log();
  ASSERT_EQ(popover->width, kPopoverWidth);
  std::this_thread::sleep_for(1s);
  if (auto shot = desktop.screenshot()) desktop.saveArtifact(*shot, "popover");

  // Open System & Power at the end of the popover, then flip Launch at Login on.
  ASSERT_TRUE(clickLastRow(desktop, *popover, std::nullopt));
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(waitUntil([&] { return (popover = popoverFrame(x, app.pid())).has_value(); }, 30s));
  if (auto shot = desktop.screenshot()) desktop.saveArtifact(*shot, "system-and-power");
  ASSERT_TRUE(clickLastRow(desktop, *popover, kSwitchCentreFromRight));
  ASSERT_TRUE(waitForFile(autostartEntry, true)) << app.log();
  if (auto shot = desktop.screenshot()) desktop.saveArtifact(*shot, "launch-at-login-on");
  EXPECT_EQ(app.lines().end(),
            std::find_if(app.lines().begin(), app.lines().end(),
                         [](auto& l) { return l.find("not installed") != std::string::npos; }))
      << app.log();

  // GLib reads the entry as an application that starts the installed program.
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(autostartEntry.c_str());
  ASSERT_NE(info, nullptr) << readFile(autostartEntry);
  EXPECT_FALSE(g_desktop_app_info_get_is_hidden(info));
  // The command line GLib runs (its executable name alone stops at the prefix's blank).
  gchar* exec = g_desktop_app_info_get_string(info, "Exec");
  ASSERT_NE(exec, nullptr);
  gchar** argv = nullptr;
  EXPECT_TRUE(g_shell_parse_argv(exec, nullptr, &argv, nullptr)) << exec;
  if (argv != nullptr) {
    EXPECT_EQ(fs::path(argv[0]), program()) << readFile(autostartEntry);
  }
  g_strfreev(argv);
  g_free(exec);
  g_object_unref(info);

  // Off removes it; on again writes it anew.
  ASSERT_TRUE(clickLastRow(desktop, *popover, kSwitchCentreFromRight));
  EXPECT_TRUE(waitForFile(autostartEntry, false)) << app.log();
  ASSERT_TRUE(clickLastRow(desktop, *popover, kSwitchCentreFromRight));
  ASSERT_TRUE(waitForFile(autostartEntry, true)) << app.log();
  const std::optional<int> status = app.stop();
  EXPECT_EQ(status, 0) << app.log();

  // The session's part: GLib launches the entry, in the desktop's environment. What runs is
  // the installed program, and it comes up as Mistvale with its overlay.
  info = g_desktop_app_info_new_from_filename(autostartEntry.c_str());
  ASSERT_NE(info, nullptr);
  GAppLaunchContext* context = g_app_launch_context_new();
  auto env = desktop.environment();
  for (const auto& [name, value] : environment())
    env[name] = value;
  for (const auto& [name, value] : env)
    g_app_launch_context_setenv(context, name.c_str(), value.c_str());
  GPid pid = 0;
  GError* error = nullptr;
  const gboolean launched = g_desktop_app_info_launch_uris_as_manager(
      info, nullptr, context, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
      [](GDesktopAppInfo*, GPid launchedPid, gpointer data) {
        *static_cast<GPid*>(data) = launchedPid;
      },
      &pid, &error);
  g_object_unref(context);
  g_object_unref(info);
  ASSERT_TRUE(launched) << (error != nullptr ? error->message : "");
  ASSERT_GT(pid, 0);
  std::error_code readError;
  EXPECT_TRUE(waitUntil(
      [&] {
        return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", readError) ==
               fs::canonical(program());
      },
      30s));
  EXPECT_TRUE(waitUntil([&] { return overlayWindows(x, pid).size() == 1; }, 60s));
  ::kill(pid, SIGTERM);
  int launchedStatus = -1;
  EXPECT_TRUE(waitUntil([&] { return ::waitpid(pid, &launchedStatus, WNOHANG) == pid; }, 60s));
  EXPECT_TRUE(WIFEXITED(launchedStatus) && WEXITSTATUS(launchedStatus) == 0) << launchedStatus;
}

}  // namespace
}  // namespace mistvale
