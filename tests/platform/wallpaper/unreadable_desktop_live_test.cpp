// Every desktop backend over a desktop whose pictures cannot be read, because the service or
// program that holds them is not running: what the desktop shows cannot be recorded, so the
// apply fails, changes nothing and leaves nothing that reads as applied.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/wallpaper/winter_wallpaper_manager.h"
#include "platform/wallpaper/pcmanfm_wallpaper_workspace.h"
#include "platform/wallpaper/plasma_wallpaper_workspace.h"
#include "platform/wallpaper/xfconf_wallpaper_workspace.h"
#include "private_dbus.h"
#include "qt_test_application.h"
#include "support/temporary_directory.h"
#include "wallpaper/wallpaper_fakes.h"

namespace mistvale {
namespace {

using testing::InMemoryUserDefaults;
using testing::PrivateDBus;
using testing::TemporaryDirectory;

// What a row's backend is made with: a folder of the test's own, a private session bus for the
// rows that ask for one, and a count of the programs the backend started.
struct UnreadableDesktopScene {
  TemporaryDirectory folder{"mistvale-unreadable-desktop"};
  std::unique_ptr<PrivateDBus> bus;
  int programsRun = 0;
};

struct UnreadableDesktopCase {
  const char* name;
  // Makes the backend over a desktop that cannot be read.
  std::shared_ptr<WallpaperWorkspaceProtocol> (*make)(UnreadableDesktopScene& scene);
};

const UnreadableDesktopCase kUnreadableDesktops[] = {
    // A session bus on which no Plasma shell runs.
    {"PlasmaShellNotRunning",
     [](UnreadableDesktopScene& scene) -> std::shared_ptr<WallpaperWorkspaceProtocol> {
       scene.bus = std::make_unique<PrivateDBus>();
       if (!scene.bus->running()) return nullptr;
       return std::make_shared<PlasmaWallpaperWorkspace>(scene.bus->connection());
     }},
    // No xfconf: a bus connection that reaches nothing, for two monitors.
    {"XfconfAbsent",
     [](UnreadableDesktopScene&) -> std::shared_ptr<WallpaperWorkspaceProtocol> {
       return std::make_shared<XfconfWallpaperWorkspace>(
           QDBusConnection(QStringLiteral("mistvale-no-such-bus")), [] {
             return std::vector<std::string>{"Virtual-1", "HDMI-2"};
           });
     }},
    // No LXDE desktop runs on the display: nothing may be started (pcmanfm would wait for a
    // person at an error dialog).
    {"PcmanfmDesktopAbsent",
     [](UnreadableDesktopScene& scene) -> std::shared_ptr<WallpaperWorkspaceProtocol> {
       PcmanfmWallpaperWorkspace::Options options;
       options.flavour = PcmanfmWallpaperWorkspace::Flavour::lxde;
       options.configHome = scene.folder.path() / "config";
       options.findProfile = PcmanfmWallpaperWorkspace::runningDesktopProfile(
           PcmanfmWallpaperWorkspace::Flavour::lxde, ":no");
       options.run = [&scene](const std::vector<std::string>&,
                              std::chrono::steady_clock::time_point) -> WallpaperResult<void> {
         ++scene.programsRun;
         return {};
       };
       return std::make_shared<PcmanfmWallpaperWorkspace>(std::move(options));
     }},
};

// The row's name in the test's name and in gtest's messages.
void PrintTo(const UnreadableDesktopCase& c, std::ostream* out) {
  *out << c.name;
}

class UnreadableDesktop : public ::testing::TestWithParam<UnreadableDesktopCase> {};

TEST_P(UnreadableDesktop, ApplyFailsAndNothingIsClaimed) {
  testing::ensureCoreApplication();
  UnreadableDesktopScene scene;
  const auto workspace = GetParam().make(scene);
  ASSERT_NE(workspace, nullptr) << "the desktop could not be set up";
  InMemoryUserDefaults defaults;
  WinterWallpaperManager manager(workspace, scene.folder.path() / "cache", std::nullopt, defaults,
                                 WallpaperSize{160, 100});
  const auto applied = manager.apply(WinterWallpaperPreset::auroraPeaks);
  ASSERT_FALSE(applied);
  // What the desktop shows cannot be read, so it is not changed.
  EXPECT_EQ(applied.error().kind, WinterWallpaperError::Kind::originalNotKept)
      << applied.error().description();
  EXPECT_EQ(scene.programsRun, 0);
  EXPECT_FALSE(manager.hasAppliedMistvaleWallpaper());
  EXPECT_TRUE(manager.loadBackups().empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, UnreadableDesktop, ::testing::ValuesIn(kUnreadableDesktops),
                         [](const ::testing::TestParamInfo<UnreadableDesktopCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace mistvale
