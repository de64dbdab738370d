/*
 * Builds a private X desktop out of child processes, runs the program on it and reads back what
 * the screen shows. The E2EDesktop constructor brings the parts up in the order they depend on
 * each other and gives up at the first that fails, leaving the reason in failure_, which a test
 * checks before it uses the rest. environment() ties the parts together: client programs and
 * MistvaleRun get their display, folders and bus address from it. Pictures come from the server's
 * framebuffer files and window facts from X queries; other processes make the changes, so waits
 * poll with waitUntil.
 */
#include "e2e_desktop.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <xcb/randr.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "snow_pixels.h"

namespace mistvale::testing {
namespace {

namespace fs = std::filesystem;

// The name goes into file names, so the slashes of parameterized tests are replaced:
// "Sizes/Overlay.Covers/0" becomes "Sizes_Overlay.Covers_0". Outside a running test there is no
// test info and the name is "e2e".
std::string currentTestName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (info == nullptr) return "e2e";
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  std::replace(name.begin(), name.end(), '/', '_');
  return name;
}

// Waits for a line of `process`'s output that equals `text`.
bool readUntil(ChildProcess& process, std::string_view text) {
  // The guard bounds each read, not the whole wait. Lines before the match are consumed and
  // dropped, so a later reader of this process does not see them.
  for (;;) {
    const auto line = process.readLine(ChildProcess::kStartHangGuard);
    if (!line) return false;
    if (*line == text) return true;
  }
}

std::string propertyText(X11TestClient& client, xcb_window_t window, xcb_atom_t property) {
  // The length of 256 counts 32-bit units, so at most 1024 bytes of the property are read.
  XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      client.connection(),
      xcb_get_property(client.connection(), 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
      nullptr));
  // A window can vanish between being listed and being asked; the failed request then reads as
  // empty text.
  if (!reply) return {};
  // Built from pointer and length, because the value may hold NUL bytes, which startClient()
  // relies on when it matches WM_CLASS.
  return {static_cast<const char*>(xcb_get_property_value(reply.get())),
          static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))};
}

// Gives the screen a dark wallpaper: picom paints the desktop from the root pixmap that
// _XROOTPMAP_ID names (grey without one), so snow shows against the desktop as it does against
// the test's dark windows. The pixmap lives as long as the client's connection.
void setDarkWallpaper(X11TestClient& client) {
  xcb_connection_t* c = client.connection();
  const xcb_screen_t* screen = nullptr;
  // A client knows only its root window; the screen record is looked up for the root's depth,
  // which a background pixmap must share.
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem > 0; xcb_screen_next(&it)) {
    if (it.data->root == client.root()) screen = it.data;
  }
  if (screen == nullptr) return;
  const xcb_pixmap_t tile = xcb_generate_id(c);
  xcb_create_pixmap(c, screen->root_depth, tile, client.root(), 8, 8);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  // The colour serves as the pixel value unchanged, which fits a true-colour visual laid out as
  // 0xRRGGBB.
  const std::uint32_t colour = kWallpaperColour;
  xcb_create_gc(c, gc, tile, XCB_GC_FOREGROUND, &colour);
  const xcb_rectangle_t all{0, 0, 8, 8};
  xcb_poly_fill_rectangle(c, tile, gc, 1, &all);
  // Only the graphics context is freed. The pixmap has to stay, since the property set next hands
  // its id to other programs.
  xcb_free_gc(c, gc);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, client.root(), client.atom("_XROOTPMAP_ID"),
                      XCB_ATOM_PIXMAP, 32, 1, &tile);
  // The same tile becomes the root's own background, which the server paints when no compositor
  // runs.
  xcb_change_window_attributes(c, client.root(), XCB_CW_BACK_PIXMAP, &tile);
  // A new background does not repaint what is already shown; clearing does, and a width and height
  // of 0 reach to the window's far edges.
  xcb_clear_area(c, 0, client.root(), 0, 0, 0, 0);
  client.sync();
}

}  // namespace

// After an early return server_ may be null and clients_ empty or short, and displayName() and
// client() do not check for that: failure() has to be empty before they are used.
E2EDesktop::E2EDesktop(E2EDesktopOptions options) : options_(std::move(options)) {
  std::string pattern = (fs::temp_directory_path() / "mistvale-e2e.XXXXXX").string();
  // mkdtemp writes the final name over the X's in place, hence the writable string. directory_ is
  // set only after it succeeded, so the destructor has nothing to remove otherwise.
  if (mkdtemp(pattern.data()) == nullptr) {
    failure_ = "cannot make a temporary folder";
    return;
  }
  directory_ = pattern;
  for (const char* folder : {"framebuffer", "home", "config", "runtime"}) {
    fs::create_directories(directory_ / folder);
  }
  // A runtime folder must belong to its owner alone (mode 0700), while the mode it was created
  // with depends on the umask.
  fs::permissions(directory_ / "runtime", fs::perms::owner_all);

  server_ = std::make_unique<PrivateXServer>(XServerOptions{
      .screens = options_.screens,
      .framebufferDirectory = (directory_ / "framebuffer").string(),
      .blackRoot = true,
  });
  if (!server_->running()) {
    failure_ = "Xvfb did not start";
    return;
  }
  // Clients are added in screen order, so that clients_[n] is the connection to X screen n, as
  // client(n) and the wallpaper loop below expect.
  for (int screen = 0; screen < static_cast<int>(options_.screens.size()); ++screen) {
    clients_.push_back(std::make_unique<X11TestClient>(screenDisplay(screen)));
    if (!clients_.back()->connected()) {
      failure_ = "cannot connect to " + screenDisplay(screen);
      return;
    }
  }

  if (options_.monitorsOnFirstScreen > 1) {
    // RandR monitors split the first screen into equal columns; Qt makes one screen of each.
    const auto& size = options_.screens.front();
    const int count = options_.monitorsOnFirstScreen;
    // Whole-number division: 1280 in two gives 640 each, but in three gives 426 each and leaves
    // two pixel columns in no monitor. Pick a count that divides the width.
    const int width = size.width / count;
    // The factor 254 / 960 is 25.4 millimetres per inch over 96 dots. The second half of a
    // 1280x720 screen becomes "640/169x720/190+640+0".
    for (int i = 0; i < count; ++i) {
      // Physical sizes at 96 dots per inch.
      const std::string geometry = std::to_string(width) + "/" + std::to_string(width * 254 / 960) +
                                   "x" + std::to_string(size.height) + "/" +
                                   std::to_string(size.height * 254 / 960) + "+" +
                                   std::to_string(i * width) + "+0";
      // The first monitor takes the output "screen", so that RandR does not list an automatic
      // monitor for that output beside these; the others have no output.
      auto xrandr = ChildProcess::start({"xrandr", "--setmonitor", "mistvale-" + std::to_string(i),
                                         geometry, i == 0 ? "screen" : "none"},
                                        {{"DISPLAY", displayName()}});
      if (!xrandr || xrandr->wait() != 0) {
        failure_ = "xrandr --setmonitor failed";
        return;
      }
    }
  }

  // The bus comes first: the desktops' window managers talk to their settings over it.
  bus_ = ChildProcess::start(
      {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address"}, {}, true);
  // The daemon prints its address as a line of output, so reading that line also waits until the
  // bus is up. With --nofork the daemon stays our direct child and can be ended through bus_.
  if (const auto address = bus_ ? bus_->readLine(ChildProcess::kStartHangGuard) : std::nullopt;
      address && !address->empty()) {
    // environment() passes this address on, so it must be set before startWindowManager() or
    // startClient() calls it.
    busAddress_ = *address;
  } else {
    failure_ = "dbus-daemon did not start";
    return;
  }

  for (int screen = 0; screen < static_cast<int>(options_.screens.size()); ++screen) {
    // The wallpaper is in place before picom starts further down, so picom finds the root pixmap
    // from its first frame.
    setDarkWallpaper(*clients_[static_cast<std::size_t>(screen)]);
    if (!startWindowManager(screen)) {
      failure_ = (options_.windowManager.empty() ? std::string("openbox")
                                                 : options_.windowManager.front()) +
                 " did not start on " + screenDisplay(screen);
      return;
    }
  }

  if (options_.compositor && !startCompositor()) failure_ = "picom did not start";
}

// Programs end before the server they draw on, and the test's own connections close before it too.
// Each step also works on an empty member, so a desktop whose constructor gave up midway is taken
// down the same way.
E2EDesktop::~E2EDesktop() {
  clientPrograms_.clear();
  compositors_.clear();
  bus_.reset();
  windowManagers_.clear();
  clients_.clear();
  server_.reset();
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Only failures recorded by now count, so the desktop should live inside the test body. A failed
  // test keeps its folder with the settings and framebuffers for a look afterwards.
  const bool failed = info != nullptr && info->result() != nullptr && info->result()->Failed();
  if (!directory_.empty() && !failed) {
    // With an error code a failed removal is ignored instead of throwing out of the destructor.
    std::error_code error;
    fs::remove_all(directory_, error);
  }
}

// With the display ":5", screen 1 is ":5.1". Without the suffix X programs use the server's
// default screen, the first.
std::string E2EDesktop::screenDisplay(int screen) const {
  return displayName() + "." + std::to_string(screen);
}

bool E2EDesktop::startWindowManager(int screen) {
  if (!options_.windowManager.empty()) {
    auto environment = this->environment();
    environment["DISPLAY"] = screenDisplay(screen);
    // Applied last, so an option of the same name replaces the desktop's own value.
    for (const auto& [name, value] : options_.windowManagerEnvironment)
      environment[name] = value;
    auto manager = ChildProcess::start(options_.windowManager, environment);
    if (!manager) return false;
    // Stored before the wait, so the process is owned by the desktop even when the manager never
    // announces itself.
    windowManagers_.push_back(std::move(*manager));
    // A manager names a window of its own on the root and on that window itself once it runs.
    X11TestClient& x = client(screen);
    return waitUntil(
        [&] {
          // The root names a window W and W must name itself again; a value left on the root alone
          // does not pass.
          const auto check = x.cardinals(x.root(), "_NET_SUPPORTING_WM_CHECK");
          return check.size() == 1 &&
                 x.cardinals(check.front(), "_NET_SUPPORTING_WM_CHECK") == check;
        },
        std::chrono::seconds(60));
  }
  // Openbox claims the display well before it handles requests; it runs the startup command
  // once it is ready.
  auto manager = ChildProcess::start(
      {"openbox", "--sm-disable", "--startup", "echo mistvale-openbox-ready"},
      {{"DISPLAY", screenDisplay(screen)}, {"HOME", (directory_ / "home").string()}}, true);
  if (!manager || !readUntil(*manager, "mistvale-openbox-ready")) return false;
  windowManagers_.push_back(std::move(*manager));
  return true;
}

bool E2EDesktop::startCompositor() {
  if (!compositors_.empty()) return true;
  for (int screen = 0; screen < static_cast<int>(options_.screens.size()); ++screen) {
    // The plain XRender backend with no shadows and no fading: what is on screen is what the
    // windows drew.
    auto compositor =
        ChildProcess::start({"picom", "--backend", "xrender", "--config", "/dev/null"},
                            {{"DISPLAY", screenDisplay(screen)}});
    if (!compositor) return false;
    // Kept before the wait, so a picom that never begins compositing still ends with the desktop.
    compositors_.push_back(std::move(*compositor));
    if (!waitUntil([&] { return isCompositing(displayName(), screen); })) return false;
  }
  return true;
}

void E2EDesktop::stopCompositor() {
  // An empty list is also what lets startCompositor() launch picom again, since it returns at once
  // when the list holds anything.
  compositors_.clear();
}

std::optional<xcb_window_t> E2EDesktop::startClient(const std::vector<std::string>& arguments,
                                                    std::string_view windowClass) {
  auto program = ChildProcess::start(arguments, environment());
  if (!program) return std::nullopt;
  // The program is kept whether or not its window comes, and runs until stopClients() or the end
  // of the desktop.
  clientPrograms_.push_back(std::move(*program));
  X11TestClient& x = client();
  std::optional<xcb_window_t> found;
  // The outcome of the wait is not needed: `found` stays empty when time runs out.
  waitUntil([&] {
    for (std::uint32_t window : x.cardinals(x.root(), "_NET_CLIENT_LIST")) {
      // For xlogo the text is "xlogo", NUL, "XLogo", NUL, so "xlogo" plus NUL matches the instance
      // name. An older window of the same class matches just as well, so a test should have one
      // window per class.
      const std::string wmClass = propertyText(x, window, XCB_ATOM_WM_CLASS);
      // WM_CLASS holds the instance and the class name, each ended by a NUL.
      if (wmClass.find(std::string(windowClass) + '\0') != std::string::npos &&
          x.isViewable(window)) {
        found = window;
        return true;
      }
    }
    return false;
  });
  return found;
}

void E2EDesktop::stopClients() {
  clientPrograms_.clear();
}

std::optional<xcb_window_t> E2EDesktop::showFullscreenTerminal() {
  const auto terminal =
      startClient({"xterm", "-fullscreen", "-bg", "black", "-fg", "gray30"}, "xterm");
  if (!terminal) return std::nullopt;
  X11TestClient& x = client();
  const auto& screen = options_.screens.front();
  const PixelRect whole{0, 0, screen.width, screen.height};
  // The window can be managed before it has its fullscreen size, hence the wait. The whole X
  // screen is required: on a split first screen, filling one monitor is not enough.
  if (!waitUntil([&] { return x.outerFrame(*terminal) == whole; })) return std::nullopt;
  x.activate(*terminal);
  return terminal;
}

// Both bus addresses name the private daemon, which keeps programs off the host's buses, and the
// platform setting makes Qt use X11 even in a Wayland session. DISPLAY carries no screen number
// and so means the first screen.
std::map<std::string, std::string> E2EDesktop::environment() const {
  return {
      {"DISPLAY", displayName()},
      {"HOME", (directory_ / "home").string()},
      {"XDG_CONFIG_HOME", (directory_ / "config").string()},
      {"XDG_RUNTIME_DIR", (directory_ / "runtime").string()},
      {"DBUS_SESSION_BUS_ADDRESS", busAddress_},
      {"DBUS_SYSTEM_BUS_ADDRESS", busAddress_},
      {"QT_QPA_PLATFORM", "xcb"},
  };
}

Result<ScreenImage> E2EDesktop::screenshot(int screen) const {
  // Xvfb keeps one such file per screen and changes it as it draws, so a picture may catch a
  // half-finished update; callers poll or compare several.
  return readXwdScreen(directory_ / "framebuffer" / ("Xvfb_screen" + std::to_string(screen)));
}

Result<ScreenImage> E2EDesktop::stillPicture(int screen) const {
  std::vector<ScreenImage> pictures;
  for (int i = 0; i < 3; ++i) {
    // Sleeping only between pictures makes one call last at least half a second. A flake lights a
    // pixel in one picture and has moved on by the next, while piled snow is bright in all three.
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    auto picture = screenshot(screen);
    if (!picture) return makeError(picture.error().message);
    pictures.push_back(std::move(*picture));
  }
  return darkestOf(pictures);
}

bool E2EDesktop::waitForStillPicture(ScreenImage& picture,
                                     const std::function<bool(const ScreenImage&)>& done,
                                     std::chrono::milliseconds limit) const {
  return waitUntil(
      [&] {
        auto image = stillPicture();
        if (!image) return false;
        // Stored before `done` judges it, so a rejected picture is still there for the caller's
        // message. A failed read leaves the previous one in place.
        picture = std::move(*image);
        return done(picture);
      },
      limit);
}

fs::path E2EDesktop::saveArtifact(const ScreenImage& image, std::string_view label) const {
  const fs::path folder = MISTVALE_E2E_ARTIFACTS;
  std::error_code error;
  // An error here is not looked at, because writing the picture then fails and reports it through
  // the empty path.
  fs::create_directories(folder, error);
  // The label must differ between pictures of one test, or they share a path.
  const fs::path path = folder / (currentTestName() + "-" + std::string(label) + ".png");
  if (!writePng(image, path)) return {};
  return path;
}

MistvaleRun::MistvaleRun(const E2EDesktop& desktop, std::string_view settings)
    : MistvaleRun(desktop, settings, MISTVALE_APP_PATH, {}) {}

MistvaleRun::MistvaleRun(const E2EDesktop& desktop, std::string_view settings,
                         const std::map<std::string, std::string>& moreEnvironment)
    : MistvaleRun(desktop, settings, MISTVALE_APP_PATH, moreEnvironment) {}

MistvaleRun::MistvaleRun(const E2EDesktop& desktop, std::string_view settings,
                         const fs::path& program,
                         const std::map<std::string, std::string>& moreEnvironment) {
  // This lies under the XDG_CONFIG_HOME that environment() hands to the program.
  const fs::path folder = desktop.directory() / "config" / "mistvale";
  fs::create_directories(folder);
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // the program starts. `settings` goes in as raw JSON, and a further run on the same desktop
  // overwrites what an earlier one stored.
  std::ofstream(folder / "user-defaults.json")
      << "{\"com.mistvale.preferences.v1\": " << settings << "}\n";
  auto environment = desktop.environment();
  for (const auto& [name, value] : moreEnvironment)
    environment[name] = value;
  // The program logs through Qt to standard error.
  process_ = ChildProcess::start({program.string()}, environment, true, 2);
}

bool MistvaleRun::waitForLog(std::string_view text) {
  // Lines read earlier count too, so waiting twice for the same text succeeds at once on the old
  // line.
  for (const auto& line : lines_) {
    if (line.find(text) != std::string::npos) return true;
  }
  if (!process_) return false;
  // Each read waits at most ten seconds for a line; six quiet reads end the wait.
  for (int quiet = 0; quiet < 6;) {
    const auto line = process_->readLine();
    if (!line) {
      // The count is not reset when a line arrives: six quiet reads in the whole call end it,
      // however much was logged between them.
      ++quiet;
      continue;
    }
    lines_.push_back(*line);
    if (line->find(text) != std::string::npos) return true;
  }
  return false;
}

std::string MistvaleRun::log() const {
  std::string text;
  for (const auto& line : lines_)
    text += line + "\n";
  return text;
}

std::optional<int> MistvaleRun::stop() {
  if (!process_) return std::nullopt;
  ::kill(process_->pid(), SIGTERM);
  // The output is read to its end before waiting, so that the program never blocks on a full
  // pipe (or dies writing to a closed one) while it shuts down.
  while (const auto line = process_->readLine())
    lines_.push_back(*line);
  const std::optional<int> status = process_->wait();
  // From here on pid() is -1 and a second stop() returns none, while the lines read stay available
  // to log() and waitForLog().
  process_.reset();
  return status;
}

std::optional<PixelRect> popoverFrame(X11TestClient& x, pid_t pid) {
  // The popover's fixed width.
  constexpr int kPopoverWidth = 338;
  xcb_connection_t* c = x.connection();
  XcbReply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(c, xcb_query_tree(c, x.root()), nullptr));
  if (!tree) return std::nullopt;
  // The list lies inside the reply, so `tree` must outlive its use.
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    const xcb_window_t window = children[i];
    // A popover window that still exists but is unmapped counts as closed.
    if (!x.isViewable(window)) continue;
    const auto owner = x.cardinals(window, "_NET_WM_PID");
    if (owner.size() != 1 || static_cast<pid_t>(owner.front()) != pid) continue;
    const PixelRect frame = x.outerFrame(window);
    // The overlay belongs to the same process; the exact width tells the two apart.
    if (frame.width == kPopoverWidth) return frame;
  }
  return std::nullopt;
}

std::optional<PixelRect> openPopoverWithASecondLaunch(const E2EDesktop& desktop,
                                                      X11TestClient& client, const MistvaleRun& app,
                                                      std::string_view settings) {
  // This launch rewrites the stored settings, so pass those `app` runs with. It is ended when the
  // function returns.
  MistvaleRun second(desktop, settings);
  if (!second.started() || !second.waitForLog("asked it to open its popover")) return std::nullopt;
  std::optional<PixelRect> popover;
  const bool opened =
      waitUntil([&] { return (popover = popoverFrame(client, app.pid())).has_value(); },
                std::chrono::seconds(30));
  return opened ? popover : std::nullopt;
}

bool clickPlayModePill(const E2EDesktop& desktop, X11TestClient& client, const MistvaleRun& app,
                       const PixelRect& popover) {
  // The pill's centre: 14 in from the left plus half of a quarter of the 310-point row less its
  // three gaps of 6; below the header (about 56), the divider and the middle part's top padding
  // of 10, half the pill's height further down.
  constexpr int kPillX = 14 + (310 - 3 * 6) / 8;
  constexpr int kPillY = 88;
  // xdotool takes screen coordinates, so the popover's corner is added. (310 - 18) / 8 is 36 and
  // kPillX is 50: a popover at 400, 100 is clicked at 450, 188.
  const std::string at =
      std::to_string(popover.x + kPillX) + " " + std::to_string(popover.y + kPillY);
  // A failed xdotool returns false at once, without waiting for a popover that nobody clicked.
  return xdotool(desktop, "mousemove " + at + " click 1") &&
         waitUntil([&] { return !popoverFrame(client, app.pid()).has_value(); },
                   std::chrono::seconds(20));
}

void writeTrayPanelConfiguration(const std::filesystem::path& path) {
  // The temporary stream closes with the statement, so tint2 can be started on the file right
  // after the call.
  std::ofstream(path) << "rounded = 0\nborder_width = 0\nbackground_color = #18222c 100\n"
                         "border_color = #18222c 100\n"
                         "panel_items = TS\npanel_monitor = all\n"
                         "panel_position = bottom center horizontal\n"
                         "panel_size = 100% "
                      << kTrayPanelHeight
                      << "\npanel_margin = 0 0\npanel_padding = 0 0 0\n"
                         "panel_background_id = 1\npanel_dock = 0\npanel_layer = top\n"
                         "wm_menu = 0\nstrut_policy = follow_size\nautohide = 0\n"
                         "systray_padding = 4 4 4\nsystray_icon_size = 22\n";
}

bool xdotool(const E2EDesktop& desktop, const std::string& arguments) {
  // The line goes through the shell, which splits `arguments` at blanks and interprets special
  // characters, so quote them where needed. The DISPLAY prefix applies to this one command.
  const std::string command = "DISPLAY=" + desktop.displayName() + " xdotool " + arguments;
  return std::system(command.c_str()) == 0;
}

std::vector<PixelRect> monitors(X11TestClient& client) {
  std::vector<PixelRect> result;
  xcb_connection_t* c = client.connection();
  // The last argument, 1, asks for active monitors only.
  XcbReply<xcb_randr_get_monitors_reply_t> reply(
      xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, client.root(), 1), nullptr));
  if (!reply) return result;
  // Entries vary in length, as each is followed by its outputs, so they are stepped through with
  // the iterator rather than indexed.
  for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
       xcb_randr_monitor_info_next(&it)) {
    result.push_back({it.data->x, it.data->y, it.data->width, it.data->height});
  }
  return result;
}

std::vector<xcb_window_t> overlayWindows(X11TestClient& client, pid_t pid) {
  std::vector<xcb_window_t> overlays;
  const auto screens = monitors(client);
  // The union below starts from the first monitor, so an empty list has to leave here.
  if (screens.empty()) return overlays;
  std::int64_t left = screens.front().x;
  std::int64_t top = screens.front().y;
  std::int64_t right = left + screens.front().width;
  std::int64_t bottom = top + screens.front().height;
  for (const PixelRect& screen : screens) {
    left = std::min(left, screen.x);
    top = std::min(top, screen.y);
    right = std::max(right, screen.x + screen.width);
    bottom = std::max(bottom, screen.y + screen.height);
  }
  // Two monitors at 0 and 640, each 640x720, give left 0 and right 1280, hence {0, 0, 1280, 720}.
  const PixelRect united{left, top, right - left, bottom - top};
  // The overlay bypasses the window manager: it is a child of the root, in no client list.
  xcb_connection_t* c = client.connection();
  XcbReply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(c, xcb_query_tree(c, client.root()), nullptr));
  if (!tree) return overlays;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    const xcb_window_t window = children[i];
    if (!client.isViewable(window)) continue;
    const auto owner = client.cardinals(window, "_NET_WM_PID");
    if (owner.size() != 1 || static_cast<pid_t>(owner.front()) != pid) continue;
    // The match is exact: an overlay that covers only some of the monitors so far is not listed,
    // and a caller that polls sees it once it has grown. The popover drops out by its size.
    if (client.outerFrame(window) == united) overlays.push_back(window);
  }
  return overlays;
}

}  // namespace mistvale::testing
