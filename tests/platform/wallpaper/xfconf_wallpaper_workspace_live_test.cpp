// The XFCE desktop picture against a real xfconfd on a private session bus: two monitors with
// two workspaces each, every workspace's own picture and style given back by a restore; and the
// wallpaper service over it while the bus hangs, its daemon stopped.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>

#include "child_process.h"
#include "core/app/wallpaper_service.h"
#include "core/wallpaper/wallpaper_renderer.h"
#include "core/wallpaper/winter_wallpaper_manager.h"
#include "hung_desktop_service.h"
#include "platform/wallpaper/xfconf_wallpaper_workspace.h"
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
    // The bus and xfconfd get folders of this test's own.
    std::map<std::string, std::string> environment = testing::privateUserFolders(folder.path());
    bus = std::make_unique<PrivateDBus>(environment);
    ASSERT_TRUE(bus->running());
    ASSERT_EQ(::access(kXfconfd, X_OK), 0) << "xfconf is not installed";
    environment["DBUS_SESSION_BUS_ADDRESS"] = bus->address();
    xfconfd = ChildProcess::start({kXfconfd}, environment);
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

// The main thread of the application as its event loop runs it: a turn every 10 ms runs what
// was posted to it. Every piece of its work is timed; the longest is how long the popover could
// not have answered.
class TimedMainThread {
public:
  using Clock = std::chrono::steady_clock;

  void run(const std::function<void()>& work) {
    const auto begin = Clock::now();
    work();
    longestStall_ = std::max(longestStall_, Clock::now() - begin);
  }
  // Turns until `done` holds; false when `limit` passed first.
  bool turnUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      run([this] { executor.runPending(); });
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  [[nodiscard]] std::chrono::milliseconds longestStall() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(longestStall_);
  }

  ManualExecutor executor;

private:
  Clock::duration longestStall_{};
};

// With the session bus hung (its daemon stopped), applying and restoring a picture keep the main
// thread free: its longest stall stays far under a second while the calls wait. When the bus
// comes back in time the work completes; when a call's time runs out first, the work ends in a
// notice, the log says which call got no answer, and the user's picture is kept.
TEST_F(XfconfDesktop, HungBusNeverHoldsTheMainThread) {
  enum class Operation { apply, restore };
  struct HangCase {
    const char* name;
    Operation operation;
    // Whether the bus comes back before a call's time runs out.
    bool backInTime;
  };
  const HangCase kCases[] = {
      {"apply, bus back in time", Operation::apply, true},
      {"apply, bus hung past the call's time", Operation::apply, false},
      {"restore, bus back in time", Operation::restore, true},
      {"restore, bus hung past the call's time", Operation::restore, false},
  };
  // Far beyond what xfconfd takes; the stop lasts well under it.
  constexpr std::chrono::milliseconds kPatientTimeout{60000};
  constexpr std::chrono::milliseconds kShortTimeout{1000};
  constexpr std::chrono::milliseconds kStopped{1500};
  constexpr std::chrono::milliseconds kWorkLimit{120000};
  constexpr std::chrono::milliseconds kLongestAllowedStall{1000};
  const QDBusConnection& connection = bus->connection();
  const std::string monitor = "Virtual-1";
  const QString lastImage = imagePath(monitor, 0, "last-image");
  set(connection, "xfwm4", "/general/workspace_count", 1);

  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto own = folder.path() / (std::string("own ") + c.name + ".jpg");
    std::ofstream(own) << "picture";
    set(connection, "xfce4-desktop", lastImage, QString::fromStdString(own.string()));
    set(connection, "xfce4-desktop", imagePath(monitor, 0, "image-style"), 5);

    testing::LogCapture log;
    InMemoryUserDefaults defaults;
    TimedMainThread main;
    const auto timeout = c.backInTime ? kPatientTimeout : kShortTimeout;
    WallpaperEnvironment environment{
        .workspace = std::make_shared<XfconfWallpaperWorkspace>(
            connection, [monitor] { return std::vector<std::string>{monitor}; }, timeout),
        .cacheDirectory = folder.path() / "cache",
        .bundledWallpapersDirectory = std::nullopt,
        .renderSize = WallpaperSize{160, 100},
        .originalsDirectory = std::nullopt,
        .painter = renderWallpaper,
    };
    WallpaperService service(environment, defaults, main.executor);
    const auto idle = [&service] { return !service.state().isApplying; };
    const auto winter =
        folder.path() / "cache" / renderedFileName(WinterWallpaperPreset::cozyCabin);
    if (c.operation == Operation::restore) {
      main.run([&] { service.apply(WinterWallpaperPreset::cozyCabin); });
      ASSERT_TRUE(main.turnUntil(idle, kWorkLimit));
      ASSERT_EQ(call(connection, "GetProperty", {"xfce4-desktop", lastImage}).toString(),
                QString::fromStdString(winter.string()));
    }

    StoppedProcess stopped(bus->daemonPid());
    ASSERT_EQ(stopped.state(), 'T');
    main.run([&] {
      if (c.operation == Operation::apply) {
        service.apply(WinterWallpaperPreset::cozyCabin);
      } else {
        service.restore();
      }
    });
    if (c.backInTime) {
      // Still waiting for the bus: the main thread turns meanwhile.
      EXPECT_FALSE(main.turnUntil(idle, kStopped));
      stopped.resume();
    }
    ASSERT_TRUE(main.turnUntil(idle, kWorkLimit));
    stopped.resume();
    EXPECT_LT(main.longestStall(), kLongestAllowedStall);

    const QString shown = call(connection, "GetProperty", {"xfce4-desktop", lastImage}).toString();
    const auto& state = service.state();
    if (c.backInTime) {
      EXPECT_EQ(log.text().find("no answer"), std::string::npos) << log.text();
      if (c.operation == Operation::apply) {
        EXPECT_EQ(state.notice, std::nullopt);
        EXPECT_EQ(state.activeWallpaper, WinterWallpaperPreset::cozyCabin);
        EXPECT_EQ(shown, QString::fromStdString(winter.string()));
      } else {
        EXPECT_EQ(state.notice, MistvaleStringKey::wallpaperRestoredNotice);
        EXPECT_FALSE(state.hasAppliedWallpaper);
        EXPECT_EQ(shown, QString::fromStdString(own.string()));
      }
      continue;
    }
    EXPECT_NE(log.text().find("no answer within 1 s"), std::string::npos) << log.text();
    if (c.operation == Operation::apply) {
      // What the monitor showed could not be read, so it was left alone.
      EXPECT_EQ(state.notice, MistvaleStringKey::wallpaperOriginalNotKeptNotice);
      EXPECT_EQ(state.activeWallpaper, std::nullopt);
      EXPECT_EQ(shown, QString::fromStdString(own.string()));
    } else {
      // Not claimed as restored, and the way back is kept: a restore with the bus back works.
      // (A call whose time ran out may still reach xfconfd once the bus is back, so the
      // picture shown meanwhile may be either.)
      EXPECT_NE(state.notice, MistvaleStringKey::wallpaperRestoredNotice);
      EXPECT_TRUE(state.hasAppliedWallpaper);
      EXPECT_TRUE(shown == QString::fromStdString(winter.string()) ||
                  shown == QString::fromStdString(own.string()))
          << shown.toStdString();
      main.run([&] { service.restore(); });
      ASSERT_TRUE(main.turnUntil(idle, kWorkLimit));
      EXPECT_EQ(service.state().notice, MistvaleStringKey::wallpaperRestoredNotice);
      EXPECT_EQ(call(connection, "GetProperty", {"xfce4-desktop", lastImage}).toString(),
                QString::fromStdString(own.string()));
    }
  }
}

// One monitor with two workspaces, each with a picture and a style of its own.
class XfconfWorkspaces : public XfconfDesktop {
protected:
  void SetUp() override {
    XfconfDesktop::SetUp();
    if (HasFatalFailure()) return;
    set(bus->connection(), "xfwm4", "/general/workspace_count", 2);
    for (int index = 0; index < 2; ++index) {
      originals[index] = folder.path() / ("orig" + std::to_string(index) + ".png");
      std::ofstream(originals[index]) << "picture";
      show(index, originals[index], kStyles[index]);
    }
  }
  void show(int index, const std::filesystem::path& picture, int style) {
    set(bus->connection(), "xfce4-desktop", imagePath(kMonitor, index, "last-image"),
        QString::fromStdString(picture.string()));
    set(bus->connection(), "xfce4-desktop", imagePath(kMonitor, index, "image-style"), style);
  }
  [[nodiscard]] std::pair<std::string, int> shown(int index) const {
    return {call(bus->connection(), "GetProperty",
                 {"xfce4-desktop", imagePath(kMonitor, index, "last-image")})
                .toString()
                .toStdString(),
            call(bus->connection(), "GetProperty",
                 {"xfce4-desktop", imagePath(kMonitor, index, "image-style")})
                .toInt()};
  }
  [[nodiscard]] std::shared_ptr<XfconfWallpaperWorkspace> makeWorkspace(
      std::chrono::milliseconds timeout = XfconfWallpaperWorkspace::kCallTimeout) const {
    return std::make_shared<XfconfWallpaperWorkspace>(
        bus->connection(), [] { return std::vector<std::string>{kMonitor}; }, timeout);
  }
  void expectOriginals() const {
    for (int index = 0; index < 2; ++index) {
      EXPECT_EQ(shown(index), std::make_pair(originals[index].string(), kStyles[index]))
          << "workspace " << index;
    }
  }

  static constexpr const char* kMonitor = "Virtual-1";
  static constexpr int kStyles[2] = {4, 1};
  std::filesystem::path originals[2];
};

// The user changes the first workspace's picture after an apply (xfdesktop changes only the
// current workspace, keeping the winter style). With or without a second apply before it, the
// restore leaves that choice on screen and gives the other workspace its own picture and
// style back.
TEST_F(XfconfWorkspaces, PictureChangedOnOneWorkspaceKeepsTheOthersOriginals) {
  for (const bool secondApply : {true, false}) {
    SCOPED_TRACE(secondApply ? "with a second apply" : "restored at once");
    for (int index = 0; index < 2; ++index)
      show(index, originals[index], kStyles[index]);
    InMemoryUserDefaults defaults;
    WinterWallpaperManager manager(makeWorkspace(), folder.path() / "cache", std::nullopt, defaults,
                                   WallpaperSize{160, 100});
    ASSERT_TRUE(manager.apply(WinterWallpaperPreset::midnightPine));
    const auto chosen = folder.path() / "chosen.png";
    std::ofstream(chosen) << "picture";
    set(bus->connection(), "xfce4-desktop", imagePath(kMonitor, 0, "last-image"),
        QString::fromStdString(chosen.string()));
    if (secondApply) {
      ASSERT_TRUE(manager.apply(WinterWallpaperPreset::cozyCabin));
      const auto backups = manager.loadBackups();
      ASSERT_EQ(backups.size(), 1u);
      const auto& values = backups.begin()->second.desktopValues;
      EXPECT_EQ(values.at("workspace1/last-image"), originals[1].string());
      EXPECT_EQ(values.at("workspace1/image-style"), "1");
      EXPECT_EQ(values.at("workspace0/last-image"), chosen.string());
    }
    const auto restored = manager.restoreOriginalWallpapers();
    EXPECT_EQ(restored.restoredScreenCount, 1);
    EXPECT_EQ(restored.missingFileCount, 0);
    EXPECT_EQ(shown(0), std::make_pair(chosen.string(), 5));
    EXPECT_EQ(shown(1), std::make_pair(originals[1].string(), kStyles[1]));
    EXPECT_TRUE(manager.loadBackups().empty());
  }
}

// xfconfd answering after the call's time: the outcome is unknown, so the backups stay, Restore
// stays available and no success is claimed; once xfconfd answers again, a restore gives every
// workspace its own picture and style back.
TEST_F(XfconfWorkspaces, LateAnswerKeepsTheBackupAndRestoreAvailable) {
  enum class Step { apply, restore };
  for (const Step step : {Step::apply, Step::restore}) {
    SCOPED_TRACE(step == Step::apply ? "apply" : "restore");
    for (int index = 0; index < 2; ++index)
      show(index, originals[index], kStyles[index]);
    InMemoryUserDefaults defaults;
    auto late = std::make_shared<LateServiceWorkspace>(
        makeWorkspace(std::chrono::milliseconds(1000)), xfconfd->pid());
    WinterWallpaperManager manager(late, folder.path() / "cache", std::nullopt, defaults,
                                   WallpaperSize{160, 100});
    if (step == Step::restore) {
      ASSERT_TRUE(manager.apply(WinterWallpaperPreset::midnightPine));
    }
    testing::LogCapture log;
    late->late = true;
    if (step == Step::apply) {
      const auto applied = manager.apply(WinterWallpaperPreset::cozyCabin);
      ASSERT_FALSE(applied);
      EXPECT_EQ(applied.error().kind, WinterWallpaperError::Kind::unconfirmed);
    } else {
      const auto restored = manager.restoreOriginalWallpapers();
      EXPECT_EQ(restored.unconfirmedCount, 1);
      EXPECT_EQ(restored.restoredScreenCount, 0);
    }
    EXPECT_NE(log.text().find("no answer within 1 s"), std::string::npos) << log.text();
    EXPECT_TRUE(manager.hasAppliedMistvaleWallpaper());
    const auto backups = manager.loadBackups();
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups.begin()->second.desktopValues.at("workspace0/last-image"),
              originals[0].string());
    EXPECT_EQ(backups.begin()->second.desktopValues.at("workspace1/last-image"),
              originals[1].string());

    const auto restored = manager.restoreOriginalWallpapers();
    EXPECT_EQ(restored.unconfirmedCount, 0);
    EXPECT_EQ(restored.missingFileCount, 0);
    expectOriginals();
    EXPECT_TRUE(manager.loadBackups().empty());
    EXPECT_FALSE(manager.hasAppliedMistvaleWallpaper());
  }
}

// Quitting with xfconfd stopped: the restore gives up within the quit's few seconds, the quit
// ends well under 5 s, and the backups stay for the next run.
TEST_F(XfconfWorkspaces, QuitWithAStoppedServiceEndsInAFewSecondsKeepingTheBackups) {
  InMemoryUserDefaults defaults;
  TimedMainThread main;
  WallpaperEnvironment environment{
      .workspace = makeWorkspace(),
      .cacheDirectory = folder.path() / "cache",
      .bundledWallpapersDirectory = std::nullopt,
      .renderSize = WallpaperSize{160, 100},
      .originalsDirectory = std::nullopt,
  };
  std::optional<WallpaperService> service;
  service.emplace(environment, defaults, main.executor);
  main.run([&] { service->apply(WinterWallpaperPreset::cozyCabin); });
  ASSERT_TRUE(main.turnUntil([&] { return !service->state().isApplying; },
                             std::chrono::milliseconds(60000)));
  ASSERT_TRUE(service->state().hasAppliedWallpaper);

  EXPECT_LT(testing::quitWithServiceStopped(service, xfconfd->pid()),
            std::chrono::milliseconds(4500));
  WinterWallpaperManager next(makeWorkspace(), folder.path() / "cache", std::nullopt, defaults,
                              WallpaperSize{160, 100});
  EXPECT_TRUE(next.hasAppliedMistvaleWallpaper());
  EXPECT_EQ(next.loadBackups().size(), 1u);
  EXPECT_EQ(next.restoreOriginalWallpapers().restoredScreenCount, 1);
  expectOriginals();
}

}  // namespace
}  // namespace mistvale
