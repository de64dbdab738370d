#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"
#include "private_x_server.h"
#include "x11_test_client.h"
#include "xvfb_framebuffer.h"

namespace mistvale::testing {

// Stored settings of a still scene: no falling snow, piles, lights, tree, frost, trail,
// surprises or sound; play mode comes only from the popover.
inline constexpr const char* kStillSceneSettings = R"({"theme": "firstSnow", "density": 0,
    "wind": 0, "accumulationEnabled": false, "pauseInFullscreen": true, "lowPowerThrottle": false,
    "isPaused": false, "lightsEnabled": false, "iciclesEnabled": false,
    "santaAutoSurpriseEnabled": false, "cursorTrailEnabled": false,
    "frostVignetteEnabled": false, "soundEffectsEnabled": false,
    "holdOptionForPlayMode": false, "christmasTreeEnabled": false, "appLanguage": "en"})";

// The colour of the end-to-end desktop's wallpaper, 0xRRGGBB.
inline constexpr std::uint32_t kWallpaperColour = 0x101820;

// How an end-to-end desktop is made.
struct E2EDesktopOptions {
  // One X screen per entry, each with its own window manager (and compositor).
  std::vector<XServerOptions::Size> screens = {{1280, 720}};
  // Splits the first screen into this many side-by-side RandR monitors (1: the whole screen).
  int monitorsOnFirstScreen = 1;
  // Starts picom on every screen with the desktop.
  bool compositor = true;
  // The window manager's command line and the environment it adds, on each screen; openbox
  // when empty. The desktop is up once the manager announces itself on the root window
  // (_NET_SUPPORTING_WM_CHECK), with the session bus already there.
  std::vector<std::string> windowManager = {};
  std::map<std::string, std::string> windowManagerEnvironment = {};
};

// The desktop of one end-to-end test: an Xvfb whose framebuffers are files (so that the
// composited picture can be read), openbox (or another window manager) and optionally picom
// on every screen, a private D-Bus standing in for both buses, and a private home,
// configuration and runtime folder.
// Everything it started ends with it. The folder is removed at the end unless the test failed.
class E2EDesktop {
public:
  explicit E2EDesktop(E2EDesktopOptions options = {});
  ~E2EDesktop();
  E2EDesktop(const E2EDesktop&) = delete;
  E2EDesktop& operator=(const E2EDesktop&) = delete;

  // Empty when the desktop is up; otherwise what failed.
  [[nodiscard]] const std::string& failure() const { return failure_; }
  [[nodiscard]] const std::string& displayName() const { return server_->displayName(); }
  [[nodiscard]] const std::filesystem::path& directory() const { return directory_; }
  // A client connected to the first screen.
  [[nodiscard]] X11TestClient& client() { return *clients_.front(); }
  // A client connected to X screen `screen`.
  [[nodiscard]] X11TestClient& client(int screen) {
    return *clients_.at(static_cast<std::size_t>(screen));
  }

  // Starts or stops picom on every screen; starting waits until each screen composites.
  [[nodiscard]] bool startCompositor();
  void stopCompositor();
  // Ends every program startClient() started, as a crash of the panel would.
  void stopClients();

  // Starts an X program on the first screen and waits until the window manager manages a
  // window of the WM_CLASS `windowClass`; returns that window.
  [[nodiscard]] std::optional<xcb_window_t> startClient(const std::vector<std::string>& arguments,
                                                        std::string_view windowClass);

  // A focused xterm filling the first screen, black with gray30 text (only its first line
  // shows anything); none when it did not come or did not fill the screen.
  [[nodiscard]] std::optional<xcb_window_t> showFullscreenTerminal();

  // The environment a program on this desktop runs with.
  [[nodiscard]] std::map<std::string, std::string> environment() const;

  // The picture X screen `screen` shows right now.
  [[nodiscard]] Result<ScreenImage> screenshot(int screen = 0) const;
  // What stays still on X screen `screen`: the darkest of three pictures taken a quarter of a
  // second apart, in which falling snow leaves no trace (see darkestOf).
  [[nodiscard]] Result<ScreenImage> stillPicture(int screen = 0) const;
  // Takes still pictures of the first screen until one meets `done` or `limit` runs out;
  // whether one did. `picture` is left holding the last picture taken, for a test to judge
  // further and keep.
  [[nodiscard]] bool waitForStillPicture(ScreenImage& picture,
                                         const std::function<bool(const ScreenImage&)>& done,
                                         std::chrono::milliseconds limit) const;
  // Writes the picture into the build tree's artifact folder, named after the running test
  // and `label`; returns where it went (empty when writing failed).
  std::filesystem::path saveArtifact(const ScreenImage& image, std::string_view label) const;

private:
  bool startWindowManager(int screen);
  std::string screenDisplay(int screen) const;

  std::string failure_;
  std::filesystem::path directory_;
  E2EDesktopOptions options_;
  std::unique_ptr<PrivateXServer> server_;
  std::vector<ChildProcess> windowManagers_;
  std::vector<ChildProcess> compositors_;
  std::optional<ChildProcess> bus_;
  std::string busAddress_;
  std::vector<ChildProcess> clientPrograms_;
  std::vector<std::unique_ptr<X11TestClient>> clients_;
};

// One run of the mistvale program on an end-to-end desktop, its standard error read line by
// line. Ended with SIGTERM (and reaped) when destroyed.
class MistvaleRun {
public:
  // Writes `settings` (a JSON object of settings fields) as the user's stored settings, then
  // starts the program.
  MistvaleRun(const E2EDesktop& desktop, std::string_view settings);
  // The same with more environment.
  MistvaleRun(const E2EDesktop& desktop, std::string_view settings,
              const std::map<std::string, std::string>& moreEnvironment);
  // The same with another copy of the program (an installed one) and more environment.
  MistvaleRun(const E2EDesktop& desktop, std::string_view settings,
              const std::filesystem::path& program,
              const std::map<std::string, std::string>& moreEnvironment);

  [[nodiscard]] bool started() const { return process_.has_value(); }
  [[nodiscard]] pid_t pid() const { return process_ ? process_->pid() : -1; }
  // Reads the log until a line contains `text`; false when the program ended or the guard
  // ran out first.
  [[nodiscard]] bool waitForLog(std::string_view text);
  // Every line read so far.
  [[nodiscard]] const std::vector<std::string>& lines() const { return lines_; }
  // Every line read so far, one after another.
  [[nodiscard]] std::string log() const;
  // Ends the program with SIGTERM, as a logout does, reads the rest of its log and returns its
  // exit code; none when a signal ended it (a sanitizer's abort, a crash).
  [[nodiscard]] std::optional<int> stop();

private:
  std::optional<ChildProcess> process_;
  std::vector<std::string> lines_;
};

// The program's overlay windows on the screen of `client`: the mapped top-level windows of
// process `pid` (children of the root, since they bypass the window manager) that cover
// exactly the union of that screen's monitors (the smallest rectangle holding them all), where
// the one overlay of the screen belongs.
[[nodiscard]] std::vector<xcb_window_t> overlayWindows(X11TestClient& client, pid_t pid);

// The program's popover: its mapped, unmanaged top-level window of the popover's width.
[[nodiscard]] std::optional<PixelRect> popoverFrame(X11TestClient& client, pid_t pid);

// Opens the running program `app`'s popover as a user's second launch does; without a tray it
// opens under the pointer. Answers its frame once it is there; none when it did not come.
[[nodiscard]] std::optional<PixelRect> openPopoverWithASecondLaunch(const E2EDesktop& desktop,
                                                                    X11TestClient& client,
                                                                    const MistvaleRun& app,
                                                                    std::string_view settings);

// Clicks the Play Mode pill of the popover at `popover`, which switches sticky play mode on and
// closes the popover; whether the popover closed.
[[nodiscard]] bool clickPlayModePill(const E2EDesktop& desktop, X11TestClient& client,
                                     const MistvaleRun& app, const PixelRect& popover);

// The height of the panel writeTrayPanelConfiguration() describes.
inline constexpr int kTrayPanelHeight = 32;
// Writes a tint2 configuration: a dark panel (#18222c) across the bottom edge that reserves its
// height, with a system tray at its end.
void writeTrayPanelConfiguration(const std::filesystem::path& path);

// Runs xdotool with `arguments` on the desktop's display; whether it succeeded.
bool xdotool(const E2EDesktop& desktop, const std::string& arguments);

// The monitors of the screen of `client`, as RandR lists them.
[[nodiscard]] std::vector<PixelRect> monitors(X11TestClient& client);

}  // namespace mistvale::testing
