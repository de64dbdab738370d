// The KDE Plasma desktop picture against a stand-in shell on a private session bus that
// records every script it is given: awkward paths arrive intact, inside JSON data that parses,
// and never as script code.

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QUrl>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>
#include <vector>

#include "child_process.h"
#include "core/wallpaper/winter_wallpaper_manager.h"
#include "platform/wallpaper/plasma_wallpaper_workspace.h"
#include "platform/wallpaper/system_wallpaper_workspace.h"
#include "private_dbus.h"
#include "qt_test_application.h"
#include "support/log_capture.h"
#include "support/temporary_directory.h"
#include "wallpaper/wallpaper_fakes.h"

namespace mistvale {
namespace {

using testing::InMemoryUserDefaults;
using testing::PrivateDBus;
using testing::TemporaryDirectory;

constexpr std::string_view kDataPrefix = "var data = ";

// A Python string literal: a JSON string with every non-ASCII character escaped is one.
std::string pythonString(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', true);
}

// The scripts the stand-in shell received, in order.
std::vector<std::string> recordedScripts(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> scripts;
  std::size_t start = 0;
  for (std::size_t end; (end = all.find('\0', start)) != std::string::npos; start = end + 1) {
    scripts.push_back(all.substr(start, end - start));
  }
  return scripts;
}

// The data of a setting script; a discarded value when the script is not the fixed script
// around one JSON object.
nlohmann::json dataOf(const std::string& script) {
  const std::string suffix = PlasmaWallpaperWorkspace::setScript("").substr(kDataPrefix.size());
  if (!script.starts_with(kDataPrefix) || !script.ends_with(suffix)) {
    return nlohmann::json::value_t::discarded;
  }
  const auto json =
      script.substr(kDataPrefix.size(), script.size() - kDataPrefix.size() - suffix.size());
  auto data = nlohmann::json::parse(json, nullptr, false);
  if (!data.is_object()) return nlohmann::json::value_t::discarded;
  return data;
}

// Starts the stand-in shell on `bus`: it appends every script to `record` and answers the
// reading script with `desktops`.
bool startStandInShell(PrivateDBus& bus, const std::filesystem::path& record,
                       const nlohmann::json& desktops) {
  if (!bus.startMock({"org.kde.plasmashell", "/PlasmaShell", "org.kde.PlasmaShell"},
                     "org.kde.plasmashell")) {
    return false;
  }
  const std::string code = "open(" + pythonString(record.string()) +
                           ", 'a').write(args[0] + '\\0')\n"
                           "ret = " +
                           pythonString(desktops.dump()) +
                           " if 'JSON.stringify(result)' in args[0] else ''";
  QDBusMessage addMethod = QDBusMessage::createMethodCall("org.kde.plasmashell", "/PlasmaShell",
                                                          "org.freedesktop.DBus.Mock", "AddMethod");
  addMethod.setArguments(
      {"org.kde.PlasmaShell", "evaluateScript", "s", "s", QString::fromStdString(code)});
  return bus.connection().call(addMethod).type() == QDBusMessage::ReplyMessage;
}

// The data of every setting script the stand-in received, in order.
std::vector<nlohmann::json> recordedSets(const std::filesystem::path& record) {
  std::vector<nlohmann::json> sets;
  for (const auto& script : recordedScripts(record)) {
    if (script != PlasmaWallpaperWorkspace::readScript()) sets.push_back(dataOf(script));
  }
  return sets;
}

// A fresh account shows Plasma's default picture: no containment has an Image key (the reading
// script gets nothing for it). That is recorded as the desktop's own default, the winter picture
// is applied, and the restore empties every containment's Image again, giving each its plugin.
TEST(PlasmaWallpaper, DefaultPictureIsRecordedAndGivenBack) {
  testing::ensureCoreApplication();
  TemporaryDirectory folder("mistvale-plasma");
  const auto record = folder.path() / "scripts";
  PrivateDBus bus;
  ASSERT_TRUE(bus.running());
  const nlohmann::json desktops = nlohmann::json::array(
      {{{"screen", 0}, {"plugin", "org.kde.image"}},
       {{"screen", 1}, {"plugin", "org.kde.image"}, {"image", ""}, {"fillMode", "2"}}});
  ASSERT_TRUE(startStandInShell(bus, record, desktops));

  auto workspace = std::make_shared<PlasmaWallpaperWorkspace>(bus.connection());
  constexpr auto kDesktop = PlasmaWallpaperWorkspace::kWholeDesktopDisplayID;
  EXPECT_EQ(workspace->desktopImageURL(kDesktop), std::nullopt);
  EXPECT_TRUE(workspace->showsNoPicture(kDesktop));
  InMemoryUserDefaults defaults;
  WinterWallpaperManager manager(workspace, folder.path() / "cache", std::nullopt, defaults,
                                 WallpaperSize{160, 100});
  const auto applied = manager.apply(WinterWallpaperPreset::auroraPeaks);
  ASSERT_TRUE(applied) << applied.error().description();
  ASSERT_EQ(manager.loadBackups().size(), 1u);
  EXPECT_EQ(manager.loadBackups().begin()->second.path, "");
  EXPECT_EQ(manager.restoreOriginalWallpapers(), (WallpaperRestoreResult{true, 1, 0, 0}));
  EXPECT_FALSE(manager.hasAppliedMistvaleWallpaper());

  const auto sets = recordedSets(record);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(
      QUrl(QString::fromStdString(sets[0]["image"].get<std::string>())).toLocalFile().toStdString(),
      applied.value().string());
  EXPECT_EQ(sets[1]["image"], "");
  EXPECT_EQ(sets[1]["restore"], desktops);

  // A bare "no picture" without that record is refused: nothing is emptied on a guess.
  EXPECT_FALSE(workspace->setDesktopImage({}, kDesktop, {}));
  EXPECT_EQ(recordedSets(record).size(), 2u);
}

// A shell that answers with a picture on one containment is not showing its default.
TEST(PlasmaWallpaper, OnlyDesktopsWithoutAnyPictureShowTheDefault) {
  struct AnswerCase {
    const char* name;
    nlohmann::json desktops;
    bool shows;
  };
  const AnswerCase kCases[] = {
      {"one named picture",
       nlohmann::json::array({{{"screen", 0}, {"plugin", "org.kde.image"}},
                              {{"screen", 1}, {"image", "file:///p/b.png"}}}),
       false},
      {"no containment", nlohmann::json::array(), false},
      {"not a list", nlohmann::json::object(), false},
      {"a colour plugin", nlohmann::json::array({{{"screen", 0}, {"plugin", "org.kde.color"}}}),
       true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    testing::ensureCoreApplication();
    TemporaryDirectory folder("mistvale-plasma");
    PrivateDBus bus;
    ASSERT_TRUE(bus.running());
    ASSERT_TRUE(startStandInShell(bus, folder.path() / "scripts", c.desktops));
    PlasmaWallpaperWorkspace workspace(bus.connection());
    EXPECT_EQ(workspace.showsNoPicture(PlasmaWallpaperWorkspace::kWholeDesktopDisplayID), c.shows);
  }
}

// Plasma's shell started after Mistvale: the workspace falls back to the root window while the
// shell is missing and takes the shell's backend at the next apply.
TEST(PlasmaWallpaper, ShellStartedLaterIsUsedAtTheNextApply) {
  testing::ensureCoreApplication();
  TemporaryDirectory folder("mistvale-plasma");
  const auto own = folder.path() / "own.png";
  std::ofstream(own) << "own";
  PrivateDBus bus;
  ASSERT_TRUE(bus.running());
  const auto workspace = SystemWallpaperWorkspace::create(
      [](const char* name) -> std::optional<std::string> {
        if (std::string_view(name) == "XDG_CURRENT_DESKTOP") return "KDE";
        return std::nullopt;
      },
      folder.path() / "originals", bus.connection());
  ASSERT_NE(workspace, nullptr);
  EXPECT_EQ(workspace->desktop(), WallpaperDesktop::otherX11);

  const auto record = folder.path() / "scripts";
  ASSERT_TRUE(startStandInShell(
      bus, record,
      nlohmann::json::array(
          {{{"screen", 0}, {"plugin", "org.kde.image"}, {"image", own.string()}}})));
  InMemoryUserDefaults defaults;
  WinterWallpaperManager manager(workspace, folder.path() / "cache", std::nullopt, defaults,
                                 WallpaperSize{160, 100});
  const auto applied = manager.apply(WinterWallpaperPreset::cozyCabin);
  ASSERT_TRUE(applied) << applied.error().description();
  EXPECT_EQ(workspace->desktop(), WallpaperDesktop::plasma);
  const auto sets = recordedSets(record);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(
      QUrl(QString::fromStdString(sets[0]["image"].get<std::string>())).toLocalFile().toStdString(),
      applied.value().string());
  ASSERT_EQ(manager.loadBackups().size(), 1u);
  EXPECT_EQ(manager.loadBackups().begin()->second.path, own.string());
}

TEST(PlasmaWallpaper, AwkwardPathsTravelAsJsonDataAndComeBackIntact) {
  testing::ensureCoreApplication();
  TemporaryDirectory folder("mistvale-plasma");
  const std::string awkward = "we\"ird\\ path\nwith $HOME and 'quotes' `x` <script> \u00e9\u2028";
  const auto own = folder.path() / (awkward + ".jpg");
  std::ofstream(own) << "own";
  ASSERT_TRUE(std::filesystem::exists(own));
  const auto cache = folder.path() / awkward / "cache";
  const auto record = folder.path() / "scripts";

  PrivateDBus bus;
  ASSERT_TRUE(bus.running());
  // The shell reports two containments; the first shows the user's picture as a plain path.
  const nlohmann::json desktops = nlohmann::json::array(
      {{{"screen", 0}, {"plugin", "org.kde.image"}, {"image", own.string()}, {"fillMode", "1"}},
       {{"screen", 1},
        {"plugin", "org.kde.image"},
        {"image", "file:///elsewhere/b.png"},
        {"fillMode", "6"}}});
  ASSERT_TRUE(startStandInShell(bus, record, desktops));

  auto workspace = std::make_shared<PlasmaWallpaperWorkspace>(bus.connection());
  InMemoryUserDefaults defaults;
  WinterWallpaperManager manager(workspace, cache, std::nullopt, defaults, WallpaperSize{160, 100});
  const auto applied = manager.apply(WinterWallpaperPreset::midnightPine);
  ASSERT_TRUE(applied) << applied.error().description();
  ASSERT_EQ(manager.loadBackups().size(), 1u);
  EXPECT_EQ(manager.loadBackups().begin()->second.path, own.string());
  // The shell answers as if it now showed the winter picture... it does not matter to the
  // restore, which uses the backup.
  EXPECT_EQ(manager.restoreOriginalWallpapers(), (WallpaperRestoreResult{true, 1, 0, 0}));

  std::vector<nlohmann::json> sets;
  for (const auto& script : recordedScripts(record)) {
    if (script == PlasmaWallpaperWorkspace::readScript()) continue;
    const auto data = dataOf(script);
    ASSERT_FALSE(data.is_discarded()) << "not the fixed script around JSON data:\n" << script;
    sets.push_back(data);
  }
  ASSERT_EQ(sets.size(), 2u);
  // The apply: the painted file as a file URL, filling the screen.
  EXPECT_EQ(
      QUrl(QString::fromStdString(sets[0]["image"].get<std::string>())).toLocalFile().toStdString(),
      applied.value().string());
  EXPECT_EQ(sets[0]["fillMode"], 2);
  EXPECT_FALSE(sets[0].contains("restore"));
  // The restore: every containment's own picture, byte for byte as the shell reported it.
  EXPECT_EQ(sets[1]["restore"], desktops);
  EXPECT_EQ(sets[1]["restore"][0]["image"], own.string());
}

// A shell on a hung bus (its daemon stopped) holds a call no longer than the workspace's
// timeout, not D-Bus's own 25 s: reading gives nothing, with a log line, and setting fails with
// a reason that says no answer came.
TEST(PlasmaWallpaper, HungBusEndsEachCallAtItsTimeout) {
  using Clock = std::chrono::steady_clock;
  testing::ensureCoreApplication();
  TemporaryDirectory folder("mistvale-plasma");
  const auto picture = folder.path() / "winter.png";
  std::ofstream(picture) << "png";
  PrivateDBus bus;
  ASSERT_TRUE(bus.running());
  ASSERT_TRUE(bus.startMock({"org.kde.plasmashell", "/PlasmaShell", "org.kde.PlasmaShell"},
                            "org.kde.plasmashell"));
  constexpr std::chrono::milliseconds kTimeout{500};
  // Far under the 25 s of D-Bus's own timeout, and far over a loaded machine's delay.
  constexpr std::chrono::milliseconds kLongestWait{10000};
  // The timeout runs on a coarse timer, which may fire up to 5 % early.
  constexpr std::chrono::milliseconds kShortestWait = kTimeout * 9 / 10;
  PlasmaWallpaperWorkspace workspace(bus.connection(), kTimeout);
  constexpr auto kDesktop = PlasmaWallpaperWorkspace::kWholeDesktopDisplayID;

  testing::LogCapture log;
  testing::StoppedProcess stopped(bus.daemonPid());
  ASSERT_EQ(stopped.state(), 'T');
  auto begin = Clock::now();
  EXPECT_EQ(workspace.desktopImageURL(kDesktop), std::nullopt);
  auto waited = Clock::now() - begin;
  EXPECT_GE(waited, kShortestWait);
  EXPECT_LT(waited, kLongestWait);
  EXPECT_NE(log.text().find("reading the desktops' pictures failed: no answer within 0.5 s"),
            std::string::npos)
      << log.text();

  begin = Clock::now();
  const auto set = workspace.setDesktopImage(picture, kDesktop, {});
  waited = Clock::now() - begin;
  ASSERT_FALSE(set);
  EXPECT_NE(set.error().description().find("no answer within 0.5 s"), std::string::npos)
      << set.error().description();
  EXPECT_GE(waited, kShortestWait);
  EXPECT_LT(waited, kLongestWait);
}

}  // namespace
}  // namespace mistvale
