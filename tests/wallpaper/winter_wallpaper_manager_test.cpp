#include "core/wallpaper/winter_wallpaper_manager.h"

#include <cairo.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <string>

#include "core/base/atomic_file_writer.h"
#include "core/settings/user_defaults_store.h"
#include "core/wallpaper/wallpaper_originals.h"
#include "core/wallpaper/wallpaper_png_writer.h"
#include "core/wallpaper/wallpaper_temporary_file.h"
#include "support/log_capture.h"
#include "support/temporary_directory.h"
#include "wallpaper/wallpaper_fakes.h"
#include "wallpaper/wallpaper_test_support.h"

namespace mistvale {
namespace {

using testing::InMemoryUserDefaults;
using testing::InMemoryWallpaperWorkspace;
using testing::LogCapture;
using testing::TemporaryDirectory;

constexpr WallpaperSize kSmallSize{320, 200};
constexpr std::uint32_t kLeft = 1111;
constexpr std::uint32_t kRight = 2222;

void writeFile(const std::filesystem::path& path, std::size_t size) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

WallpaperPictureOptions optionsOf(std::optional<std::uint32_t> scaling,
                                  std::optional<bool> clipping,
                                  std::map<std::string, std::string> values = {}) {
  WallpaperPictureOptions options;
  options.imageScaling = scaling;
  options.allowClipping = clipping;
  options.desktopValues = std::move(values);
  return options;
}

const WallpaperPictureOptions kFill = optionsOf(3, true);

// Two displays showing the user's own pictures, a cache folder and the store of a test.
class WallpaperManagerTest : public ::testing::Test {
public:
  void SetUp() override {
    ASSERT_FALSE(folder.path().empty());
    cache = folder.path() / "data" / "mistvale" / "wallpapers";
    leftPicture = folder.path() / "pictures" / "lake.jpg";
    rightPicture = folder.path() / "media" / "usb-drive" / "dunes.png";
    writeFile(leftPicture, 2000);
    writeFile(rightPicture, 2000);
    workspace->addDisplay(kLeft, leftPicture, optionsOf(1, false, {{"style", "stretched"}}));
    workspace->addDisplay(kRight, rightPicture, optionsOf(std::nullopt, std::nullopt));
  }

  std::unique_ptr<WinterWallpaperManager> makeManager(
      WinterWallpaperManager::Painter painter = renderWallpaper) {
    return std::make_unique<WinterWallpaperManager>(workspace, cache, std::nullopt, defaults,
                                                    kSmallSize, std::move(painter));
  }

  [[nodiscard]] WallpaperBackupMap storedBackups() const {
    const auto stored = defaults.value(WinterWallpaperManager::originalBackupsKey);
    if (!stored) return {};
    return decodeWallpaperBackups(*stored).value_or(WallpaperBackupMap{});
  }

  TemporaryDirectory folder{"mistvale-wallpaper-manager"};
  std::filesystem::path cache;
  std::filesystem::path leftPicture;
  std::filesystem::path rightPicture;
  std::shared_ptr<InMemoryWallpaperWorkspace> workspace =
      std::make_shared<InMemoryWallpaperWorkspace>();
  InMemoryUserDefaults defaults;
};

TEST_F(WallpaperManagerTest, FirstApplyBacksUpBothDisplaysAndFillsThemWithThePicture) {
  auto manager = makeManager();
  const auto applied = manager->apply(WinterWallpaperPreset::cozyCabin);
  ASSERT_TRUE(applied) << applied.error().description();
  EXPECT_EQ(applied.value(), cache / "mistvale-cozyCabin-2560x1600-v1.png");
  EXPECT_TRUE(std::filesystem::exists(applied.value()));

  const WallpaperBackupMap expected{
      {std::to_string(kLeft),
       SavedScreenWallpaper{leftPicture.string(), 1, false, {{"style", "stretched"}}}},
      {std::to_string(kRight), SavedScreenWallpaper{rightPicture.string(), {}, {}, {}}},
  };
  EXPECT_EQ(storedBackups(), expected);
  ASSERT_EQ(workspace->calls.size(), 2u);
  for (const auto& call : workspace->calls) {
    EXPECT_EQ(call.file, applied.value());
    EXPECT_EQ(call.options, kFill);
  }
  EXPECT_EQ(workspace->calls[0].displayID, kLeft);
  EXPECT_EQ(workspace->calls[1].displayID, kRight);
  EXPECT_EQ(manager->activePreset(), WinterWallpaperPreset::cozyCabin);
  EXPECT_TRUE(manager->hasAppliedMistvaleWallpaper());
  EXPECT_EQ(defaults.value(WinterWallpaperManager::activePresetKey), "cozyCabin");
  EXPECT_EQ(defaults.value(WinterWallpaperManager::hasAppliedKey), true);
}

TEST_F(WallpaperManagerTest, SecondApplyKeepsTheFirstBackupsAndSwitchesBothDisplays) {
  auto manager = makeManager();
  ASSERT_TRUE(manager->apply(WinterWallpaperPreset::cozyCabin));
  const auto firstBackups = storedBackups();
  const int backupWrites = defaults.writes[std::string(WinterWallpaperManager::originalBackupsKey)];
  const auto applied = manager->apply(WinterWallpaperPreset::auroraPeaks);
  ASSERT_TRUE(applied);
  EXPECT_EQ(defaults.writes[std::string(WinterWallpaperManager::originalBackupsKey)], backupWrites);
  EXPECT_EQ(storedBackups(), firstBackups);
  EXPECT_EQ(workspace->displays[kLeft].picture, applied.value());
  EXPECT_EQ(workspace->displays[kRight].picture, applied.value());
  EXPECT_EQ(manager->activePreset(), WinterWallpaperPreset::auroraPeaks);
}

TEST_F(WallpaperManagerTest, ApplyWithoutDisplaysStillRecordsThePreset) {
  workspace->connected.clear();
  auto manager = makeManager();
  ASSERT_TRUE(manager->apply(WinterWallpaperPreset::midnightPine));
  EXPECT_TRUE(workspace->calls.empty());
  EXPECT_FALSE(defaults.contains(WinterWallpaperManager::originalBackupsKey));
  EXPECT_EQ(manager->activePreset(), WinterWallpaperPreset::midnightPine);
  EXPECT_EQ(defaults.value(WinterWallpaperManager::hasAppliedKey), true);
}

TEST_F(WallpaperManagerTest, DisplayAlreadyShowingOneOfOurFilesGetsNoBackup) {
  workspace->displays[kRight].picture = cache / "older" / "mistvale-cozyCabin-photo-v2.jpg";
  auto manager = makeManager();
  ASSERT_TRUE(manager->apply(WinterWallpaperPreset::cozyCabin));
  const auto backups = storedBackups();
  EXPECT_EQ(backups.size(), 1u);
  EXPECT_TRUE(backups.contains(std::to_string(kLeft)));
}

struct ApplyFailureCase {
  const char* name;
  std::set<std::uint32_t> failingDisplays;
  bool expectApplied;
  // The backups left stored: only those of displays that show the winter picture now.
  std::set<std::string> backupsAfter;
  std::size_t setCalls;
};

TEST_F(WallpaperManagerTest, FailedSetKeepsOnlyTheBackupsOfChangedDisplaysAndMarksThemApplied) {
  const ApplyFailureCase kCases[] = {
      {"first display refuses", {kLeft}, false, {}, 1},
      {"every display refuses", {kLeft, kRight}, false, {}, 1},
      {"second display refuses", {kRight}, true, {std::to_string(kLeft)}, 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    workspace = std::make_shared<InMemoryWallpaperWorkspace>();
    SetUp();
    defaults.values.clear();
    workspace->failingDisplays = c.failingDisplays;
    auto manager = makeManager();
    const auto applied = manager->apply(WinterWallpaperPreset::auroraPeaks);
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error().kind, WinterWallpaperError::Kind::desktop);
    std::set<std::string> stored;
    for (const auto& [key, saved] : storedBackups())
      stored.insert(key);
    EXPECT_EQ(stored, c.backupsAfter);
    EXPECT_EQ(manager->hasAppliedMistvaleWallpaper(), c.expectApplied);
    EXPECT_EQ(defaults.contains(WinterWallpaperManager::hasAppliedKey), c.expectApplied);
    EXPECT_EQ(defaults.contains(WinterWallpaperManager::activePresetKey), c.expectApplied);
    // The failing display and every one after it keep their own pictures.
    EXPECT_EQ(workspace->displays[kRight].picture, rightPicture);
    EXPECT_EQ(workspace->calls.size(), c.setCalls);
    // The next launch reads the same: nothing applied when no display changed.
    EXPECT_EQ(makeManager()->hasAppliedMistvaleWallpaper(), c.expectApplied);
  }
}

// A refused apply over an earlier one keeps the earlier backups: they still hold the pictures
// the user had before the first winter picture.
TEST_F(WallpaperManagerTest, RefusedApplyOverAnEarlierOneKeepsItsBackups) {
  auto manager = makeManager();
  ASSERT_TRUE(manager->apply(WinterWallpaperPreset::cozyCabin));
  const auto firstBackups = storedBackups();
  ASSERT_EQ(firstBackups.size(), 2u);
  workspace->failingDisplays = {kLeft, kRight};
  ASSERT_FALSE(manager->apply(WinterWallpaperPreset::auroraPeaks));
  EXPECT_EQ(storedBackups(), firstBackups);
  EXPECT_TRUE(makeManager()->hasAppliedMistvaleWallpaper());
}

TEST_F(WallpaperManagerTest, BackupsThatCannotBeStoredLeaveEveryDisplayAlone) {
  auto manager = makeManager();
  defaults.refuseWrites = true;
  const auto applied = manager->apply(WinterWallpaperPreset::cozyCabin);
  ASSERT_FALSE(applied);
  EXPECT_NE(applied.error().message.find("backups could not be stored"), std::string::npos);
  EXPECT_TRUE(workspace->calls.empty());
  EXPECT_FALSE(manager->hasAppliedMistvaleWallpaper());
}

TEST_F(WallpaperManagerTest, PainterFailureChangesNothing) {
  auto manager = makeManager(
      [](WinterWallpaperPreset, WallpaperSize) { return std::optional<CairoSurface>(); });
  const auto applied = manager->apply(WinterWallpaperPreset::cozyCabin);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error(), WinterWallpaperError::renderFailed(WinterWallpaperPreset::cozyCabin));
  EXPECT_TRUE(workspace->calls.empty());
  EXPECT_TRUE(defaults.values.empty());
}

TEST_F(WallpaperManagerTest, RestoreGivesBothDisplaysTheirPicturesAndOptionsBack) {
  auto manager = makeManager();
  ASSERT_TRUE(manager->apply(WinterWallpaperPreset::cozyCabin));
  workspace->calls.clear();
  const auto result = manager->restoreOriginalWallpapers();
  EXPECT_EQ(result, (WallpaperRestoreResult{true, 2, 0, 0}));
  EXPECT_EQ(workspace->displays[kLeft].picture, leftPicture);
  EXPECT_EQ(workspace->displays[kLeft].options, optionsOf(1, false, {{"style", "stretched"}}));
  // Neither option was reported for the right display: it gets empty options.
  EXPECT_EQ(workspace->displays[kRight].options, WallpaperPictureOptions{});
  EXPECT_FALSE(defaults.contains(WinterWallpaperManager::originalBackupsKey));
  EXPECT_FALSE(defaults.contains(WinterWallpaperManager::activePresetKey));
  EXPECT_EQ(defaults.value(WinterWallpaperManager::hasAppliedKey), false);
  EXPECT_EQ(manager->activePreset(), std::nullopt);
  EXPECT_FALSE(manager->hasAppliedMistvaleWallpaper());
}

// Each case breaks the right display's way back in one manner; the left one always restores.
struct RestoreCase {
  const char* name;
  void (*breakRight)(WallpaperManagerTest&);
  WallpaperRestoreResult expected;
  bool rightBackupKept;
  // What the log says about the right display, when it says something.
  const char* logged = nullptr;
};

TEST_F(WallpaperManagerTest, RestoreKeepsEveryBackupThatCouldNotBeSetBack) {
  const RestoreCase kCases[] = {
      {"display disconnected",
       [](WallpaperManagerTest& t) { t.workspace->connected.erase(kRight); },
       {true, 1, 0, 1},
       true},
      // Gone for good: its folder is there, the file is not. The backup is given up once.
      {"file deleted from its folder",
       [](WallpaperManagerTest& t) { std::filesystem::remove(t.rightPicture); },
       {true, 1, 1, 0, 1},
       false,
       "is gone from its folder; its backup is given up"},
      {"drive not mounted (folder gone)",
       [](WallpaperManagerTest& t) {
         std::filesystem::rename(t.rightPicture.parent_path(), t.folder.path() / "unmounted");
       },
       {true, 1, 1, 0},
       true},
      {"desktop refuses the picture",
       [](WallpaperManagerTest& t) { t.workspace->failingDisplays = {kRight}; },
       {true, 1, 1, 0},
       true,
       "did not take its picture back; keeping its backup"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder.path());
    std::filesystem::create_directories(folder.path());
    workspace = std::make_shared<InMemoryWallpaperWorkspace>();
    defaults.values.clear();
    SetUp();
    auto manager = makeManager();
    ASSERT_TRUE(manager->apply(WinterWallpaperPreset::midnightPine));
    const auto winter = workspace->displays[kRight].picture;
    c.breakRight(*this);
    LogCapture log;
    EXPECT_EQ(manager->restoreOriginalWallpapers(), c.expected);
    EXPECT_EQ(workspace->displays[kLeft].picture, leftPicture);
    const auto backups = storedBackups();
    EXPECT_EQ(backups.contains(std::to_string(kRight)), c.rightBackupKept);
    EXPECT_FALSE(backups.contains(std::to_string(kLeft)));
    EXPECT_EQ(manager->hasAppliedMistvaleWallpaper(), c.rightBackupKept);
    EXPECT_EQ(defaults.value(WinterWallpaperManager::hasAppliedKey), c.rightBackupKept);
    EXPECT_EQ(manager->activePreset(), std::nullopt);
    if (c.logged != nullptr) {
      EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
      EXPECT_NE(log.text().find(std::to_string(kRight)), std::string::npos) << log.text();
    }
    // A later launch reads the state the restore left.
    EXPECT_EQ(makeManager()->hasAppliedMistvaleWallpaper(), c.rightBackupKept);
    if (!c.rightBackupKept) {
      // Nothing is left to try: a second restore finds no backup, and the one log line stays
      // the only one.
      const std::size_t lines = log.count();
      EXPECT_EQ(manager->restoreOriginalWallpapers(), WallpaperRestoreResult{});
      EXPECT_EQ(log.count(), lines);
      continue;
    }

    // Once the display, the drive or the desktop is back, the next restore finishes the job.
    workspace->connected.insert(kRight);
    workspace->failingDisplays.clear();
    if (!std::filesystem::exists(rightPicture.parent_path())) {
      std::filesystem::rename(folder.path() / "unmounted", rightPicture.parent_path());
    }
    EXPECT_EQ(manager->restoreOriginalWallpapers(), (WallpaperRestoreResult{true, 1, 0, 0}));
    EXPECT_EQ(workspace->displays[kRight].picture, rightPicture);
    EXPECT_FALSE(defaults.contains(WinterWallpaperManager::originalBackupsKey));
    EXPECT_FALSE(manager->hasAppliedMistvaleWallpaper());
  }
}

TEST_F(WallpaperManagerTest, RestoreDropsRelativeOwnAndMalformedEntries) {
  WallpaperBackupMap backups{
      {std::to_string(kLeft), {"relative/picture.png", {}, {}, {}}},
      {std::to_string(kRight),
       {(cache / "mistvale-cozyCabin-2560x1600-v1.png").string(), {}, {}, {}}},
      {"not-a-number", {leftPicture.string(), {}, {}, {}}},
      {"99999999999", {leftPicture.string(), {}, {}, {}}},
  };
  // Both displays show a winter picture, as after an apply.
  const auto winter = cache / "mistvale-midnightPine-2560x1600-v1.png";
  workspace->displays[kLeft].picture = winter;
  workspace->displays[kRight].picture = winter;
  auto manager = makeManager();
  ASSERT_TRUE(manager->saveBackups(backups));
  EXPECT_EQ(manager->restoreOriginalWallpapers(), (WallpaperRestoreResult{true, 0, 2, 0}));
  EXPECT_TRUE(workspace->calls.empty());
  EXPECT_FALSE(defaults.contains(WinterWallpaperManager::originalBackupsKey));
}

TEST_F(WallpaperManagerTest, RestoreWithoutBackupsClearsTheState) {
  defaults.values[std::string(WinterWallpaperManager::activePresetKey)] = "cozyCabin";
  auto manager = makeManager();
  EXPECT_TRUE(manager->hasAppliedMistvaleWallpaper());
  EXPECT_EQ(manager->restoreOriginalWallpapers(), WallpaperRestoreResult{});
  EXPECT_FALSE(defaults.contains(WinterWallpaperManager::activePresetKey));
  EXPECT_FALSE(defaults.contains(WinterWallpaperManager::originalBackupsKey));
  EXPECT_EQ(defaults.value(WinterWallpaperManager::hasAppliedKey), false);
  EXPECT_FALSE(manager->hasAppliedMistvaleWallpaper());
}

TEST_F(WallpaperManagerTest, UnreadableBackupsAreKeptAsideNeverOverwritten) {
  const nlohmann::json unreadable = {
      {"1111", {{"path", "/p/lake.jpg"}, {"imageScalingRawValue", -1}}}};
  defaults.values[std::string(WinterWallpaperManager::originalBackupsKey)] = unreadable;
  auto manager = makeManager();
  EXPECT_FALSE(manager->hasAppliedMistvaleWallpaper());
  EXPECT_TRUE(manager->loadBackups().empty());

  LogCapture log;
  ASSERT_TRUE(manager->apply(WinterWallpaperPreset::cozyCabin));
  EXPECT_NE(log.text().find("unreadable"), std::string::npos);
  int kept = 0;
  for (const auto& [key, value] : defaults.values) {
    if (key.starts_with(std::string(WinterWallpaperManager::originalBackupsKey) + ".unreadable-")) {
      EXPECT_EQ(value, unreadable);
      ++kept;
    }
  }
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(storedBackups().size(), 2u);
}

TEST_F(WallpaperManagerTest, UnreadableBackupsThatCannotBeKeptAsideStopTheApply) {
  defaults.values[std::string(WinterWallpaperManager::originalBackupsKey)] = "not a map";
  auto manager = makeManager();
  ASSERT_TRUE(manager->ensureWallpaperFile(WinterWallpaperPreset::cozyCabin));
  defaults.refuseWrites = true;
  EXPECT_FALSE(manager->apply(WinterWallpaperPreset::cozyCabin));
  EXPECT_TRUE(workspace->calls.empty());
  LogCapture log;
  EXPECT_EQ(manager->restoreOriginalWallpapers(), WallpaperRestoreResult{});
  EXPECT_EQ(defaults.value(WinterWallpaperManager::originalBackupsKey), "not a map");
}

struct ConstructionCase {
  const char* name;
  std::optional<nlohmann::json> flag;
  std::optional<nlohmann::json> backups;
  std::optional<nlohmann::json> preset;
  bool expected;
};

TEST_F(WallpaperManagerTest, ConstructionReadsAppliedFromAnyOfTheThreeValues) {
  const nlohmann::json oneBackup = {{"1111", {{"path", "/p/lake.jpg"}}}};
  const ConstructionCase kCases[] = {
      {"nothing stored", {}, {}, {}, false},
      {"flag only", true, {}, {}, true},
      {"flag false", false, {}, {}, false},
      {"backups only", {}, oneBackup, {}, true},
      {"empty backups", {}, nlohmann::json::object(), {}, false},
      {"preset only", {}, {}, "auroraPeaks", true},
      {"unknown preset", {}, {}, "blizzard", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    defaults.values.clear();
    if (c.flag) defaults.values[std::string(WinterWallpaperManager::hasAppliedKey)] = *c.flag;
    if (c.backups)
      defaults.values[std::string(WinterWallpaperManager::originalBackupsKey)] = *c.backups;
    if (c.preset) defaults.values[std::string(WinterWallpaperManager::activePresetKey)] = *c.preset;
    auto manager = makeManager();
    EXPECT_EQ(manager->hasAppliedMistvaleWallpaper(), c.expected);
    EXPECT_TRUE(defaults.writes.empty());
  }
}

TEST(WallpaperBackupFormat, EncodingRoundTripsAndMalformedEntriesSpoilTheWholeMap) {
  const WallpaperBackupMap backups{
      {"1", {"/a b/\"quoted\".png", 3, true, {{"picture-uri-dark", "file:///d.png"}}}},
      {"4294967295", {"/c.jpg", {}, false, {}}},
  };
  EXPECT_EQ(decodeWallpaperBackups(encodeWallpaperBackups(backups)), backups);
  const nlohmann::json kMalformed[] = {
      nlohmann::json::array(),
      {{"1", {{"imageScalingRawValue", 3}}}},
      {{"1", {{"path", 7}}}},
      {{"1", {{"path", "/a"}, {"imageScalingRawValue", -3}}}},
      {{"1", {{"path", "/a"}, {"imageScalingRawValue", 1.5}}}},
      {{"1", {{"path", "/a"}, {"allowClipping", 1}}}},
      {{"1", {{"path", "/a"}}}, {"2", "/b"}},
  };
  for (const auto& malformed : kMalformed) {
    SCOPED_TRACE(malformed.dump());
    EXPECT_EQ(decodeWallpaperBackups(malformed), std::nullopt);
  }
  EXPECT_TRUE(decodeWallpaperBackups({{"1", {{"path", "/a"}, {"other", 1}}}}).has_value());
}

// A Linux file name is bytes: a Latin-1 one (not UTF-8) is stored so that dumping it neither
// throws nor loses it, and reads back byte for byte, through the JSON text too; a UTF-8 one is
// stored exactly as it always was, so a map stored before reads as it did.
TEST(WallpaperBackupFormat, PathsThatAreNotUtf8ComeBackByteForByte) {
  const std::string latin1 = "/home/Jos\xe9/Bilder/\xe9t\xe9 \"1\".png";
  const std::string utf8 = "/home/jos\xc3\xa9/caf\xc3\xa9 \xe2\x9d\x84.png";
  const WallpaperBackupMap backups{
      {":0/1", {latin1, 3, true, {{"last-image", latin1}, {"image-style", "5"}}}},
      {":0/2", {utf8, {}, {}, {{"Image", "file://" + utf8}}}},
  };
  const auto encoded = encodeWallpaperBackups(backups);
  std::string text;
  ASSERT_NO_THROW(text = encoded.dump());
  EXPECT_EQ(decodeWallpaperBackups(nlohmann::json::parse(text)), backups);
  // The stored text is UTF-8 whatever the names: the replacing error handler of the settings
  // file finds nothing to replace.
  EXPECT_EQ(encoded.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), text);
  // The UTF-8 entry is stored as before, and one stored before reads so.
  const nlohmann::json before = {{"path", utf8}, {"desktopValues", {{"Image", "file://" + utf8}}}};
  EXPECT_EQ(encoded.at(":0/2"), before);
  EXPECT_EQ(decodeWallpaperBackups({{":0/2", before}}),
            (WallpaperBackupMap{{":0/2", backups.at(":0/2")}}));

  const nlohmann::json kMalformed[] = {
      {{"1", {{"path", "/a"}, {"pathBytes", "2f6"}}}},
      {{"1", {{"path", "/a"}, {"pathBytes", "2fzz"}}}},
      {{"1", {{"path", "/a"}, {"pathBytes", 47}}}},
      {{"1", {{"path", "/a"}, {"desktopValues", {{"x", "y"}}}, {"desktopValueBytes", "78"}}}},
      {{"1", {{"path", "/a"}, {"desktopValues", {{"x", "y"}}}, {"desktopValueBytes", {{"x", 1}}}}}},
  };
  for (const auto& malformed : kMalformed) {
    SCOPED_TRACE(malformed.dump());
    EXPECT_EQ(decodeWallpaperBackups(malformed), std::nullopt);
  }
}

// --- displays whose state cannot be recorded -------------------------------------------------

// A desktop whose one display shows pixels rather than a file, as a root window does: what it
// shows is recorded as a PNG snapshot written into an originals folder with writeWallpaperPng
// (the root-window desktop's own write path), and nothing is recorded when that write fails. A
// display without a pixmap shows the server's plain background, recorded without a file.
class SnapshotWallpaperWorkspace final : public WallpaperWorkspaceProtocol {
public:
  static constexpr std::uint32_t kDisplay = 77;

  explicit SnapshotWallpaperWorkspace(std::filesystem::path originals)
      : originals_(std::move(originals)) {}

  std::vector<WallpaperScreenInfo> connectedScreens() override { return {{kDisplay}}; }
  std::optional<std::filesystem::path> desktopImageURL(std::uint32_t id) override {
    if (id != kDisplay || !pixels) return std::nullopt;
    // The file set last, while its pixels are shown (as the root window marks its picture).
    if (shownFile && pixels == shownPixels) return shownFile;
    auto image = CairoSurface::createImage(kWidth, kHeight);
    cairo_surface_t* surface = image->cairoSurface();
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < kHeight; ++y)
      std::memcpy(data + y * stride, pixels->data() + y * kWidth * 4, kWidth * 4);
    cairo_surface_mark_dirty(surface);
    const auto snapshot = originals_ / "display-77.png";
    if (auto written = writeWallpaperPng(*image, snapshot); !written) {
      lastWriteFailure = written.error().description();
      return std::nullopt;
    }
    return snapshot;
  }
  bool showsNoPicture(std::uint32_t id) override { return id == kDisplay && !pixels; }
  WallpaperPictureOptions desktopImageOptions(std::uint32_t) override {
    WallpaperPictureOptions options;
    options.imageScaling = 2;
    if (!pixels) options.desktopValues["rootBackground"] = "serverDefault";
    return options;
  }
  WallpaperResult<void> setDesktopImage(const std::filesystem::path& file, std::uint32_t id,
                                        const WallpaperPictureOptions& options) override {
    if (id != kDisplay) return {};
    ++sets;
    if (const auto found = options.desktopValues.find("rootBackground");
        found != options.desktopValues.end() && found->second == "serverDefault") {
      pixels.reset();
      return {};
    }
    const auto decoded = testing::decodePng(file);
    if (!decoded) return WinterWallpaperError::desktop(file.string() + ": not a PNG");
    // The winter picture is larger than the display: its first rows and columns stand for it.
    std::vector<unsigned char> shown;
    for (int y = 0; y < kHeight; ++y) {
      const auto* row = decoded->rows.data() + static_cast<std::size_t>(y) * decoded->width * 4;
      shown.insert(shown.end(), row, row + kWidth * 4);
    }
    pixels = std::move(shown);
    shownFile = file;
    shownPixels = pixels;
    return {};
  }

  // A picture of the user's that no winter painting repeats, noisy enough that its PNG takes
  // several kibibytes.
  static std::vector<unsigned char> userPicture() {
    std::vector<unsigned char> bytes;
    std::uint32_t state = 12345;
    for (int i = 0; i < kWidth * kHeight; ++i) {
      state = state * 1664525u + 1013904223u;
      bytes.push_back(static_cast<unsigned char>(state >> 24));
      bytes.push_back(static_cast<unsigned char>(state >> 16));
      bytes.push_back(static_cast<unsigned char>(state >> 8));
      bytes.push_back(0xff);
    }
    return bytes;
  }

  static constexpr int kWidth = 96;
  static constexpr int kHeight = 60;
  // The display's pixels (opaque, Cairo's byte order), or none: no pixmap.
  std::optional<std::vector<unsigned char>> pixels = userPicture();
  int sets = 0;
  std::string lastWriteFailure;

private:
  std::filesystem::path originals_;
  std::optional<std::filesystem::path> shownFile;
  std::optional<std::vector<unsigned char>> shownPixels;
};

// How a row breaks the desktop or its folders before the apply. `asUser` runs the row in a
// child that has dropped to that user (root's mode 000 would not stop root); `fullDisk` runs it
// in a child that mounts a small full tmpfs over the originals folder in a mount namespace of
// its own, or, where nothing can be mounted, limits the size of the files it writes.
struct RecordingCase {
  const char* name;
  enum class Desktop { pixels, noPixmap, gnomeEmptyPicture } desktop;
  void (*breakOriginals)(const std::filesystem::path& originals);
  enum class Expect { applied, refused } expect;
  std::optional<uid_t> asUser = std::nullopt;
  bool fullDisk = false;
};

// What a row saw, passed from a child through a pipe.
struct RecordingOutcome {
  int applyKind = -1;  // -1 applied, else the error's Kind
  bool changedByApply = false;
  bool userStateAfterRestore = false;
  bool backupStored = false;
  char writeFailure[200] = {};
  char fullDiskMethod[64] = {};
};

// Fills the tmpfs (or the file-size limit) that holds `originals`, so that the next picture
// written there fails on a full disk. Returns how the full disk is made.
std::string fillTheDisk(const std::filesystem::path& originals) {
  // A private mount namespace of this child: a small tmpfs over the originals folder leaves
  // the system's mounts alone.
  std::string method;
  std::filesystem::create_directories(originals);
  if (::unshare(CLONE_NEWNS) == 0 &&
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
      ::mount("mistvale-test", originals.c_str(), "tmpfs", 0, "size=64k,mode=0755") == 0) {
    method = "tmpfs";
  } else {
    // No mounting here: the same write path runs into the file-size limit instead (EFBIG,
    // where a full disk gives ENOSPC).
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{0, 0};
    (void)::setrlimit(RLIMIT_FSIZE, &limit);
    return "file-size limit";
  }
  std::ofstream filler(originals / "filler", std::ios::binary);
  const std::string block(4096, 'f');
  while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
  }
  return method;
}

RecordingOutcome runRecordingCase(const RecordingCase& c, const std::filesystem::path& root) {
  RecordingOutcome outcome;
  const auto originals = root / "data" / "mistvale" / "desktop-originals";
  const auto cache = root / "data" / "mistvale" / "wallpapers";
  InMemoryUserDefaults defaults;
  // The winter picture is ready first: only the recording of the display meets the fault.
  const auto breakTheOriginals = [&](WinterWallpaperManager& manager,
                                     WinterWallpaperPreset preset) {
    (void)manager.ensureWallpaperFile(preset);
    if (c.fullDisk) {
      const std::string method = fillTheDisk(originals);
      std::snprintf(outcome.fullDiskMethod, sizeof outcome.fullDiskMethod, "%s", method.c_str());
    }
    if (c.breakOriginals) c.breakOriginals(originals);
  };

  if (c.desktop == RecordingCase::Desktop::gnomeEmptyPicture) {
    auto workspace = std::make_shared<InMemoryWallpaperWorkspace>();
    const auto gnomeOptions =
        optionsOf(std::nullopt, std::nullopt, {{"picture-options", "none"}, {"picture-uri", ""}});
    workspace->addDisplay(kLeft, std::nullopt, gnomeOptions);
    WinterWallpaperManager manager(workspace, cache, std::nullopt, defaults, kSmallSize);
    breakTheOriginals(manager, WinterWallpaperPreset::cozyCabin);
    const auto applied = manager.apply(WinterWallpaperPreset::cozyCabin);
    outcome.applyKind = applied ? -1 : static_cast<int>(applied.error().kind);
    outcome.changedByApply = workspace->displays[kLeft].picture.has_value();
    outcome.backupStored = !manager.loadBackups().empty();
    (void)manager.restoreOriginalWallpapers();
    outcome.userStateAfterRestore = !workspace->displays[kLeft].picture.has_value() &&
                                    workspace->displays[kLeft].options == gnomeOptions;
    return outcome;
  }

  auto workspace = std::make_shared<SnapshotWallpaperWorkspace>(originals);
  if (c.desktop == RecordingCase::Desktop::noPixmap) workspace->pixels.reset();
  const auto before = workspace->pixels;
  WinterWallpaperManager manager(workspace, cache, std::nullopt, defaults, kSmallSize);
  breakTheOriginals(manager, WinterWallpaperPreset::auroraPeaks);
  const auto applied = manager.apply(WinterWallpaperPreset::auroraPeaks);
  outcome.applyKind = applied ? -1 : static_cast<int>(applied.error().kind);
  outcome.changedByApply = workspace->pixels != before;
  outcome.backupStored = !manager.loadBackups().empty();
  std::snprintf(outcome.writeFailure, sizeof outcome.writeFailure, "%s",
                workspace->lastWriteFailure.c_str());
  (void)manager.restoreOriginalWallpapers();
  outcome.userStateAfterRestore = workspace->pixels == before;
  return outcome;
}

// Runs the row in a child when it needs another user or mounts of its own; the child's
// outcome comes back through a pipe.
std::optional<RecordingOutcome> runRecordingCaseIsolated(const RecordingCase& c,
                                                         const std::filesystem::path& root) {
  if (!c.asUser && !c.fullDisk) return runRecordingCase(c, root);
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    ::close(fds[0]);
    // A test run by an ordinary user is that other user already.
    if (c.asUser && ::geteuid() == 0) {
      const gid_t group = *c.asUser;
      if (::setgroups(0, nullptr) != 0 || ::setresgid(group, group, group) != 0 ||
          ::setresuid(*c.asUser, *c.asUser, *c.asUser) != 0) {
        ::_exit(3);
      }
    }
    const RecordingOutcome outcome = runRecordingCase(c, root);
    const bool sent = ::write(fds[1], &outcome, sizeof outcome) == sizeof outcome;
    ::_exit(sent ? 0 : 4);
  }
  ::close(fds[1]);
  RecordingOutcome outcome;
  const bool received = ::read(fds[0], &outcome, sizeof outcome) == sizeof outcome;
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!received || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return outcome;
}

void putAFileInItsPlace(const std::filesystem::path& originals) {
  std::filesystem::create_directories(originals.parent_path());
  std::ofstream(originals) << "not a folder";
}

void makeItModeZero(const std::filesystem::path& originals) {
  std::filesystem::create_directories(originals);
  std::filesystem::permissions(originals, std::filesystem::perms::none);
}

// Each row ends with the user's own picture (or plain background) on the display after an
// apply and a restore, or with the apply refused and the display never touched.
TEST(WallpaperManagerRecording, NoDisplayChangesBeforeWhatItShowsIsRecorded) {
  constexpr uid_t kNobody = 65534;
  using Desktop = RecordingCase::Desktop;
  using Expect = RecordingCase::Expect;
  const RecordingCase kCases[] = {
      {"pictures, originals folder writable", Desktop::pixels, nullptr, Expect::applied},
      {"pictures, a file in the originals folder's place", Desktop::pixels, putAFileInItsPlace,
       Expect::refused},
      {"pictures, originals folder mode 000, another user", Desktop::pixels, makeItModeZero,
       Expect::refused, kNobody},
      {"pictures, originals folder on a full disk", Desktop::pixels, nullptr, Expect::refused,
       std::nullopt, true},
      {"root window without a pixmap, a file in the originals folder's place", Desktop::noPixmap,
       putAFileInItsPlace, Expect::applied},
      {"root window without a pixmap, full disk", Desktop::noPixmap, nullptr, Expect::applied,
       std::nullopt, true},
      {"GNOME with an empty picture", Desktop::gnomeEmptyPicture, nullptr, Expect::applied},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory folder("mistvale-recording");
    ASSERT_FALSE(folder.path().empty());
    const auto root = folder.path() / "user";
    std::filesystem::create_directories(root);
    if (c.asUser && ::geteuid() == 0) {
      // The other user reaches its own folder under the test's.
      std::filesystem::permissions(
          folder.path(), std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
      ASSERT_EQ(::chown(root.c_str(), *c.asUser, *c.asUser), 0);
    }
    const auto outcome = runRecordingCaseIsolated(c, root);
    ASSERT_TRUE(outcome.has_value()) << "the child running the row failed";
    if (c.fullDisk) std::cout << "[ full disk made with: " << outcome->fullDiskMethod << " ]\n";
    EXPECT_TRUE(outcome->userStateAfterRestore);
    if (c.expect == Expect::applied) {
      EXPECT_EQ(outcome->applyKind, -1);
      EXPECT_TRUE(outcome->backupStored);
      EXPECT_TRUE(outcome->changedByApply);
    } else {
      EXPECT_EQ(outcome->applyKind, static_cast<int>(WinterWallpaperError::Kind::originalNotKept));
      EXPECT_FALSE(outcome->changedByApply);
      EXPECT_FALSE(outcome->backupStored);
      // The log names the file and the system's reason.
      const std::string failure = outcome->writeFailure;
      EXPECT_NE(failure.find("desktop-originals"), std::string::npos) << failure;
      EXPECT_EQ(failure.find("Unknown error"), std::string::npos) << failure;
    }
  }
}

TEST_F(WallpaperManagerTest, UnreadableDisplayIsLeftAloneWhileTheOthersChange) {
  workspace->unreadableDisplays = {kRight};
  auto manager = makeManager();
  LogCapture log;
  const auto applied = manager->apply(WinterWallpaperPreset::cozyCabin);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().kind, WinterWallpaperError::Kind::originalNotKept);
  EXPECT_NE(applied.error().message.find(std::to_string(kRight)), std::string::npos);
  EXPECT_EQ(workspace->displays[kRight].picture, rightPicture);
  ASSERT_EQ(workspace->calls.size(), 1u);
  EXPECT_EQ(workspace->calls[0].displayID, kLeft);
  EXPECT_EQ(storedBackups().size(), 1u);
  EXPECT_TRUE(manager->hasAppliedMistvaleWallpaper());
  EXPECT_EQ(manager->restoreOriginalWallpapers(), (WallpaperRestoreResult{true, 1, 0, 0}));
  EXPECT_EQ(workspace->displays[kLeft].picture, leftPicture);
  EXPECT_EQ(workspace->displays[kRight].picture, rightPicture);
}

TEST_F(WallpaperManagerTest, BackupsStoredBeforeThePlainBackgroundRecordStillRestore) {
  // A map an earlier version stored: paths only, never an empty one.
  const nlohmann::json stored = {
      {std::to_string(kLeft), {{"path", leftPicture.string()}, {"imageScalingRawValue", 1u}}},
      {std::to_string(kRight), {{"path", rightPicture.string()}}}};
  defaults.values[std::string(WinterWallpaperManager::originalBackupsKey)] = stored;
  workspace->displays[kLeft].picture = cache / "mistvale-cozyCabin-2560x1600-v1.png";
  workspace->displays[kRight].picture = cache / "mistvale-cozyCabin-2560x1600-v1.png";
  auto manager = makeManager();
  EXPECT_TRUE(manager->hasAppliedMistvaleWallpaper());
  EXPECT_EQ(manager->restoreOriginalWallpapers(), (WallpaperRestoreResult{true, 2, 0, 0}));
  EXPECT_EQ(workspace->displays[kLeft].picture, leftPicture);
  EXPECT_EQ(workspace->displays[kRight].picture, rightPicture);
}

// --- temporary pictures left by interrupted writers ----------------------------------------

std::vector<std::filesystem::path> temporaryPictures(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (isWallpaperTemporaryName(entry.path().filename().string())) found.push_back(entry.path());
  }
  return found;
}

TEST_F(WallpaperManagerTest, StartRemovesOnlyStaleTemporaryPicturesOfOurOwn) {
  std::filesystem::create_directories(cache);
  const auto elsewhere = folder.path() / "elsewhere.png";
  writeFile(elsewhere, 10);
  // A living writer's file: open and locked, as AtomicFileWriter holds it.
  auto living = AtomicFileWriter::create(cache / "mistvale-auroraPeaks-2560x1600-v1.png", 0644);
  ASSERT_TRUE(living) << living.error().message;
  struct FileCase {
    const char* name;
    std::filesystem::path path;
    void (*make)(const std::filesystem::path& path, const std::filesystem::path& elsewhere);
    bool removed;
  };
  const auto regular = [](const std::filesystem::path& path, const std::filesystem::path&) {
    writeFile(path, 100);
  };
  const FileCase kCases[] = {
      {"a painting's leftover", cache / ".mistvale-cozyCabin-2560x1600-v1.png.Ab12Cd.tmp", regular,
       true},
      {"an older copy's leftover", cache / ".mistvale-midnightPine-photo-v3.jpg.tmp", regular,
       true},
      {"a finished picture", cache / "mistvale-cozyCabin-2560x1600-v1.png", regular, false},
      {"another program's file", cache / ".other-program.png.tmp", regular, false},
      {"a link of our pattern", cache / ".mistvale-link.png.tmp",
       [](const std::filesystem::path& path, const std::filesystem::path& target) {
         std::filesystem::create_symlink(target, path);
       },
       false},
      {"a folder of our pattern", cache / ".mistvale-folder.png.tmp",
       [](const std::filesystem::path& path, const std::filesystem::path&) {
         std::filesystem::create_directories(path);
       },
       false},
      {"another user's file", cache / ".mistvale-theirs.png.Zz99Yy.tmp",
       [](const std::filesystem::path& path, const std::filesystem::path&) {
         writeFile(path, 100);
         // Only root can give a file away; an ordinary user's test has no such file to skip.
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
         }
       },
       ::geteuid() != 0},
  };
  for (const auto& c : kCases)
    c.make(c.path, elsewhere);

  auto manager = makeManager();
  LogCapture log;
  EXPECT_EQ(manager->removeStaleTemporaryFiles(),
            static_cast<std::size_t>(std::count_if(std::begin(kCases), std::end(kCases),
                                                   [](const FileCase& c) { return c.removed; })));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::error_code error;
    EXPECT_EQ(!std::filesystem::exists(std::filesystem::symlink_status(c.path, error)), c.removed);
  }
  EXPECT_TRUE(std::filesystem::exists(living->path()));
  EXPECT_TRUE(std::filesystem::exists(elsewhere));
  EXPECT_NE(log.text().find("interrupted painting"), std::string::npos);
}

// A painter slow enough to write that a kill lands while its temporary file exists: a large
// picture of noise, which PNG cannot compress.
std::optional<CairoSurface> noisyPicture(WinterWallpaperPreset, WallpaperSize size) {
  auto image = CairoSurface::createImage(size.width, size.height);
  if (!image) return std::nullopt;
  cairo_surface_t* surface = image->cairoSurface();
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  std::uint32_t state = static_cast<std::uint32_t>(::getpid());
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width * 4; ++x) {
      state = state * 1664525u + 1013904223u;
      data[y * stride + x] = (x % 4 == 3) ? 0xff : static_cast<unsigned char>(state >> 24);
    }
  }
  cairo_surface_mark_dirty(surface);
  return std::move(*image);
}

TEST_F(WallpaperManagerTest, KillDuringPaintingLeavesNoTemporaryFileAfterTheNextStart) {
  constexpr WallpaperSize kLargeSize{1600, 1000};
  constexpr int kRounds = 10;
  // Rounds go on (within a hang guard) until each has killed a writer while its temporary
  // file existed.
  int killedMidWrite = 0;
  for (int attempt = 0; killedMidWrite < kRounds && attempt < 200; ++attempt) {
    SCOPED_TRACE(attempt);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      InMemoryUserDefaults childDefaults;
      WinterWallpaperManager painting(workspace, cache, std::nullopt, childDefaults, kLargeSize,
                                      noisyPicture);
      const auto target = cache / renderedFileName(WinterWallpaperPreset::cozyCabin);
      for (;;) {
        std::filesystem::remove(target);
        (void)painting.ensureWallpaperFile(WinterWallpaperPreset::cozyCabin);
      }
    }
    // The kill comes as soon as a temporary file is seen.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (temporaryPictures(cache).empty() && std::chrono::steady_clock::now() < guard)
      ::usleep(200);
    const bool appeared = std::chrono::steady_clock::now() < guard;
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(appeared) << "the painter never wrote a temporary file";
    if (!temporaryPictures(cache).empty()) ++killedMidWrite;
  }
  ASSERT_EQ(killedMidWrite, kRounds);
  EXPECT_FALSE(temporaryPictures(cache).empty());

  // The next start.
  auto manager = makeManager();
  EXPECT_GT(manager->removeStaleTemporaryFiles(), 0u);
  EXPECT_TRUE(temporaryPictures(cache).empty());
  // A picture that was finished before a kill is whole.
  const auto finished = cache / renderedFileName(WinterWallpaperPreset::cozyCabin);
  if (std::filesystem::exists(finished)) {
    EXPECT_TRUE(testing::decodePng(finished).has_value());
  }
}

// --- preparing the files ---------------------------------------------------------------------

TEST_F(WallpaperManagerTest, PaintedFileIsReusedOnlyAboveOneKibibyte) {
  int paintings = 0;
  auto manager = makeManager([&](WinterWallpaperPreset preset, WallpaperSize size) {
    ++paintings;
    return renderWallpaper(preset, size);
  });
  const auto target = cache / "mistvale-auroraPeaks-2560x1600-v1.png";
  struct SizeCase {
    std::size_t size;
    int paintingsAfter;
  };
  constexpr SizeCase kCases[] = {{1024, 1}, {1025, 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.size);
    paintings = 0;
    writeFile(target, c.size);
    const auto file = manager->ensureWallpaperFile(WinterWallpaperPreset::auroraPeaks);
    ASSERT_TRUE(file);
    EXPECT_EQ(file.value(), target);
    EXPECT_EQ(paintings, c.size > 1024 ? 0 : 1);
  }
  // The freshly painted file is reused next time.
  std::filesystem::remove(target);
  paintings = 0;
  ASSERT_TRUE(manager->ensureWallpaperFile(WinterWallpaperPreset::auroraPeaks));
  ASSERT_TRUE(manager->ensureWallpaperFile(WinterWallpaperPreset::auroraPeaks));
  EXPECT_EQ(paintings, 1);
  EXPECT_GT(std::filesystem::file_size(target), 1024u);
}

TEST_F(WallpaperManagerTest, ShippedPhotographIsCopiedAndRefreshedWhenItsSizeChanges) {
  const auto shipped = folder.path() / "share" / "mistvale" / "wallpapers";
  // HEIC comes earlier in the search, but no desktop here shows it.
  writeFile(shipped / "midnight_pine.heic", 5000);
  writeFile(shipped / "midnight_pine.png", 3000);
  WinterWallpaperManager manager(workspace, cache, shipped, defaults, kSmallSize,
                                 [](WinterWallpaperPreset, WallpaperSize) {
                                   ADD_FAILURE() << "painted although a photograph ships";
                                   return std::optional<CairoSurface>();
                                 });
  EXPECT_EQ(manager.bundledFileURL(WinterWallpaperPreset::midnightPine),
            shipped / "midnight_pine.png");
  const auto target = cache / "mistvale-midnightPine-photo-v3.png";
  ASSERT_EQ(manager.ensureWallpaperFile(WinterWallpaperPreset::midnightPine).value(), target);
  EXPECT_EQ(std::filesystem::file_size(target), 3000u);
  // Same size: reused without reading (the marker survives).
  std::ofstream(target, std::ios::binary | std::ios::in) << "MARK";
  ASSERT_TRUE(manager.ensureWallpaperFile(WinterWallpaperPreset::midnightPine));
  std::ifstream reread(target, std::ios::binary);
  std::string head(4, '\0');
  reread.read(head.data(), 4);
  EXPECT_EQ(head, "MARK");
  // Another size: copied anew.
  writeFile(shipped / "midnight_pine.png", 4000);
  ASSERT_TRUE(manager.ensureWallpaperFile(WinterWallpaperPreset::midnightPine));
  EXPECT_EQ(std::filesystem::file_size(target), 4000u);
  EXPECT_TRUE(manager.isManagedWallpaper(shipped / "midnight_pine.png"));
  // The other presets have no photograph and would be painted.
  EXPECT_EQ(manager.bundledFileURL(WinterWallpaperPreset::cozyCabin), std::nullopt);
}

TEST_F(WallpaperManagerTest, CacheFolderThatCannotBeMadeFailsWithTheFileSystemError) {
  writeFile(folder.path() / "data", 10);  // a file where the folder should be
  auto manager = makeManager();
  const auto file = manager->ensureWallpaperFile(WinterWallpaperPreset::cozyCabin);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().kind, WinterWallpaperError::Kind::fileSystem);
  EXPECT_TRUE(workspace->calls.empty());
}

// The cache folder is the user's alone whatever the umask and whatever mode an earlier run left
// it with, and so are the parents it has to make; a parent that was there keeps its mode, and
// the originals' folder is made the same way.
TEST_F(WallpaperManagerTest, CacheFolderIsTheUsersAloneWhateverTheUmask) {
  struct Case {
    const char* name;
    mode_t umask;
    std::optional<mode_t> leftBefore;  // the cache folder's mode from an earlier run
  };
  const Case kCases[] = {
      {"made under umask 000", 0, std::nullopt},
      {"made under umask 022", 022, std::nullopt},
      {"left 0777 by an earlier run", 022, 0777},
  };
  const auto modeOf = [](const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0u;
  };
  const auto data = folder.path() / "data";
  const auto originals = data / "mistvale" / "desktop-originals";
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    workspace = std::make_shared<InMemoryWallpaperWorkspace>();
    SetUp();
    defaults.values.clear();
    std::filesystem::remove_all(data);
    ASSERT_EQ(::mkdir(data.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(data.c_str(), 0755), 0);
    if (c.leftBefore) {
      std::filesystem::create_directories(cache);
      ASSERT_EQ(::chmod(cache.c_str(), *c.leftBefore), 0);
    }
    const mode_t before = ::umask(c.umask);
    const auto file = WinterWallpaperManager(workspace, cache, std::nullopt, defaults, kSmallSize,
                                             renderWallpaper, originals)
                          .apply(WinterWallpaperPreset::cozyCabin);
    ::umask(before);
    ASSERT_TRUE(file) << file.error().description();
    EXPECT_EQ(modeOf(cache), 0700u);
    EXPECT_EQ(modeOf(originals), 0700u);
    if (!c.leftBefore) {
      EXPECT_EQ(modeOf(cache.parent_path()), 0700u);
    }
    EXPECT_EQ(modeOf(data), 0755u);
    EXPECT_TRUE(std::filesystem::is_regular_file(file.value()));
  }
}

TEST_F(WallpaperManagerTest, ManagedFilesLieInsideTheCacheFolderLinksResolved) {
  std::filesystem::create_directories(cache / "sub");
  std::filesystem::create_directories(folder.path() / "data" / "mistvale" / "wallpapers2");
  std::filesystem::create_symlink(cache, folder.path() / "link-to-cache");
  struct ManagedCase {
    const char* name;
    std::filesystem::path file;
    bool managed;
  };
  const ManagedCase kCases[] = {
      {"in the folder", cache / "a.png", true},
      {"in a subfolder", cache / "sub" / "b.png", true},
      {"through dot-dot", cache / "sub" / ".." / "c.png", true},
      {"the folder itself", cache, false},
      {"sibling with a longer name", folder.path() / "data" / "mistvale" / "wallpapers2" / "a.png",
       false},
      {"through a link", folder.path() / "link-to-cache" / "a.png", true},
      {"elsewhere", leftPicture, false},
  };
  auto manager = makeManager();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(manager->isManagedWallpaper(c.file), c.managed);
  }
}

TEST(WallpaperManagerDefaults, CacheFolderFollowsXdgDataHome) {
  struct EnvironmentCase {
    const char* name;
    std::optional<std::string> dataHome;
    std::optional<std::string> home;
    std::optional<std::filesystem::path> expected;
  };
  const EnvironmentCase kCases[] = {
      {"XDG_DATA_HOME", "/x/data", "/home/u", "/x/data/mistvale/wallpapers"},
      {"relative XDG_DATA_HOME", "data", "/home/u", "/home/u/.local/share/mistvale/wallpapers"},
      {"HOME only", std::nullopt, "/home/u", "/home/u/.local/share/mistvale/wallpapers"},
      {"neither", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto lookup = [&](const char* name) -> std::optional<std::string> {
      return std::string(name) == "XDG_DATA_HOME" ? c.dataHome : c.home;
    };
    EXPECT_EQ(WinterWallpaperManager::defaultCacheDirectory(lookup), c.expected);
  }
  TemporaryDirectory folder;
  const std::filesystem::path candidates[] = {folder.path() / "missing", folder.path()};
  EXPECT_EQ(WinterWallpaperManager::defaultBundledWallpapersDirectory(candidates), folder.path());
  EXPECT_EQ(
      WinterWallpaperManager::defaultBundledWallpapersDirectory(std::span(candidates).first(1)),
      std::nullopt);
}

// A kill at any moment of apply and restore never loses a backup: whenever a display shows a
// winter picture, the store holds that display's own picture.
TEST_F(WallpaperManagerTest, KillDuringApplyNeverLosesABackup) {
  const auto storePath = folder.path() / "config" / "user-defaults.json";
  const auto desktopFile = folder.path() / "desktop.json";
  auto manager = makeManager();
  ASSERT_TRUE(manager->ensureWallpaperFile(WinterWallpaperPreset::cozyCabin));
  ASSERT_TRUE(manager->ensureWallpaperFile(WinterWallpaperPreset::auroraPeaks));

  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    std::filesystem::remove(storePath);
    // The desktop is a file written with rename, so the parent reads what the child set.
    {
      nlohmann::json desktop = {{"1111", leftPicture.string()}, {"2222", rightPicture.string()}};
      std::ofstream(desktopFile) << desktop.dump();
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      class FileDesktop final : public WallpaperWorkspaceProtocol {
      public:
        explicit FileDesktop(std::filesystem::path file) : file_(std::move(file)) {}
        std::vector<WallpaperScreenInfo> connectedScreens() override { return {{kLeft}, {kRight}}; }
        std::optional<std::filesystem::path> desktopImageURL(std::uint32_t id) override {
          std::ifstream in(file_);
          const auto desktop = nlohmann::json::parse(in, nullptr, false);
          return desktop.at(std::to_string(id)).get<std::string>();
        }
        WallpaperPictureOptions desktopImageOptions(std::uint32_t) override { return {}; }
        WallpaperResult<void> setDesktopImage(const std::filesystem::path& file, std::uint32_t id,
                                              const WallpaperPictureOptions&) override {
          std::ifstream in(file_);
          auto desktop = nlohmann::json::parse(in, nullptr, false);
          desktop[std::to_string(id)] = file.string();
          const auto temporary = file_.string() + ".tmp";
          std::ofstream(temporary) << desktop.dump();
          std::filesystem::rename(temporary, file_);
          return {};
        }

      private:
        std::filesystem::path file_;
      };
      UserDefaultsStore store(storePath);
      WinterWallpaperManager childManager(std::make_shared<FileDesktop>(desktopFile), cache,
                                          std::nullopt, store, kSmallSize);
      for (;;) {
        (void)childManager.apply(WinterWallpaperPreset::cozyCabin);
        (void)childManager.apply(WinterWallpaperPreset::auroraPeaks);
        (void)childManager.restoreOriginalWallpapers();
      }
    }
    ::usleep(static_cast<useconds_t>(20000 + round * 7000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);

    UserDefaultsStore store(storePath);
    EXPECT_FALSE(store.keptAsidePath().has_value());
    std::ifstream in(desktopFile);
    const auto desktop = nlohmann::json::parse(in, nullptr, false);
    ASSERT_FALSE(desktop.is_discarded());
    WinterWallpaperManager reader(workspace, cache, std::nullopt, store, kSmallSize);
    const auto backups = reader.loadBackups();
    for (const auto& [key, shown] : desktop.items()) {
      if (!reader.isManagedWallpaper(shown.get<std::string>())) continue;
      ASSERT_TRUE(backups.contains(key)) << "display " << key << " lost its picture";
      EXPECT_EQ(backups.at(key).path, key == "1111" ? leftPicture.string() : rightPicture.string());
      EXPECT_TRUE(reader.hasAppliedMistvaleWallpaper());
    }
  }
}

// After an apply, a display shows a picture again that is not ours: the user chose it since, and
// it becomes the display's backup, so that a restore brings back the newest picture of the
// user's. While a display shows a winter picture, its first backup stays.
TEST_F(WallpaperManagerTest, PictureChosenAfterAnApplyBecomesTheBackup) {
  struct ChangeCase {
    const char* name;
    // What the left display shows before the second apply; absent: the winter picture stays.
    std::optional<std::optional<std::filesystem::path>> leftShows;
    bool leftUnreadable;
    // The left entry after the second apply: the new picture, or the first one.
    bool leftBackupReplaced;
    bool appliedWithoutNotice;
  };
  const auto chosen = folder.path() / "pictures" / "chosen-later.png";
  const ChangeCase kCases[] = {
      {"still the winter picture", std::nullopt, false, false, true},
      {"another picture chosen", std::optional(std::optional(chosen)), false, true, true},
      {"the picture removed", std::optional(std::optional<std::filesystem::path>()), false, true,
       true},
      // What cannot be recorded is left on screen and the first backup stays.
      {"a picture that cannot be read", std::optional(std::optional(chosen)), true, false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    workspace = std::make_shared<InMemoryWallpaperWorkspace>();
    SetUp();
    defaults.values.clear();
    writeFile(chosen, 3000);
    auto manager = makeManager();
    const auto first = manager->apply(WinterWallpaperPreset::midnightPine);
    ASSERT_TRUE(first);
    const auto firstBackups = storedBackups();
    const auto chosenOptions = optionsOf(2, false, {{"style", "centered"}});
    if (c.leftShows) {
      workspace->displays[kLeft] = {*c.leftShows, chosenOptions};
    }
    if (c.leftUnreadable) workspace->unreadableDisplays = {kLeft};

    LogCapture log;
    const auto second = manager->apply(WinterWallpaperPreset::cozyCabin);
    EXPECT_EQ(second.has_value(), c.appliedWithoutNotice);
    if (!second) {
      EXPECT_EQ(second.error().kind, WinterWallpaperError::Kind::originalNotKept);
    }
    auto expected = firstBackups;
    if (c.leftBackupReplaced) {
      const auto& shown = *c.leftShows;
      expected[std::to_string(kLeft)] = SavedScreenWallpaper{
          shown ? shown->string() : std::string(), 2, false, {{"style", "centered"}}};
      EXPECT_NE(log.text().find("replaces the backup"), std::string::npos) << log.text();
    }
    EXPECT_EQ(storedBackups(), expected);
    // The other display changes either way.
    EXPECT_EQ(workspace->displays[kRight].picture, cache / "mistvale-cozyCabin-2560x1600-v1.png");

    workspace->unreadableDisplays.clear();
    // A picture chosen after the winter one, whether recorded or not, is the user's: the
    // restore leaves it on screen (and counts it as chosen when it was never recorded).
    const bool leftChosenUnrecorded = c.leftShows && !c.leftBackupReplaced;
    EXPECT_EQ(manager->restoreOriginalWallpapers(),
              (WallpaperRestoreResult{true, leftChosenUnrecorded ? 1 : 2, 0, 0, 0, 0,
                                      leftChosenUnrecorded ? 1 : 0}));
    const auto& left = workspace->displays[kLeft];
    if (c.leftShows) {
      EXPECT_EQ(left.picture, *c.leftShows);
      EXPECT_EQ(left.options, chosenOptions);
    } else {
      EXPECT_EQ(left.picture, leftPicture);
    }
    EXPECT_EQ(workspace->displays[kRight].picture, rightPicture);
  }
}

// Restore and quit give back only what still shows a winter picture: a display showing a
// picture the user chose after the apply keeps it, and its backup is let go.
TEST_F(WallpaperManagerTest, RestoreLeavesAlonePicturesChosenAfterTheApply) {
  const auto chosen = folder.path() / "pictures" / "chosen.png";
  writeFile(chosen, 3000);
  auto manager = makeManager();
  ASSERT_TRUE(manager->apply(WinterWallpaperPreset::midnightPine));
  const auto chosenOptions = optionsOf(2, false, {{"style", "centered"}});
  workspace->displays[kRight] = {chosen, chosenOptions};
  workspace->calls.clear();
  LogCapture log;
  EXPECT_EQ(manager->restoreOriginalWallpapers(), (WallpaperRestoreResult{true, 1, 0, 0, 0, 0, 1}));
  EXPECT_EQ(workspace->displays[kLeft].picture, leftPicture);
  EXPECT_EQ(workspace->displays[kRight].picture, chosen);
  EXPECT_EQ(workspace->displays[kRight].options, chosenOptions);
  ASSERT_EQ(workspace->calls.size(), 1u);
  EXPECT_EQ(workspace->calls[0].displayID, kLeft);
  EXPECT_TRUE(storedBackups().empty());
  EXPECT_FALSE(manager->hasAppliedMistvaleWallpaper());
  EXPECT_NE(log.text().find("it is left as it is"), std::string::npos) << log.text();
}

// The user's picture has a Latin-1 file name (set with feh, or by GNOME through an escaped URI):
// the apply stores its backup in the settings file and in the copy beside the originals without
// a throw, and the restore of a later run gives the display that exact file back, whether the
// backup comes from the settings file or, with that lost, from the copy.
TEST_F(WallpaperManagerTest, PictureWhoseNameIsNotUtf8ComesBackByteForByte) {
  for (const bool settingsLost : {false, true}) {
    SCOPED_TRACE(settingsLost ? "settings file lost" : "settings file kept");
    const auto run = folder.path() / (settingsLost ? "lost" : "kept");
    const auto latin1 = run / "Bilder" / "\xe9t\xe9 \xe0 Nice.png";
    const std::string latin1Style = "centr\xe9";
    writeFile(latin1, 2000);
    workspace = std::make_shared<InMemoryWallpaperWorkspace>();
    workspace->addDisplay(kLeft, latin1, optionsOf(2, false, {{"style", latin1Style}}));
    workspace->addDisplay(kRight, rightPicture, kFill);
    const auto settingsFile = run / "config" / "user-defaults.json";
    const auto originals = run / "desktop-originals";
    const auto makeRun = [&](UserDefaults& store) {
      return std::make_unique<WinterWallpaperManager>(workspace, cache, std::nullopt, store,
                                                      kSmallSize, renderWallpaper, originals);
    };
    {
      UserDefaultsStore store(settingsFile);
      auto manager = makeRun(store);
      // A throw (dumping the name) fails the test as well.
      const auto applied = manager->apply(WinterWallpaperPreset::midnightPine);
      ASSERT_TRUE(applied) << applied.error().description();
      ASSERT_NE(workspace->displays[kLeft].picture, latin1);
    }
    if (settingsLost) std::filesystem::remove(settingsFile);

    UserDefaultsStore store(settingsFile);
    auto relaunched = makeRun(store);
    workspace->calls.clear();
    EXPECT_EQ(relaunched->restoreOriginalWallpapers(), (WallpaperRestoreResult{true, 2, 0, 0}));
    EXPECT_EQ(workspace->displays[kLeft].picture, latin1);
    EXPECT_EQ(workspace->displays[kLeft].options, optionsOf(2, false, {{"style", latin1Style}}));
    EXPECT_EQ(workspace->displays[kRight].picture, rightPicture);
    ASSERT_EQ(workspace->calls.size(), 2u);
    EXPECT_EQ(workspace->calls[0].file.native(), latin1.native());
  }
}

// A set the desktop did not confirm may still land: the display keeps its backup, Restore stays
// available, and nothing more is asked of the desktop in that apply or restore.
TEST_F(WallpaperManagerTest, UnconfirmedSetKeepsTheBackupAndEndsTheWork) {
  enum class Step { apply, restore };
  for (const Step step : {Step::apply, Step::restore}) {
    SCOPED_TRACE(step == Step::apply ? "apply" : "restore");
    workspace = std::make_shared<InMemoryWallpaperWorkspace>();
    defaults.values.clear();
    SetUp();
    auto manager = makeManager();
    if (step == Step::restore) {
      ASSERT_TRUE(manager->apply(WinterWallpaperPreset::midnightPine));
    }
    const auto before = storedBackups();
    workspace->unconfirmedDisplays = {kLeft};
    workspace->calls.clear();
    const int begun = workspace->workBegun;
    if (step == Step::apply) {
      const auto applied = manager->apply(WinterWallpaperPreset::cozyCabin);
      ASSERT_FALSE(applied);
      EXPECT_EQ(applied.error().kind, WinterWallpaperError::Kind::unconfirmed);
      // The left display may show the winter picture: its backup stays; the right one was not
      // asked, so its backup is let go again.
      const auto backups = storedBackups();
      EXPECT_TRUE(backups.contains(std::to_string(kLeft)));
      EXPECT_FALSE(backups.contains(std::to_string(kRight)));
      EXPECT_EQ(manager->activePreset(), std::nullopt);
    } else {
      EXPECT_EQ(manager->restoreOriginalWallpapers(),
                (WallpaperRestoreResult{true, 0, 0, 0, 0, 2, 0}));
      EXPECT_EQ(storedBackups(), before);
    }
    EXPECT_EQ(workspace->workBegun, begun + 1);
    ASSERT_EQ(workspace->calls.size(), 1u);
    EXPECT_EQ(workspace->calls[0].displayID, kLeft);
    EXPECT_TRUE(manager->hasAppliedMistvaleWallpaper());
    EXPECT_EQ(defaults.value(WinterWallpaperManager::hasAppliedKey), true);

    // The desktop answers again: a restore gives both displays their own pictures back.
    workspace->unconfirmedDisplays.clear();
    EXPECT_EQ(manager->restoreOriginalWallpapers().unconfirmedCount, 0);
    EXPECT_EQ(workspace->displays[kLeft].picture, leftPicture);
    EXPECT_EQ(workspace->displays[kRight].picture, rightPicture);
    EXPECT_TRUE(storedBackups().empty());
    EXPECT_FALSE(manager->hasAppliedMistvaleWallpaper());
  }
}

// The deadline of a restore reaches the desktop, which bounds its calls by it.
TEST_F(WallpaperManagerTest, RestoreHandsItsDeadlineToTheDesktop) {
  auto manager = makeManager();
  ASSERT_TRUE(manager->apply(WinterWallpaperPreset::midnightPine));
  EXPECT_EQ(workspace->lastDeadline, std::nullopt);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  (void)manager->restoreOriginalWallpapers(deadline);
  EXPECT_EQ(workspace->lastDeadline, deadline);
}

// One user on two X displays: both number their monitors alike, so each display's backups are
// kept under its own X display and a restore on one never brings the other's picture. A key
// stored before backups knew their X display is read as the current display's.
TEST_F(WallpaperManagerTest, BackupsOfTwoXDisplaysStayApart) {
  workspace->scope = ":224";
  auto other = std::make_shared<InMemoryWallpaperWorkspace>();
  other->scope = ":225";
  const auto otherPicture = folder.path() / "pictures" / "other-session.png";
  writeFile(otherPicture, 2000);
  other->addDisplay(kLeft, otherPicture, kFill);
  auto manager = makeManager();
  WinterWallpaperManager otherManager(other, cache, std::nullopt, defaults, kSmallSize);
  ASSERT_TRUE(manager->apply(WinterWallpaperPreset::midnightPine));
  ASSERT_TRUE(otherManager.apply(WinterWallpaperPreset::cozyCabin));
  const auto keyOf = [](const char* scope, std::uint32_t id) {
    return std::string(scope) + "/" + std::to_string(id);
  };
  auto stored = storedBackups();
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored.at(keyOf(":224", kLeft)).path, leftPicture.string());
  EXPECT_EQ(stored.at(keyOf(":225", kLeft)).path, otherPicture.string());

  EXPECT_EQ(manager->restoreOriginalWallpapers(), (WallpaperRestoreResult{true, 2, 0, 0}));
  EXPECT_EQ(workspace->displays[kLeft].picture, leftPicture);
  EXPECT_EQ(other->displays[kLeft].picture, cache / "mistvale-cozyCabin-2560x1600-v1.png");
  EXPECT_FALSE(manager->hasAppliedMistvaleWallpaper());
  stored = storedBackups();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_TRUE(stored.contains(keyOf(":225", kLeft)));
  // The other display's backup is its own: it does not make this display read as applied.
  EXPECT_FALSE(makeManager()->hasAppliedMistvaleWallpaper());
  EXPECT_EQ(otherManager.restoreOriginalWallpapers(), (WallpaperRestoreResult{true, 1, 0, 0}));
  EXPECT_EQ(other->displays[kLeft].picture, otherPicture);

  // A map of an earlier version, keyed by display number alone, belongs to the display that
  // reads it.
  ASSERT_TRUE(manager->apply(WinterWallpaperPreset::auroraPeaks));
  WallpaperBackupMap earlier;
  earlier[std::to_string(kLeft)] = SavedScreenWallpaper{leftPicture.string(), 1, false, {}};
  earlier[std::to_string(kRight)] = SavedScreenWallpaper{rightPicture.string(), {}, {}, {}};
  ASSERT_TRUE(defaults.setValue(WinterWallpaperManager::originalBackupsKey,
                                encodeWallpaperBackups(earlier)));
  EXPECT_EQ(makeManager()->restoreOriginalWallpapers(), (WallpaperRestoreResult{true, 2, 0, 0}));
  EXPECT_EQ(workspace->displays[kLeft].picture, leftPicture);
  EXPECT_EQ(workspace->displays[kRight].picture, rightPicture);
  EXPECT_FALSE(defaults.contains(WinterWallpaperManager::originalBackupsKey));
}

// Snapshots of the user's pictures kept in the originals folder go once no backup names them:
// the one a re-recording replaced, and the restored ones. A picture of the user's own outside
// the folder, and a snapshot that no backup ever named, are never touched.
TEST_F(WallpaperManagerTest, SnapshotsNoBackupNamesAnyMoreAreDeleted) {
  const auto originals = folder.path() / "originals";
  const auto first = originals / "display-1111-aaaa.png";
  const auto second = originals / "display-1111-bbbb.png";
  const auto stray = originals / "display-3333-cccc.png";
  for (const auto& file : {first, second, stray})
    writeFile(file, 500);
  workspace->displays[kLeft].picture = first;
  WinterWallpaperManager manager(workspace, cache, std::nullopt, defaults, kSmallSize,
                                 renderWallpaper, originals);
  ASSERT_TRUE(manager.apply(WinterWallpaperPreset::midnightPine));
  EXPECT_TRUE(std::filesystem::exists(first));

  // The user sets another picture: it is kept anew, and the snapshot it replaces goes once the
  // new backups are stored.
  workspace->displays[kLeft].picture = second;
  ASSERT_TRUE(manager.apply(WinterWallpaperPreset::cozyCabin));
  EXPECT_EQ(storedBackups().at(std::to_string(kLeft)).path, second.string());
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_TRUE(std::filesystem::exists(second));

  EXPECT_EQ(manager.restoreOriginalWallpapers(), (WallpaperRestoreResult{true, 2, 0, 0}));
  EXPECT_EQ(workspace->displays[kLeft].picture, second);
  EXPECT_FALSE(std::filesystem::exists(second));
  EXPECT_TRUE(std::filesystem::exists(stray));
  EXPECT_TRUE(std::filesystem::exists(rightPicture));
  EXPECT_TRUE(std::filesystem::exists(originals / WinterWallpaperManager::kBackupCopyName));
}

// The backups in the user defaults are lost after an apply (a settings file that could not be
// read starts empty, or the stored map itself is unreadable). The displays still show winter
// pictures: the next apply records none of them as the user's, and the next apply or restore
// takes the backups back from their copy in the originals folder when there is one, so that a
// restore brings back the user's pictures.
TEST_F(WallpaperManagerTest, LostBackupsAreTakenBackFromTheirCopyNeverFromTheScreen) {
  enum class Loss { settingsFileLost, mapUnreadable };
  // A copy that is a FIFO must not make the manager wait for a writer.
  enum class Copy { kept, none, unreadable, fifo };
  struct LossCase {
    const char* name;
    Loss loss;
    Copy copy;
    // Another apply before the restore, or the restore right after the relaunch.
    bool applyAgain;
    bool restored;
  };
  const LossCase kCases[] = {
      {"settings lost, copy kept", Loss::settingsFileLost, Copy::kept, true, true},
      {"settings lost, copy kept, restore at once", Loss::settingsFileLost, Copy::kept, false,
       true},
      {"map unreadable, copy kept", Loss::mapUnreadable, Copy::kept, true, true},
      {"settings lost, no copy", Loss::settingsFileLost, Copy::none, true, false},
      {"settings lost, copy unreadable", Loss::settingsFileLost, Copy::unreadable, true, false},
      {"settings lost, copy unreadable, restore at once", Loss::settingsFileLost, Copy::unreadable,
       false, false},
      {"settings lost, copy a FIFO", Loss::settingsFileLost, Copy::fifo, true, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    workspace = std::make_shared<InMemoryWallpaperWorkspace>();
    SetUp();
    defaults.values.clear();
    const auto originals = folder.path() / c.name / "desktop-originals";
    const auto makeWithCopy = [&] {
      return std::make_unique<WinterWallpaperManager>(
          workspace, cache, std::nullopt, defaults, kSmallSize, renderWallpaper,
          c.copy == Copy::none ? std::nullopt : std::optional(originals));
    };
    const auto first = makeWithCopy()->apply(WinterWallpaperPreset::midnightPine);
    ASSERT_TRUE(first);
    const auto firstBackups = storedBackups();
    ASSERT_EQ(firstBackups.size(), 2u);
    if (c.copy != Copy::none) {
      const auto copy = originals / WinterWallpaperManager::kBackupCopyName;
      struct stat status {};
      ASSERT_EQ(::stat(copy.c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 07777, 0600u);
      ASSERT_EQ(::stat(originals.c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 07777, 0700u);
      if (c.copy == Copy::unreadable) std::ofstream(copy) << "{\"1111\":";
      if (c.copy == Copy::fifo) {
        std::filesystem::remove(copy);
        ASSERT_EQ(::mkfifo(copy.c_str(), 0600), 0);
      }
    }
    if (c.loss == Loss::settingsFileLost) {
      defaults.values.clear();
    } else {
      defaults.values[std::string(WinterWallpaperManager::originalBackupsKey)] = "not a map";
    }

    auto relaunched = makeWithCopy();
    // Restore stays offered while the copy holds the backups.
    if (c.loss == Loss::settingsFileLost) {
      EXPECT_EQ(relaunched->hasAppliedMistvaleWallpaper(), c.restored);
    }
    auto shown = first.value();
    if (c.applyAgain) {
      const auto second = relaunched->apply(WinterWallpaperPreset::cozyCabin);
      ASSERT_TRUE(second) << second.error().description();
      shown = second.value();
      // Never a winter picture recorded as the user's.
      for (const auto& [key, saved] : storedBackups())
        EXPECT_FALSE(relaunched->isManagedWallpaper(saved.path)) << key;
      EXPECT_EQ(storedBackups(), c.restored ? firstBackups : WallpaperBackupMap{});
    }

    const auto restored = relaunched->restoreOriginalWallpapers();
    EXPECT_EQ(restored.hadBackup, c.restored);
    if (c.restored) {
      EXPECT_EQ(workspace->displays[kLeft].picture, leftPicture);
      EXPECT_EQ(workspace->displays[kLeft].options, optionsOf(1, false, {{"style", "stretched"}}));
      EXPECT_EQ(workspace->displays[kRight].picture, rightPicture);
    } else {
      EXPECT_EQ(workspace->displays[kLeft].picture, shown);
    }
    EXPECT_FALSE(relaunched->hasAppliedMistvaleWallpaper());
  }
}

// The originals folder and its files are the user's alone; an earlier version's modes are
// mended at start, links and what is not a regular file left alone.
TEST(WallpaperOriginalsFolder, ModesAreMendedToTheUsersAlone) {
  TemporaryDirectory folder("mistvale-wallpaper-originals");
  const auto originals = folder.path() / "desktop-originals";
  std::filesystem::create_directories(originals / "inner");
  ::chmod(originals.c_str(), 0755);
  ::chmod((originals / "inner").c_str(), 0755);
  struct FileCase {
    const char* name;
    mode_t before;
  };
  const FileCase kFiles[] = {
      {"display-1.png", 0644}, {"display-2-1.png", 0600}, {"display-backups.json", 0666}};
  for (const auto& file : kFiles) {
    std::ofstream(originals / file.name) << "x";
    ::chmod((originals / file.name).c_str(), file.before);
  }
  const auto outside = folder.path() / "outside.png";
  std::ofstream(outside) << "x";
  ::chmod(outside.c_str(), 0644);
  std::filesystem::create_symlink(outside, originals / "link.png");

  LogCapture log;
  EXPECT_EQ(protectWallpaperOriginals(originals), 3u);
  const auto modeOf = [](const std::filesystem::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0u;
  };
  EXPECT_EQ(modeOf(originals), 0700u);
  for (const auto& file : kFiles)
    EXPECT_EQ(modeOf(originals / file.name), 0600u) << file.name;
  EXPECT_EQ(modeOf(originals / "inner"), 0755u);
  EXPECT_EQ(modeOf(outside), 0644u);
  EXPECT_NE(log.text().find("display-1.png was mode 0644, now 0600"), std::string::npos)
      << log.text();
  // Once mended, nothing is left to do; a missing folder has nothing to mend.
  EXPECT_EQ(protectWallpaperOriginals(originals), 0u);
  EXPECT_EQ(protectWallpaperOriginals(folder.path() / "missing"), 0u);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing"));
}
}  // namespace
}  // namespace mistvale
