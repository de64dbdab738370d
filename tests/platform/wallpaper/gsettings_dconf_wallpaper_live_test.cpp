// GNOME's desktop picture through GIO's dconf backend, against a real dconf-service on a private
// session bus: a service that is stopped or answers late leaves the outcome unknown (the backup
// stays, Restore stays available, no success is shown), and quitting with it stopped ends
// within the quit's few seconds, keeping the backup.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QDBusConnectionInterface>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "child_process.h"
#include "core/app/wallpaper_service.h"
#include "core/wallpaper/wallpaper_renderer.h"
#include "core/wallpaper/winter_wallpaper_manager.h"
#include "hung_desktop_service.h"
#include "platform/wallpaper/gsettings_wallpaper_workspace.h"
#include "private_dbus.h"
#include "qt_test_application.h"
#include "support/log_capture.h"
#include "support/runtime/manual_executor.h"
#include "support/temporary_directory.h"
#include "wallpaper/wallpaper_fakes.h"

namespace mistvale {
namespace {

using testing::ChildProcess;
using testing::InMemoryUserDefaults;
using testing::LateServiceWorkspace;
using testing::PrivateDBus;
using testing::StoppedProcess;
using testing::TemporaryDirectory;

constexpr const char* kDconfService = "/usr/libexec/dconf-service";
constexpr const char* kSchema = GSettingsWallpaperWorkspace::kGnomeSchema;

std::string uriOf(const std::filesystem::path& file) {
  gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  std::string text = uri;
  g_free(uri);
  return text;
}

// GIO takes its settings backend, the user's folders and dconf's bus once per process: one
// private bus with one dconf-service, in folders of their own, serves every test of this
// program, set up before the first settings object.
class DconfWallpaper : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    testing::ensureCoreApplication();
    folder = std::make_unique<TemporaryDirectory>("mistvale-dconf");
    std::map<std::string, std::string> environment = testing::privateUserFolders(folder->path());
    for (const auto& [name, path] : environment)
      setenv(name.c_str(), path.c_str(), 1);
    bus = std::make_unique<PrivateDBus>(environment);
    if (!bus->running()) return;
    environment["DBUS_SESSION_BUS_ADDRESS"] = bus->address();
    setenv("DBUS_SESSION_BUS_ADDRESS", bus->address().c_str(), 1);
    setenv("GSETTINGS_BACKEND", "dconf", 1);
    unsetenv("DCONF_PROFILE");
    // dconf talks through GIO's shared session-bus connection, which ends the process when
    // its bus goes: here the bus goes first, when the last test is done. Held until then, so
    // that dconf finds this very connection.
    sharedConnection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (sharedConnection != nullptr) g_dbus_connection_set_exit_on_close(sharedConnection, FALSE);
    if (::access(kDconfService, X_OK) != 0) return;
    dconf = ChildProcess::start({kDconfService}, environment);
    for (int attempt = 0; dconf && attempt < 400; ++attempt) {
      if (bus->connection().interface()->isServiceRegistered("ca.desrt.dconf")) return;
      ::usleep(25000);
    }
    dconf.reset();
  }
  static void TearDownTestSuite() {
    dconf.reset();
    bus.reset();
    if (sharedConnection != nullptr) g_object_unref(sharedConnection);
    sharedConnection = nullptr;
    folder.reset();
  }

  void SetUp() override {
    ASSERT_TRUE(bus && bus->running());
    ASSERT_TRUE(dconf) << "dconf-service did not start or take its name";
    showOwn();
  }
  // The user's own picture, with values of the user's on every key.
  void showOwn() {
    own = folder->path() / "own picture.png";
    std::ofstream(own) << "picture";
    for (const char* key : {"picture-uri", "picture-uri-dark"})
      set(key, uriOf(own));
    set("picture-options", "scaled");
  }

  // Sets a key as a settings tool would, in a process of its own.
  static void set(const char* key, const std::string& value) {
    auto tool = ChildProcess::start({"gsettings", "set", kSchema, key, value});
    ASSERT_TRUE(tool);
    ASSERT_EQ(tool->wait(), 0) << key;
  }
  // What a desktop starting now reads (a process of its own, which dconf-service's file
  // answers): the printed value without its line feed.
  static std::string shown(const char* key) {
    auto tool = ChildProcess::start({"gsettings", "get", kSchema, key}, {}, /*readOutput=*/true);
    if (!tool) return {};
    auto line = tool->readLine();
    (void)tool->wait();
    return line.value_or("");
  }
  void expectOwn() const {
    EXPECT_EQ(shown("picture-uri"), "'" + uriOf(own) + "'");
    EXPECT_EQ(shown("picture-uri-dark"), "'" + uriOf(own) + "'");
    EXPECT_EQ(shown("picture-options"), "'scaled'");
  }
  [[nodiscard]] WallpaperEnvironment environmentWith(
      std::shared_ptr<WallpaperWorkspaceProtocol> workspace) const {
    return WallpaperEnvironment{
        .workspace = std::move(workspace),
        .cacheDirectory = folder->path() / "cache",
        .bundledWallpapersDirectory = std::nullopt,
        .renderSize = WallpaperSize{160, 100},
        .originalsDirectory = std::nullopt,
    };
  }
  // Turns the main thread until the service's work is done.
  static bool settle(const WallpaperService& service, ManualExecutor& main) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
      main.runPending();
      if (!service.state().isApplying) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Waits until this process's writes the service left unanswered have landed or failed.
  static void letLateWritesLand() { g_settings_sync(); }

  static inline std::unique_ptr<TemporaryDirectory> folder;
  static inline std::unique_ptr<PrivateDBus> bus;
  static inline std::optional<ChildProcess> dconf;
  static inline GDBusConnection* sharedConnection = nullptr;
  std::filesystem::path own;
};

// dconf-service stopped for the whole apply or restore, or answering just after the call's
// time ran out, and a restore asked for while the apply's write is still unanswered (the
// service would take it after the restore's): no success is shown, the backup stays and Restore
// stays available; with the service back, Restore gives the exact own values back.
TEST_F(DconfWallpaper, UnansweredWriteKeepsTheBackupAndRestoreAvailable) {
  enum class Step { apply, restore };
  struct HangCase {
    const char* name;
    Step step;
    // Stopped for the whole work, or only during the write, answering once its time ran out.
    bool late;
    // A restore follows while the service is still stopped, its write still unanswered.
    bool thenRestore;
  };
  const HangCase kCases[] = {
      {"stopped at apply", Step::apply, false, false},
      {"stopped at restore", Step::restore, false, false},
      {"late at apply", Step::apply, true, false},
      {"late at restore", Step::restore, true, false},
      {"stopped at apply, restored before it answers", Step::apply, false, true},
  };
  const auto winter = folder->path() / "cache" / renderedFileName(WinterWallpaperPreset::cozyCabin);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    showOwn();
    auto late = std::make_shared<LateServiceWorkspace>(
        GSettingsWallpaperWorkspace::create(kSchema, std::chrono::milliseconds(1000)),
        dconf->pid());
    InMemoryUserDefaults defaults;
    ManualExecutor main;
    WallpaperService service(environmentWith(late), defaults, main);
    if (c.step == Step::restore) {
      service.apply(WinterWallpaperPreset::cozyCabin);
      ASSERT_TRUE(settle(service, main));
      ASSERT_EQ(service.state().activeWallpaper, WinterWallpaperPreset::cozyCabin);
      ASSERT_EQ(shown("picture-uri"), "'" + uriOf(winter) + "'");
    }

    testing::LogCapture log;
    std::optional<StoppedProcess> stopped;
    if (c.late) {
      late->late = true;
    } else {
      stopped.emplace(dconf->pid());
      ASSERT_EQ(stopped->state(), 'T');
    }
    if (c.step == Step::apply) {
      service.apply(WinterWallpaperPreset::cozyCabin);
    } else {
      service.restore();
    }
    ASSERT_TRUE(settle(service, main));
    if (c.thenRestore) {
      EXPECT_EQ(service.state().notice, MistvaleStringKey::wallpaperApplyFailedNotice);
      service.restore();
      ASSERT_TRUE(settle(service, main));
    }
    stopped.reset();
    letLateWritesLand();

    EXPECT_NE(log.text().find("no answer within 1 s"), std::string::npos) << log.text();
    EXPECT_EQ(service.state().notice, MistvaleStringKey::wallpaperApplyFailedNotice);
    EXPECT_EQ(service.state().activeWallpaper, std::nullopt);
    EXPECT_TRUE(service.state().hasAppliedWallpaper);
    WinterWallpaperManager stored(late, folder->path() / "cache", std::nullopt, defaults,
                                  WallpaperSize{160, 100});
    const auto backups = stored.loadBackups();
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups.begin()->second.desktopValues.at("picture-uri"), uriOf(own));
    EXPECT_EQ(backups.begin()->second.desktopValues.at("picture-options"), "scaled");

    service.restore();
    ASSERT_TRUE(settle(service, main));
    EXPECT_EQ(service.state().notice, MistvaleStringKey::wallpaperRestoredNotice);
    EXPECT_FALSE(service.state().hasAppliedWallpaper);
    expectOwn();
  }
}

// Quitting with dconf-service stopped: the restore gives up within the quit's few seconds, the
// quit ends well under 5 s, and the backup stays for the next run.
TEST_F(DconfWallpaper, QuitWithAStoppedServiceEndsInAFewSecondsKeepingTheBackup) {
  InMemoryUserDefaults defaults;
  ManualExecutor main;
  std::optional<WallpaperService> service;
  service.emplace(environmentWith(GSettingsWallpaperWorkspace::create(kSchema)), defaults, main);
  service->apply(WinterWallpaperPreset::cozyCabin);
  ASSERT_TRUE(settle(*service, main));
  ASSERT_TRUE(service->state().hasAppliedWallpaper);

  EXPECT_LT(testing::quitWithServiceStopped(service, dconf->pid()),
            std::chrono::milliseconds(4500));
  letLateWritesLand();

  WinterWallpaperManager next(GSettingsWallpaperWorkspace::create(kSchema),
                              folder->path() / "cache", std::nullopt, defaults,
                              WallpaperSize{160, 100});
  EXPECT_TRUE(next.hasAppliedMistvaleWallpaper());
  ASSERT_EQ(next.loadBackups().size(), 1u);
  EXPECT_EQ(next.restoreOriginalWallpapers().restoredScreenCount, 1);
  EXPECT_TRUE(next.loadBackups().empty());
  expectOwn();
}

}  // namespace
}  // namespace mistvale
