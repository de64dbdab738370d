// The XFCE desktop picture against a real xfconfd on a private session bus: two monitors with
// two workspaces each, every workspace's own picture and style given back by a restore.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <fstream>
#include <memory>

#include "child_process.h"
#include "core/wallpaper/winter_wallpaper_manager.h"
#include "platform/wallpaper/xfconf_wallpaper_workspace.h"
#include "private_dbus.h"
#include "qt_test_application.h"
#include "support/temporary_directory.h"
#include "wallpaper/wallpaper_fakes.h"

namespace mistvale {
namespace {

using testing::ChildProcess;
using testing::InMemoryUserDefaults;
using testing::PrivateDBus;
using testing::TemporaryDirectory;

constexpr const char* kXfconfd = "/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd";
const std::vector<std::string> kMonitors = {"Virtual-1", "HDMI-2"};

QVariant call(const QDBusConnection& bus, const QString& method, const QVariantList& arguments) {
  QDBusMessage message = QDBusMessage::createMethodCall("org.xfce.Xfconf", "/org/xfce/Xfconf",
                                                        "org.xfce.Xfconf", method);
  message.setArguments(arguments);
  const QDBusMessage reply = bus.call(message);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  QVariant value = reply.arguments().first();
  if (value.canConvert<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
  return value;
}

void set(const QDBusConnection& bus, const QString& channel, const QString& path,
         const QVariant& value) {
  call(bus, "SetProperty", {channel, path, QVariant::fromValue(QDBusVariant(value))});
}

QString imagePath(const std::string& monitor, int workspace, const char* leaf) {
  return QStringLiteral("/backdrop/screen0/monitor%1/workspace%2/%3")
      .arg(QString::fromStdString(monitor))
      .arg(workspace)
      .arg(leaf);
}

class XfconfDesktop : public ::testing::Test {
protected:
  void SetUp() override {
    testing::ensureCoreApplication();
    // A bus-activated xfconfd would inherit this too: it never touches the user's settings.
    setenv("XDG_CONFIG_HOME", (folder.path() / "config").c_str(), 1);
    bus = std::make_unique<PrivateDBus>();
    ASSERT_TRUE(bus->running());
    ASSERT_EQ(::access(kXfconfd, X_OK), 0) << "xfconf is not installed";
    xfconfd =
        ChildProcess::start({kXfconfd}, {{"DBUS_SESSION_BUS_ADDRESS", bus->address()},
                                         {"XDG_CONFIG_HOME", (folder.path() / "config").string()}});
    ASSERT_TRUE(xfconfd);
    bool registered = false;
    for (int attempt = 0; attempt < 200 && !registered; ++attempt) {
      registered = bus->connection().interface()->isServiceRegistered("org.xfce.Xfconf");
      if (!registered) ::usleep(25000);
    }
    ASSERT_TRUE(registered) << "xfconfd did not take its name";
  }

  TemporaryDirectory folder{"mistvale-xfconf"};
  std::unique_ptr<PrivateDBus> bus;
  std::optional<ChildProcess> xfconfd;
};

TEST_F(XfconfDesktop, ApplySetsEveryWorkspaceOfBothMonitorsAndRestoreGivesEachItsOwnBack) {
  const QDBusConnection& connection = bus->connection();
  set(connection, "xfwm4", "/general/workspace_count", 2);
  std::map<QString, QString> originals;
  int style = 1;
  for (const auto& monitor : kMonitors) {
    for (int workspace = 0; workspace < 2; ++workspace) {
      // Names with quotes, spaces and a dollar sign arrive as they are.
      const auto file =
          folder.path() / ("own " + monitor + " '$ws" + std::to_string(workspace) + "'.jpg");
      std::ofstream(file) << "picture";
      originals[imagePath(monitor, workspace, "last-image")] =
          QString::fromStdString(file.string());
      set(connection, "xfce4-desktop", imagePath(monitor, workspace, "last-image"),
          QString::fromStdString(file.string()));
      set(connection, "xfce4-desktop", imagePath(monitor, workspace, "image-style"), style++);
    }
  }

  auto workspace = std::make_shared<XfconfWallpaperWorkspace>(connection, [] { return kMonitors; });
  ASSERT_EQ(workspace->connectedScreens().size(), 2u);
  InMemoryUserDefaults defaults;
  WinterWallpaperManager manager(workspace, folder.path() / "cache", std::nullopt, defaults,
                                 WallpaperSize{160, 100});
  const auto applied = manager.apply(WinterWallpaperPreset::cozyCabin);
  ASSERT_TRUE(applied) << applied.error().description();
  for (const auto& monitor : kMonitors) {
    for (int index = 0; index < 2; ++index) {
      SCOPED_TRACE(monitor + " workspace " + std::to_string(index));
      EXPECT_EQ(call(connection, "GetProperty",
                     {"xfce4-desktop", imagePath(monitor, index, "last-image")})
                    .toString(),
                QString::fromStdString(applied.value().string()));
      EXPECT_EQ(call(connection, "GetProperty",
                     {"xfce4-desktop", imagePath(monitor, index, "image-style")})
                    .toInt(),
                5);
    }
  }
  EXPECT_EQ(manager.loadBackups().size(), 2u);

  EXPECT_EQ(manager.restoreOriginalWallpapers(), (WallpaperRestoreResult{true, 2, 0, 0}));
  style = 1;
  for (const auto& monitor : kMonitors) {
    for (int index = 0; index < 2; ++index) {
      SCOPED_TRACE(monitor + " workspace " + std::to_string(index));
      const QString path = imagePath(monitor, index, "last-image");
      EXPECT_EQ(call(connection, "GetProperty", {"xfce4-desktop", path}).toString(),
                originals[path]);
      EXPECT_EQ(call(connection, "GetProperty",
                     {"xfce4-desktop", imagePath(monitor, index, "image-style")})
                    .toInt(),
                style++);
    }
  }
}

TEST_F(XfconfDesktop, WithoutXfconfTheApplyFailsAndNothingIsClaimed) {
  xfconfd.reset();  // the service is gone; activation finds this test's empty configuration
  auto workspace = std::make_shared<XfconfWallpaperWorkspace>(
      QDBusConnection(QStringLiteral("mistvale-no-such-bus")), [] { return kMonitors; });
  InMemoryUserDefaults defaults;
  WinterWallpaperManager manager(workspace, folder.path() / "cache", std::nullopt, defaults,
                                 WallpaperSize{160, 100});
  const auto applied = manager.apply(WinterWallpaperPreset::auroraPeaks);
  ASSERT_FALSE(applied);
  // What the monitors show cannot be read, so neither is changed.
  EXPECT_EQ(applied.error().kind, WinterWallpaperError::Kind::originalNotKept);
  EXPECT_FALSE(manager.hasAppliedMistvaleWallpaper());
  EXPECT_TRUE(manager.loadBackups().empty());
}

}  // namespace
}  // namespace mistvale
