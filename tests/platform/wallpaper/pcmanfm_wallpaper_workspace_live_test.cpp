// The LXDE and LXQt desktop pictures against the real desktops: pcmanfm and pcmanfm-qt drawing
// the desktop on an Xvfb of the test's own, with configuration, runtime and home folders of
// their own (and, for pcmanfm-qt, a private session bus). The user's own picture is set the
// way the user sets it, through the desktop's command line; the workspace applies and restores
// through the same command line and reads what the desktop wrote back.

#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDBusConnectionInterface>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "child_process.h"
#include "core/image/cairo_surface.h"
#include "core/wallpaper/wallpaper_png_writer.h"
#include "core/wallpaper/winter_wallpaper_manager.h"
#include "platform/desktop/xcb_handles.h"
#include "platform/wallpaper/pcmanfm_wallpaper_workspace.h"
#include "private_dbus.h"
#include "private_x_server.h"
#include "qt_test_application.h"
#include "support/temporary_directory.h"
#include "wallpaper/wallpaper_fakes.h"

namespace mistvale {
namespace {

using Flavour = PcmanfmWallpaperWorkspace::Flavour;
using testing::ChildProcess;
using testing::InMemoryUserDefaults;
using testing::PrivateDBus;
using testing::PrivateXServer;
using testing::StoppedProcess;
using testing::TemporaryDirectory;

constexpr std::uint32_t kWhole = PcmanfmWallpaperWorkspace::kWholeDesktopDisplayID;

// The colour of the user's own picture, 0xRRGGBB: no winter painting fills the screen with it.
constexpr std::uint32_t kUserColour = 0xd01020;

// A small picture file of the user's, all of one colour.
bool writePicture(const std::filesystem::path& file) {
  auto image = CairoSurface::createImage(64, 40);
  if (!image) return false;
  cairo_t* context = cairo_create(image->cairoSurface());
  cairo_set_source_rgb(context, 0xd0 / 255.0, 0x10 / 255.0, 0x20 / 255.0);
  cairo_paint(context);
  cairo_destroy(context);
  cairo_surface_flush(image->cairoSurface());
  return writeWallpaperPng(*image, file).has_value();
}

// A running pcmanfm or pcmanfm-qt desktop of the test's own.
class FileManagerDesktop {
public:
  // `systemSettings`, when given, is written as the system's settings file of the profile (below
  // a folder of $XDG_CONFIG_DIRS) before the desktop starts; the user has none.
  FileManagerDesktop(Flavour flavour, std::string profile,
                     const std::function<void(const std::filesystem::path&)>& systemSettings = {})
      : flavour_(flavour), profile_(std::move(profile)) {
    if (!server_.running()) return;
    ::chmod(runtime().c_str(), 0700);
    if (systemSettings) systemSettings(systemConfig());
    environment_ = {
        {"DISPLAY", server_.displayName()},           {"XDG_CONFIG_DIRS", systemConfig().string()},
        {"XDG_CONFIG_HOME", config().string()},       {"XDG_RUNTIME_DIR", runtime().string()},
        {"HOME", (folder_.path() / "home").string()}, {"QT_QPA_PLATFORM", "xcb"}};
    std::filesystem::create_directories(folder_.path() / "home");
    if (flavour == Flavour::lxqt) {
      testing::ensureCoreApplication();
      bus_ = std::make_unique<PrivateDBus>();
      if (!bus_->running()) return;
      environment_["DBUS_SESSION_BUS_ADDRESS"] = bus_->address();
    }
    desktop_ = ChildProcess::start(
        {PcmanfmWallpaperWorkspace::programName(flavour), "--desktop", "--profile=" + profile_},
        environment_);
    if (!desktop_) return;
    // The desktop is ready once it answers its command line: pcmanfm by its socket in the
    // runtime folder, pcmanfm-qt by its name on the bus.
    for (int attempt = 0; attempt < 2400 && !ready_; ++attempt) {
      ready_ = flavour == Flavour::lxqt ? busNameTaken() : socketMade();
      if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  [[nodiscard]] bool ready() const { return ready_; }
  [[nodiscard]] std::filesystem::path config() const { return folder_.path() / "config"; }
  [[nodiscard]] std::filesystem::path systemConfig() const { return folder_.path() / "xdg"; }
  [[nodiscard]] std::filesystem::path runtime() const {
    std::filesystem::create_directories(folder_.path() / "run");
    return folder_.path() / "run";
  }
  [[nodiscard]] const std::filesystem::path& folder() const { return folder_.path(); }

  [[nodiscard]] pid_t desktopProcess() const { return desktop_ ? desktop_->pid() : -1; }

  // A workspace that talks to this desktop, as the running session's would, waiting at most
  // `limit` for the command line and again for the desktop to take a picture.
  [[nodiscard]] std::shared_ptr<PcmanfmWallpaperWorkspace> workspace(
      std::chrono::milliseconds limit = ChildProcess::kStartHangGuard) const {
    PcmanfmWallpaperWorkspace::Options options;
    options.flavour = flavour_;
    options.configHome = config();
    options.systemConfigDirs = {systemConfig()};
    options.packageDefaults = PcmanfmWallpaperWorkspace::packageDefaultsFolder(flavour_);
    options.findProfile =
        PcmanfmWallpaperWorkspace::runningDesktopProfile(flavour_, server_.displayName());
    options.run = PcmanfmWallpaperWorkspace::spawnRunner(environment_);
    options.runLimit = limit;
    options.settleLimit = limit;
    return std::make_shared<PcmanfmWallpaperWorkspace>(std::move(options));
  }

  // Waits until the pixel in the middle of the screen is (or, with `equal` false, is no
  // longer) `colour`; returns whether it came to that. The desktop window draws a new picture
  // some time after it took it.
  bool centreBecomes(std::uint32_t colour, bool equal = true) const {
    auto connected = XcbConnection::connect(server_.displayName());
    if (!connected) return false;
    xcb_connection_t* c = connected->get();
    for (int attempt = 0; attempt < 2400; ++attempt) {
      XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
          c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connected->root(), 400, 300, 1, 1, ~0u),
          nullptr));
      if (reply && xcb_get_image_data_length(reply.get()) >= 4) {
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, xcb_get_image_data(reply.get()), 4);
        if (((pixel & 0xffffff) == colour) == equal) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // Sets the user's picture as the user does and waits until `workspace` reads it back and the
  // desktop's window shows the user's colour. A desktop that has just taken its name may not
  // answer its command line yet: the user would simply try again.
  bool showAsTheUser(PcmanfmWallpaperWorkspace& workspace, const std::filesystem::path& picture,
                     const std::string& mode) {
    for (int attempt = 0; attempt < 2400; ++attempt) {
      if (attempt % 40 == 0) (void)setAsTheUser(picture, mode);
      if (workspace.desktopImageURL(kWhole) == picture) return centreBecomes(kUserColour);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // Sets a picture as the user does, with the desktop's own command line.
  bool setAsTheUser(const std::filesystem::path& picture, const std::string& mode) {
    auto run = PcmanfmWallpaperWorkspace::spawnRunner(environment_);
    return run({PcmanfmWallpaperWorkspace::programName(flavour_), "--profile=" + profile_,
                "--set-wallpaper=" + picture.string(), "--wallpaper-mode=" + mode},
               std::chrono::steady_clock::now() + ChildProcess::kStartHangGuard)
        .has_value();
  }

private:
  bool socketMade() const {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(runtime(), error)) {
      if (entry.path().filename().string().find("pcmanfm") != std::string::npos) return true;
    }
    return false;
  }
  bool busNameTaken() const {
    const auto names = bus_->connection().interface()->registeredServiceNames();
    if (!names.isValid()) return false;
    for (const auto& name : names.value()) {
      if (name.startsWith(QStringLiteral("org.pcmanfm."))) return true;
    }
    return false;
  }

  Flavour flavour_;
  std::string profile_;
  TemporaryDirectory folder_{"mistvale-pcmanfm"};
  PrivateXServer server_{800, 600};
  std::unique_ptr<PrivateDBus> bus_;
  std::map<std::string, std::string> environment_;
  std::optional<ChildProcess> desktop_;
  bool ready_ = false;
};

struct DesktopCase {
  const char* name;
  Flavour flavour;
  const char* profile;
  // The user's own mode, and what the winter picture is set with.
  const char* userMode;
  const char* winterMode;
  // Whether the settings file records the mode (pcmanfm-qt 1.2 keeps it in memory only).
  bool modeRecorded;
};

// Names the case in test listings instead of its bytes.
void PrintTo(const DesktopCase& desktopCase, std::ostream* out) {
  *out << desktopCase.name;
}

class PcmanfmDesktop : public ::testing::TestWithParam<DesktopCase> {};

TEST_P(PcmanfmDesktop, ApplyAndRestoreGoThroughTheDesktopsOwnCommandLine) {
  const DesktopCase& c = GetParam();
  FileManagerDesktop desktop(c.flavour, c.profile);
  ASSERT_TRUE(desktop.ready()) << c.name << " did not start its desktop";
  // A name with spaces, quotes, a dollar sign and an equals sign arrives as it is.
  const auto own = desktop.folder() / "my pictures" / "own 'pic' $HOME =1.png";
  std::filesystem::create_directories(own.parent_path());
  ASSERT_TRUE(writePicture(own));

  auto workspace = desktop.workspace();
  ASSERT_TRUE(desktop.showAsTheUser(*workspace, own, c.userMode));
  const auto userOptions = workspace->desktopImageOptions(kWhole);

  InMemoryUserDefaults defaults;
  WinterWallpaperManager manager(workspace, desktop.folder() / "cache", std::nullopt, defaults,
                                 WallpaperSize{160, 100});
  const auto applied = manager.apply(WinterWallpaperPreset::cozyCabin);
  ASSERT_TRUE(applied) << applied.error().description();
  EXPECT_EQ(workspace->desktopImageURL(kWhole), applied.value());
  EXPECT_TRUE(desktop.centreBecomes(kUserColour, false));
  if (c.modeRecorded) {
    EXPECT_EQ(workspace->desktopImageOptions(kWhole).desktopValues.at(
                  PcmanfmWallpaperWorkspace::kModeValue),
              c.winterMode);
  }
  const auto backups = manager.loadBackups();
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(backups.begin()->second.path, own.string());

  EXPECT_EQ(manager.restoreOriginalWallpapers(), (WallpaperRestoreResult{true, 1, 0, 0}));
  EXPECT_EQ(workspace->desktopImageURL(kWhole), own);
  EXPECT_TRUE(desktop.centreBecomes(kUserColour));
  if (c.modeRecorded) {
    EXPECT_EQ(workspace->desktopImageOptions(kWhole), userOptions);
  }
  EXPECT_FALSE(manager.hasAppliedMistvaleWallpaper());
}

// A desktop that is stopped (or too busy to answer) when a winter picture is handed to it may
// take the picture once it runs again: the apply shows no success, the user's picture stays
// backed up, and once the desktop answers, Restore brings the user's picture back.
TEST_P(PcmanfmDesktop, APictureHandedToAStoppedDesktopKeepsTheBackup) {
  const DesktopCase& c = GetParam();
  FileManagerDesktop desktop(c.flavour, c.profile);
  ASSERT_TRUE(desktop.ready()) << c.name << " did not start its desktop";
  const auto own = desktop.folder() / "own.png";
  ASSERT_TRUE(writePicture(own));
  ASSERT_TRUE(desktop.showAsTheUser(*desktop.workspace(), own, c.userMode));

  InMemoryUserDefaults defaults;
  {
    // Two seconds for the command line and again for the desktop, as a quit's deadline would
    // cut them.
    WinterWallpaperManager manager(desktop.workspace(std::chrono::seconds(2)),
                                   desktop.folder() / "cache", std::nullopt, defaults,
                                   WallpaperSize{160, 100});
    StoppedProcess stopped(desktop.desktopProcess());
    ASSERT_EQ(stopped.state(), 'T');
    const auto applied = manager.apply(WinterWallpaperPreset::midnightPine);
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error().kind, WinterWallpaperError::Kind::unconfirmed)
        << applied.error().description();
    EXPECT_TRUE(manager.hasAppliedMistvaleWallpaper());
    const auto backups = manager.loadBackups();
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups.begin()->second.path, own.string());
  }
  // The desktop runs again. pcmanfm takes the winter picture handed to it a moment after it
  // resumed, when its command line got to hand it over before it was stopped at its limit: that
  // is why the backup had to stay. (pcmanfm-qt's command line was stopped before its call surely
  // reached the bus.) Once that has settled, Restore gives the user's picture back.
  auto workspace = desktop.workspace();
  if (c.flavour == Flavour::lxde) {
    for (int attempt = 0; attempt < 200; ++attempt) {
      const auto shown = workspace->desktopImageURL(kWhole);
      if (shown.has_value() && shown != own) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  WinterWallpaperManager manager(workspace, desktop.folder() / "cache", std::nullopt, defaults,
                                 WallpaperSize{160, 100});
  EXPECT_EQ(manager.restoreOriginalWallpapers().unconfirmedCount, 0);
  EXPECT_EQ(workspace->desktopImageURL(kWhole), own);
  EXPECT_TRUE(desktop.centreBecomes(kUserColour));
  EXPECT_TRUE(manager.loadBackups().empty());
  EXPECT_FALSE(manager.hasAppliedMistvaleWallpaper());
}

// A user who never changed the desktop's picture shows the system's: pcmanfm-qt without a user
// settings file reads the system's; pcmanfm, whose user file holds no desktop settings, takes the
// [desktop] group of the system's pcmanfm.conf. That picture is recorded from there, and the
// restore shows it again: pcmanfm-qt then keeps naming it in the user's file it wrote meanwhile,
// while pcmanfm's user file goes again, so that the desktop follows the system's default.
TEST(PcmanfmDesktopDefaults, WithoutAUserFileTheSystemsPictureComesBack) {
  struct DefaultCase {
    const char* name;
    Flavour flavour;
    const char* profile;
    // The system's file below a folder of $XDG_CONFIG_DIRS, and its text before the picture.
    const char* file;
    const char* text;
    // The user's settings file below $XDG_CONFIG_HOME.
    const char* userFile;
    // pcmanfm writes the user's file as soon as its desktop starts: the test takes it away, as
    // a user without one has it.
    bool writtenAtStart;
    // Whether the user's file is there after the restore.
    bool userFileAfterRestore;
  };
  const DefaultCase kCases[] = {
      {"LXQt", Flavour::lxqt, "lxqt", "pcmanfm-qt/lxqt/settings.conf",
       "[Desktop]\nWallpaperMode=stretch\nWallpaper=", "pcmanfm-qt/lxqt/settings.conf", false,
       true},
      {"LXDE", Flavour::lxde, "LXDE", "pcmanfm/LXDE/pcmanfm.conf",
       "[desktop]\nwallpaper_mode=stretch\nwallpaper=", "pcmanfm/LXDE/desktop-items-0.conf", true,
       false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory pictures("mistvale-pcmanfm-system");
    const auto systemPicture = pictures.path() / "system default.png";
    ASSERT_TRUE(writePicture(systemPicture));
    FileManagerDesktop desktop(c.flavour, c.profile, [&](const std::filesystem::path& system) {
      std::filesystem::create_directories((system / c.file).parent_path());
      std::ofstream(system / c.file) << c.text << systemPicture.string() << "\n";
    });
    ASSERT_TRUE(desktop.ready()) << "no desktop started";
    const std::filesystem::path userFile = desktop.config() / std::filesystem::path(c.userFile);
    ASSERT_TRUE(desktop.centreBecomes(kUserColour));
    if (c.writtenAtStart) {
      for (int attempt = 0; attempt < 2400 && !std::filesystem::exists(userFile); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ASSERT_TRUE(std::filesystem::remove(userFile));
      // Taken away again should the desktop still write it while it settles: gone for good once
      // two seconds passed without it.
      for (int quiet = 0, attempt = 0; quiet < 40 && attempt < 2400; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        quiet = std::filesystem::remove(userFile) ? 0 : quiet + 1;
      }
    }
    ASSERT_FALSE(std::filesystem::exists(userFile));

    auto workspace = desktop.workspace();
    EXPECT_EQ(workspace->desktopImageURL(kWhole), systemPicture);
    InMemoryUserDefaults defaults;
    WinterWallpaperManager manager(workspace, desktop.folder() / "cache", std::nullopt, defaults,
                                   WallpaperSize{160, 100});
    // A desktop that has just started may not answer its command line yet.
    auto applied = manager.apply(WinterWallpaperPreset::midnightPine);
    for (int attempt = 0; attempt < 20 && !applied; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      applied = manager.apply(WinterWallpaperPreset::midnightPine);
    }
    ASSERT_TRUE(applied) << applied.error().description();
    EXPECT_TRUE(desktop.centreBecomes(kUserColour, false));
    ASSERT_EQ(manager.loadBackups().size(), 1u);
    EXPECT_EQ(manager.loadBackups().begin()->second.path, systemPicture.string());

    EXPECT_EQ(manager.restoreOriginalWallpapers(), (WallpaperRestoreResult{true, 1, 0, 0}));
    EXPECT_TRUE(desktop.centreBecomes(kUserColour));
    EXPECT_EQ(workspace->desktopImageURL(kWhole), systemPicture);
    EXPECT_EQ(std::filesystem::exists(userFile), c.userFileAfterRestore);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, PcmanfmDesktop,
    ::testing::Values(DesktopCase{"LXDE", Flavour::lxde, "LXDE", "stretch", "crop", true},
                      DesktopCase{"LXQt", Flavour::lxqt, "lxqt", "stretch", "zoom", false}),
    [](const ::testing::TestParamInfo<DesktopCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mistvale
