// The KDE Plasma desktop picture against a stand-in shell on a private session bus that
// records every script it is given: awkward paths arrive intact, inside JSON data that parses,
// and never as script code.

#include <gtest/gtest.h>
#include <unistd.h>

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
  // It shows what the last setting script gave each containment, as the shell would, so that the
  // pictures read back after a set are the ones set.
  const std::string code =
      "import json\n"
      "open(" +
      pythonString(record.string()) +
      ", 'a').write(args[0] + '\\0')\n"
      "shown = getattr(self, 'shown', None) or json.loads(" +
      pythonString(desktops.dump()) +
      ")\n"
      "ret = ''\n"
      "if 'JSON.stringify(result)' in args[0]:\n"
      "    ret = json.dumps(shown)\n"
      "else:\n"
      "    data = json.loads(args[0][len('var data = '):args[0].index(';\\n')])\n"
      "    changed = []\n"
      "    for c in shown:\n"
      "        image, fill = data.get('image', ''), data.get('fillMode')\n"
      "        for r in data.get('restore', []):\n"
      "            if r.get('screen') == c['screen']:\n"
      "                image, fill = r.get('image', ''), r.get('fillMode')\n"
      "        changed.append(dict(c, image=image, fillMode=fill))\n"
      "    self.shown = changed\n";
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
// is applied, and the restore empties every containment's Image again, giving each its plugin,
// and takes out the key of those that had none.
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
  // The containment that had no Image key (the first) has it taken out of the shell's own
  // settings file again; the script finds which from the restore list.
  EXPECT_EQ(sets[1]["settingsFile"], "plasma-org.kde.plasma.desktop-appletsrc");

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
  // The shell now shows the winter picture on both containments: the restore gives each its own.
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

  // A new change: the workspace gave up on the shell for the last one only.
  workspace.beginWork(std::nullopt);
  begin = Clock::now();
  const auto set = workspace.setDesktopImage(picture, kDesktop, {});
  waited = Clock::now() - begin;
  ASSERT_FALSE(set);
  EXPECT_NE(set.error().description().find("no answer within 0.5 s"), std::string::npos)
      << set.error().description();
  EXPECT_GE(waited, kShortestWait);
  EXPECT_LT(waited, kLongestWait);
}

// A stand-in shell that runs the workspace's own scripts (in Node.js) over containments kept in
// a JSON file: desktops() gives one object per containment with its id, the keys its wallpaper
// group has (configKeys), readConfig (an absent key reads as empty, as in plasmashell 5.27) and
// writeConfig of the picture and its fill mode; ConfigFile opens the shell's own settings file
// by its name, group by group, whose deleteEntry takes a containment's key out; and print() is
// what the call answers. While the file "late"
// exists, a setting script still runs but its answer waits until the file is gone (the test
// removes it once the call has given up).
class PlasmaStandIn : public ::testing::Test {
protected:
  static constexpr const char* kNode = "/usr/bin/node";
  // Far over what Node.js takes to run a script on a loaded machine (about a second).
  static constexpr std::chrono::milliseconds kTimeout{5000};

  void SetUp() override {
    testing::ensureCoreApplication();
    ASSERT_EQ(::access(kNode, X_OK), 0) << "Node.js is not installed";
    std::ofstream(runner) << R"(const fs = require('fs');
const state = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
let out = '';
const fields = { Image: 'image', FillMode: 'fillMode' };
const desktops = () => state.map((c, index) => ({
  screen: c.screen,
  id: index + 1,
  get wallpaperPlugin() { return c.plugin; },
  set wallpaperPlugin(v) { c.plugin = v; },
  currentConfigGroup: [],
  get configKeys() { return Object.keys(fields).filter((key) => c[fields[key]] !== undefined); },
  readConfig(key) { return fields[key] && c[fields[key]] !== undefined ? c[fields[key]] : ''; },
  writeConfig(key, value) { if (fields[key]) c[fields[key]] = value; },
}));
const ConfigFile = (parent, group) => {
  const path = typeof parent === 'string' ? [parent, group] : parent.path.concat([group]);
  return {
    path,
    deleteEntry(key) {
      const [file, containments, id, ...rest] = path;
      if (file !== 'plasma-org.kde.plasma.desktop-appletsrc' || containments !== 'Containments' ||
          rest.join('/') !== 'Wallpaper/org.kde.image/General' || !fields[key]) return;
      const c = state[Number(id) - 1];
      if (c) delete c[fields[key]];
    },
  };
};
new Function('desktops', 'print', 'ConfigFile', fs.readFileSync(0, 'utf8'))(
    desktops, (t) => { out += t; }, ConfigFile);
fs.writeFileSync(process.argv[2], JSON.stringify(state));
process.stdout.write(out);
)";
    ASSERT_TRUE(bus.running());
    ASSERT_TRUE(bus.startMock({"org.kde.plasmashell", "/PlasmaShell", "org.kde.PlasmaShell"},
                              "org.kde.plasmashell"));
    const std::string code =
        "import subprocess, os, time\n"
        "ret = subprocess.run([" +
        pythonString(kNode) + ", " + pythonString(runner.string()) + ", " +
        pythonString(stateFile.string()) +
        "], input=args[0], capture_output=True, text=True).stdout\n"
        "waited = 0\n"
        "while 'var data' in args[0] and os.path.exists(" +
        pythonString(lateFlag.string()) +
        ") and waited < 600:\n"
        "    time.sleep(0.1)\n"
        "    waited += 1\n";
    QDBusMessage addMethod = QDBusMessage::createMethodCall(
        "org.kde.plasmashell", "/PlasmaShell", "org.freedesktop.DBus.Mock", "AddMethod");
    addMethod.setArguments(
        {"org.kde.PlasmaShell", "evaluateScript", "s", "s", QString::fromStdString(code)});
    ASSERT_EQ(bus.connection().call(addMethod).type(), QDBusMessage::ReplyMessage);
    for (int index = 0; index < 2; ++index) {
      originals[index] = folder.path() / ("orig" + std::to_string(index) + ".png");
      std::ofstream(originals[index]) << "own";
    }
    showOriginals();
  }
  void showOriginals() {
    writeState(nlohmann::json::array({{{"screen", 0},
                                       {"plugin", "org.kde.image"},
                                       {"image", originals[0].string()},
                                       {"fillMode", 1}},
                                      {{"screen", 1},
                                       {"plugin", "org.kde.image"},
                                       {"image", "file://" + originals[1].string()},
                                       {"fillMode", 6}}}));
  }
  void writeState(const nlohmann::json& state) const { std::ofstream(stateFile) << state.dump(); }
  [[nodiscard]] nlohmann::json state() const {
    std::ifstream in(stateFile);
    return nlohmann::json::parse(in, nullptr, false);
  }
  [[nodiscard]] std::unique_ptr<WinterWallpaperManager> makeManager() {
    return std::make_unique<WinterWallpaperManager>(
        std::make_shared<PlasmaWallpaperWorkspace>(bus.connection(), kTimeout),
        folder.path() / "cache", std::nullopt, defaults, WallpaperSize{160, 100});
  }
  void expectOriginals() const {
    const auto shown = state();
    ASSERT_TRUE(shown.is_array());
    EXPECT_EQ(shown[0]["image"], originals[0].string());
    EXPECT_EQ(shown[0]["fillMode"], 1);
    EXPECT_EQ(shown[1]["image"], "file://" + originals[1].string());
    EXPECT_EQ(shown[1]["fillMode"], 6);
  }

  TemporaryDirectory folder{"mistvale-plasma"};
  std::filesystem::path runner = folder.path() / "shell.js";
  std::filesystem::path stateFile = folder.path() / "containments.json";
  std::filesystem::path lateFlag = folder.path() / "late";
  std::filesystem::path originals[2];
  PrivateDBus bus;
  InMemoryUserDefaults defaults;
};

// Plasma's default picture on the first desktop (no Image or FillMode key) and an emptied Image
// key on the second: the restore shows the default again and takes out the keys the first did
// not have, leaving the second's as they were.
TEST_F(PlasmaStandIn, KeysThatWereNeverSetAreTakenOutAgain) {
  const nlohmann::json unset = nlohmann::json::array(
      {{{"screen", 0}, {"plugin", "org.kde.image"}},
       {{"screen", 1}, {"plugin", "org.kde.image"}, {"image", ""}, {"fillMode", 2}}});
  writeState(unset);
  auto manager = makeManager();
  const auto applied = manager->apply(WinterWallpaperPreset::midnightPine);
  ASSERT_TRUE(applied) << applied.error().description();
  const auto shown = state();
  ASSERT_TRUE(shown.is_array());
  EXPECT_EQ(QUrl(QString::fromStdString(shown[0].value("image", std::string())))
                .toLocalFile()
                .toStdString(),
            applied.value().string());
  EXPECT_EQ(manager->restoreOriginalWallpapers(), (WallpaperRestoreResult{true, 1, 0, 0}));
  EXPECT_EQ(state(), unset);
  EXPECT_FALSE(manager->hasAppliedMistvaleWallpaper());
}

// The user sets another picture on the first desktop after an apply. With or without a second
// apply before it, the restore leaves that choice and gives the second desktop its own picture
// and fill mode back.
TEST_F(PlasmaStandIn, PictureChangedOnOneDesktopKeepsTheOthersOriginals) {
  for (const bool secondApply : {true, false}) {
    SCOPED_TRACE(secondApply ? "with a second apply" : "restored at once");
    showOriginals();
    defaults.values.clear();
    auto manager = makeManager();
    const auto applied = manager->apply(WinterWallpaperPreset::midnightPine);
    ASSERT_TRUE(applied) << applied.error().description();
    const auto chosen = folder.path() / "chosen.png";
    std::ofstream(chosen) << "own";
    auto shown = state();
    ASSERT_TRUE(shown.is_array());
    EXPECT_EQ(QUrl(QString::fromStdString(shown[1]["image"].get<std::string>()))
                  .toLocalFile()
                  .toStdString(),
              applied.value().string());
    shown[0]["image"] = "file://" + chosen.string();
    shown[0]["fillMode"] = 2;
    writeState(shown);
    if (secondApply) {
      const auto again = manager->apply(WinterWallpaperPreset::cozyCabin);
      ASSERT_TRUE(again) << again.error().description();
    }
    const auto restored = manager->restoreOriginalWallpapers();
    EXPECT_EQ(restored.restoredScreenCount, 1);
    EXPECT_EQ(restored.unconfirmedCount, 0);
    shown = state();
    EXPECT_EQ(shown[0]["image"], "file://" + chosen.string());
    EXPECT_EQ(shown[0]["fillMode"], 2);
    EXPECT_EQ(shown[1]["image"], "file://" + originals[1].string());
    EXPECT_EQ(shown[1]["fillMode"], 6);
    EXPECT_TRUE(manager->loadBackups().empty());
  }
}

// The shell answering after the call's time (its script ran): the outcome is unknown, so the
// backup stays, Restore stays available and no success is claimed; once it answers in time, a
// restore gives every desktop its own picture back.
TEST_F(PlasmaStandIn, LateAnswerKeepsTheBackupAndRestoreAvailable) {
  enum class Step { apply, restore };
  for (const Step step : {Step::apply, Step::restore}) {
    SCOPED_TRACE(step == Step::apply ? "apply" : "restore");
    showOriginals();
    defaults.values.clear();
    auto manager = makeManager();
    if (step == Step::restore) {
      ASSERT_TRUE(manager->apply(WinterWallpaperPreset::midnightPine));
    }
    std::ofstream(lateFlag) << "";
    std::optional<WallpaperResult<std::filesystem::path>> applied;
    WallpaperRestoreResult lateRestore;
    if (step == Step::apply) {
      applied.emplace(manager->apply(WinterWallpaperPreset::cozyCabin));
    } else {
      lateRestore = manager->restoreOriginalWallpapers();
    }
    // The call gave up: the shell's late answer goes out now.
    std::filesystem::remove(lateFlag);
    if (step == Step::apply) {
      ASSERT_FALSE(applied->has_value());
      EXPECT_EQ(applied->error().kind, WinterWallpaperError::Kind::unconfirmed);
    } else {
      EXPECT_EQ(lateRestore.unconfirmedCount, 1);
    }
    EXPECT_TRUE(manager->hasAppliedMistvaleWallpaper());
    const auto backups = manager->loadBackups();
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups.begin()->second.path, originals[0].string());
    // The late answer is over before the next call is taken.
    const auto restored = manager->restoreOriginalWallpapers();
    EXPECT_EQ(restored.unconfirmedCount, 0);
    EXPECT_EQ(restored.missingFileCount, 0);
    expectOriginals();
    EXPECT_TRUE(manager->loadBackups().empty());
    EXPECT_FALSE(manager->hasAppliedMistvaleWallpaper());
  }
}

}  // namespace
}  // namespace mistvale
