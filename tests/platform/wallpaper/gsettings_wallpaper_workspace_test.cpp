// The GNOME desktop picture through GIO's settings with the keyfile backend and the installed
// schemas: what apply and restore write, read back by the gsettings tool as a desktop would.

#include "platform/wallpaper/gsettings_wallpaper_workspace.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/settings/user_defaults_store.h"
#include "core/wallpaper/winter_wallpaper_manager.h"
#include "support/temporary_directory.h"
#include "wallpaper/wallpaper_fakes.h"

namespace mistvale {
namespace {

using testing::InMemoryUserDefaults;
using testing::TemporaryDirectory;

// GIO picks its settings backend and the configuration folder once per process: both are set
// before the first settings object and stay for every test of this program.
const std::filesystem::path& keyfileConfigHome() {
  static TemporaryDirectory folder("mistvale-gsettings");
  static const bool set = [] {
    setenv("GSETTINGS_BACKEND", "keyfile", 1);
    setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
    return true;
  }();
  (void)set;
  return folder.path();
}

// What `gsettings get` prints for a key of a background schema (GNOME's unless named),
// without the line feed.
std::string gsettingsGet(const char* key,
                         const char* schema = GSettingsWallpaperWorkspace::kGnomeSchema) {
  const std::string command = "GSETTINGS_BACKEND=keyfile XDG_CONFIG_HOME='" +
                              keyfileConfigHome().string() + "' gsettings get " + schema + " " +
                              key;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string output;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr)
    output += buffer;
  pclose(pipe);
  while (!output.empty() && output.back() == '\n')
    output.pop_back();
  return output;
}

std::string uriOf(const std::filesystem::path& file) {
  gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  std::string text = uri;
  g_free(uri);
  return text;
}

void setString(const char* key, const std::string& value,
               const char* schema = GSettingsWallpaperWorkspace::kGnomeSchema) {
  GSettings* settings = g_settings_new(schema);
  g_settings_set_string(settings, key, value.c_str());
  g_settings_sync();
  g_object_unref(settings);
}

TEST(GSettingsWallpaper, ApplySetsBothPicturesAndRestoreBringsBackTheExactOriginals) {
  keyfileConfigHome();
  TemporaryDirectory folder("mistvale-gsettings-pictures");
  const auto light = folder.path() / "my 'light' #1.png";
  const auto dark = folder.path() / "dark.jpg";
  std::ofstream(light) << "light";
  std::ofstream(dark) << "dark";
  // The original URI is written with an escaped letter that GIO itself would not escape.
  const std::string originalURI =
      "file://" + folder.path().string() + "/my%20%27light%27%20%231.p%6Eg";
  setString("picture-uri", originalURI);
  setString("picture-uri-dark", uriOf(dark));
  setString("picture-options", "wallpaper");

  auto workspace = GSettingsWallpaperWorkspace::create(GSettingsWallpaperWorkspace::kGnomeSchema);
  ASSERT_NE(workspace, nullptr) << "the GNOME background schema is not installed";
  EXPECT_EQ(workspace->desktopImageURL(GSettingsWallpaperWorkspace::kWholeDesktopDisplayID), light);

  InMemoryUserDefaults defaults;
  WinterWallpaperManager manager(std::shared_ptr<WallpaperWorkspaceProtocol>(std::move(workspace)),
                                 folder.path() / "cache", std::nullopt, defaults,
                                 WallpaperSize{160, 100});
  const auto applied = manager.apply(WinterWallpaperPreset::cozyCabin);
  ASSERT_TRUE(applied) << applied.error().description();
  const std::string winterURI = "'" + uriOf(applied.value()) + "'";
  EXPECT_EQ(gsettingsGet("picture-uri"), winterURI);
  EXPECT_EQ(gsettingsGet("picture-uri-dark"), winterURI);
  EXPECT_EQ(gsettingsGet("picture-options"), "'zoom'");
  // One picture for every monitor: one backup.
  const auto backups = manager.loadBackups();
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(backups.begin()->first, "1");

  EXPECT_EQ(manager.restoreOriginalWallpapers(), (WallpaperRestoreResult{true, 1, 0, 0}));
  EXPECT_EQ(gsettingsGet("picture-uri"), "'" + originalURI + "'");
  EXPECT_EQ(gsettingsGet("picture-uri-dark"), "'" + uriOf(dark) + "'");
  EXPECT_EQ(gsettingsGet("picture-options"), "'wallpaper'");
}

// A picture whose file name is Latin-1 (not UTF-8), which GNOME names by an escaped URI: its
// backup is stored in the settings file and the copy beside the originals, and the restore of a
// later run sets back that exact URI.
TEST(GSettingsWallpaper, PictureWhoseNameIsNotUtf8ComesBackInTheNextRun) {
  keyfileConfigHome();
  TemporaryDirectory folder("mistvale-gsettings-latin1");
  const auto picture = folder.path() / "\xe9t\xe9 \xe0 Nice.png";
  std::ofstream(picture) << "summer";
  const std::string originalURI = uriOf(picture);
  ASSERT_NE(originalURI.find("%E9t%E9"), std::string::npos) << originalURI;
  setString("picture-uri", originalURI);
  setString("picture-options", "centered");
  const auto settingsFile = folder.path() / "config" / "user-defaults.json";
  const auto run = [&](UserDefaults& settings) {
    auto workspace = GSettingsWallpaperWorkspace::create(GSettingsWallpaperWorkspace::kGnomeSchema);
    return WinterWallpaperManager(std::shared_ptr<WallpaperWorkspaceProtocol>(std::move(workspace)),
                                  folder.path() / "cache", std::nullopt, settings,
                                  WallpaperSize{160, 100}, renderWallpaper,
                                  folder.path() / "originals");
  };
  {
    UserDefaultsStore settings(settingsFile);
    auto manager = run(settings);
    const auto applied = manager.apply(WinterWallpaperPreset::auroraPeaks);
    ASSERT_TRUE(applied) << applied.error().description();
    EXPECT_EQ(gsettingsGet("picture-uri"), "'" + uriOf(applied.value()) + "'");
    ASSERT_EQ(manager.loadBackups().size(), 1u);
    EXPECT_EQ(manager.loadBackups().begin()->second.path, picture.native());
  }
  UserDefaultsStore settings(settingsFile);
  auto manager = run(settings);
  EXPECT_EQ(manager.restoreOriginalWallpapers(), (WallpaperRestoreResult{true, 1, 0, 0}));
  EXPECT_EQ(gsettingsGet("picture-uri"), "'" + originalURI + "'");
  EXPECT_EQ(gsettingsGet("picture-options"), "'centered'");
}

// GNOME showing only its colour: an empty picture-uri with picture-options 'none'. That state
// is kept and comes back as it was.
TEST(GSettingsWallpaper, EmptyPictureIsRecordedAndComesBack) {
  keyfileConfigHome();
  TemporaryDirectory folder("mistvale-gsettings-pictures");
  setString("picture-uri", "");
  setString("picture-uri-dark", "");
  setString("picture-options", "none");

  auto workspace = GSettingsWallpaperWorkspace::create(GSettingsWallpaperWorkspace::kGnomeSchema);
  ASSERT_NE(workspace, nullptr) << "the GNOME background schema is not installed";
  constexpr auto kWhole = GSettingsWallpaperWorkspace::kWholeDesktopDisplayID;
  EXPECT_EQ(workspace->desktopImageURL(kWhole), std::nullopt);
  EXPECT_TRUE(workspace->showsNoPicture(kWhole));

  InMemoryUserDefaults defaults;
  WinterWallpaperManager manager(std::shared_ptr<WallpaperWorkspaceProtocol>(std::move(workspace)),
                                 folder.path() / "cache", std::nullopt, defaults,
                                 WallpaperSize{160, 100});
  const auto applied = manager.apply(WinterWallpaperPreset::auroraPeaks);
  ASSERT_TRUE(applied) << applied.error().description();
  EXPECT_EQ(gsettingsGet("picture-uri"), "'" + uriOf(applied.value()) + "'");
  EXPECT_EQ(gsettingsGet("picture-options"), "'zoom'");
  const auto backups = manager.loadBackups();
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(backups.begin()->second.path, "");
  EXPECT_TRUE(manager.hasAppliedMistvaleWallpaper());

  EXPECT_EQ(manager.restoreOriginalWallpapers(), (WallpaperRestoreResult{true, 1, 0, 0}));
  EXPECT_EQ(gsettingsGet("picture-uri"), "''");
  EXPECT_EQ(gsettingsGet("picture-uri-dark"), "''");
  EXPECT_EQ(gsettingsGet("picture-options"), "'none'");
  EXPECT_FALSE(manager.hasAppliedMistvaleWallpaper());
}

// GNOME's picture after an apply: chosen anew by the user in the desktop's own settings, or
// kept while the settings (and with them the backups) are lost. Restore brings back the newest
// picture of the user's, never a winter one.
TEST(GSettingsWallpaper, RestoreBringsBackTheNewestPictureOfTheUsers) {
  enum class Between { pictureChosen, backupsLost };
  struct BetweenCase {
    const char* name;
    Between between;
  };
  constexpr BetweenCase kCases[] = {
      {"picture chosen after the apply", Between::pictureChosen},
      {"backups lost after the apply", Between::backupsLost},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    keyfileConfigHome();
    TemporaryDirectory folder("mistvale-gsettings-pictures");
    const auto first = folder.path() / "first.png";
    const auto chosen = folder.path() / "chosen later.jpg";
    std::ofstream(first) << "first";
    std::ofstream(chosen) << "chosen";
    setString("picture-uri", uriOf(first));
    setString("picture-uri-dark", uriOf(first));
    setString("picture-options", "centered");

    InMemoryUserDefaults defaults;
    const auto makeManager = [&] {
      auto workspace =
          GSettingsWallpaperWorkspace::create(GSettingsWallpaperWorkspace::kGnomeSchema);
      return std::make_unique<WinterWallpaperManager>(
          std::shared_ptr<WallpaperWorkspaceProtocol>(std::move(workspace)),
          folder.path() / "cache", std::nullopt, defaults, WallpaperSize{160, 100}, renderWallpaper,
          folder.path() / "desktop-originals");
    };
    ASSERT_TRUE(makeManager()->apply(WinterWallpaperPreset::midnightPine));
    std::string expected = "'" + uriOf(first) + "'";
    if (c.between == Between::pictureChosen) {
      setString("picture-uri", uriOf(chosen));
      setString("picture-uri-dark", uriOf(chosen));
      setString("picture-options", "scaled");
      expected = "'" + uriOf(chosen) + "'";
    } else {
      defaults.values.clear();
    }

    auto manager = makeManager();
    const auto applied = manager->apply(WinterWallpaperPreset::cozyCabin);
    ASSERT_TRUE(applied) << applied.error().description();
    EXPECT_EQ(gsettingsGet("picture-uri"), "'" + uriOf(applied.value()) + "'");
    EXPECT_EQ(manager->restoreOriginalWallpapers(), (WallpaperRestoreResult{true, 1, 0, 0}));
    EXPECT_EQ(gsettingsGet("picture-uri"), expected);
    EXPECT_EQ(gsettingsGet("picture-uri-dark"), expected);
    EXPECT_EQ(gsettingsGet("picture-options"),
              c.between == Between::pictureChosen ? "'scaled'" : "'centered'");
  }
}

// MATE keeps its picture as a path in picture-filename, with styles of its own.
TEST(GSettingsWallpaper, MateTakesThePathAndRestoreBringsBackTheExactOriginal) {
  constexpr const char* kMate = GSettingsWallpaperWorkspace::kMateSchema;
  keyfileConfigHome();
  TemporaryDirectory folder("mistvale-gsettings-pictures");
  const auto own = folder.path() / "my 'own' $HOME #1.jpg";
  std::ofstream(own) << "own";
  setString("picture-filename", own.string(), kMate);
  setString("picture-options", "spanned", kMate);

  auto workspace = GSettingsWallpaperWorkspace::create(kMate);
  ASSERT_NE(workspace, nullptr) << "the MATE background schema is not installed";
  constexpr auto kWhole = GSettingsWallpaperWorkspace::kWholeDesktopDisplayID;
  EXPECT_EQ(workspace->desktopImageURL(kWhole), own);
  EXPECT_FALSE(workspace->showsNoPicture(kWhole));

  InMemoryUserDefaults defaults;
  WinterWallpaperManager manager(std::shared_ptr<WallpaperWorkspaceProtocol>(std::move(workspace)),
                                 folder.path() / "cache", std::nullopt, defaults,
                                 WallpaperSize{160, 100});
  const auto applied = manager.apply(WinterWallpaperPreset::midnightPine);
  ASSERT_TRUE(applied) << applied.error().description();
  EXPECT_EQ(gsettingsGet("picture-filename", kMate), "'" + applied.value().string() + "'");
  EXPECT_EQ(gsettingsGet("picture-options", kMate), "'zoom'");
  ASSERT_EQ(manager.loadBackups().size(), 1u);
  EXPECT_EQ(manager.loadBackups().begin()->second.path, own.string());

  EXPECT_EQ(manager.restoreOriginalWallpapers(), (WallpaperRestoreResult{true, 1, 0, 0}));
  EXPECT_EQ(gsettingsGet("picture-filename", kMate), "\"" + own.string() + "\"");
  EXPECT_EQ(gsettingsGet("picture-options", kMate), "'spanned'");

  // An empty picture-filename is MATE's colour background: recorded and set back as such.
  setString("picture-filename", "", kMate);
  auto colour = GSettingsWallpaperWorkspace::create(kMate);
  ASSERT_NE(colour, nullptr);
  EXPECT_TRUE(colour->showsNoPicture(kWhole));
  WinterWallpaperManager again(std::shared_ptr<WallpaperWorkspaceProtocol>(std::move(colour)),
                               folder.path() / "cache", std::nullopt, defaults,
                               WallpaperSize{160, 100});
  ASSERT_TRUE(again.apply(WinterWallpaperPreset::cozyCabin));
  EXPECT_NE(gsettingsGet("picture-filename", kMate), "''");
  EXPECT_EQ(again.restoreOriginalWallpapers(), (WallpaperRestoreResult{true, 1, 0, 0}));
  EXPECT_EQ(gsettingsGet("picture-filename", kMate), "''");
}

// Whether `key` holds a value of the user's rather than its schema's default.
bool userSet(const char* schema, const char* key) {
  GSettings* settings = g_settings_new(schema);
  GVariant* value = g_settings_get_user_value(settings, key);
  g_object_unref(settings);
  if (value == nullptr) return false;
  g_variant_unref(value);
  return true;
}

void resetKey(const char* schema, const char* key) {
  GSettings* settings = g_settings_new(schema);
  g_settings_reset(settings, key);
  g_settings_sync();
  g_object_unref(settings);
}

// Keys the user never set (a fresh account: GNOME's default picture, MATE's
// "${prefix}/share/..." path that names no file) are reset by the restore, not written with
// the value they showed, so that they follow their default again; keys the user set come back
// as values.
TEST(GSettingsWallpaper, KeysNeverSetAreResetByTheRestore) {
  struct DefaultCase {
    const char* name;
    const char* schema;
    std::vector<const char*> keys;
    // The picture key set by the user to a picture of theirs, or left at its default.
    bool ownPicture;
  };
  const DefaultCase kCases[] = {
      {"GNOME untouched",
       GSettingsWallpaperWorkspace::kGnomeSchema,
       {"picture-uri", "picture-uri-dark", "picture-options"},
       false},
      {"MATE untouched",
       GSettingsWallpaperWorkspace::kMateSchema,
       {"picture-filename", "picture-options"},
       false},
      {"GNOME own picture, default style",
       GSettingsWallpaperWorkspace::kGnomeSchema,
       {"picture-uri", "picture-uri-dark", "picture-options"},
       true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    keyfileConfigHome();
    TemporaryDirectory folder("mistvale-gsettings-pictures");
    const auto own = folder.path() / "own.png";
    std::ofstream(own) << "own";
    for (const char* key : c.keys)
      resetKey(c.schema, key);
    if (c.ownPicture) setString(c.keys[0], uriOf(own), c.schema);
    std::map<std::string, std::string> before;
    for (const char* key : c.keys)
      before[key] = gsettingsGet(key, c.schema);

    auto workspace = GSettingsWallpaperWorkspace::create(c.schema);
    ASSERT_NE(workspace, nullptr) << "the background schema is not installed";
    InMemoryUserDefaults defaults;
    WinterWallpaperManager manager(
        std::shared_ptr<WallpaperWorkspaceProtocol>(std::move(workspace)), folder.path() / "cache",
        std::nullopt, defaults, WallpaperSize{160, 100});
    const auto applied = manager.apply(WinterWallpaperPreset::cozyCabin);
    ASSERT_TRUE(applied) << applied.error().description();
    EXPECT_TRUE(userSet(c.schema, c.keys[0]));
    EXPECT_NE(gsettingsGet(c.keys[0], c.schema), before[c.keys[0]]);

    EXPECT_EQ(manager.restoreOriginalWallpapers(), (WallpaperRestoreResult{true, 1, 0, 0}));
    for (const char* key : c.keys) {
      SCOPED_TRACE(key);
      EXPECT_EQ(gsettingsGet(key, c.schema), before[key]);
      EXPECT_EQ(userSet(c.schema, key), c.ownPicture && key == c.keys[0]);
    }
  }
}

TEST(GSettingsWallpaper, UnknownStyleOrOtherDisplaysChangeNothingTheyShouldNot) {
  keyfileConfigHome();
  TemporaryDirectory folder("mistvale-gsettings-pictures");
  const auto picture = folder.path() / "p.png";
  std::ofstream(picture) << "p";
  setString("picture-options", "centered");
  auto workspace = GSettingsWallpaperWorkspace::create(GSettingsWallpaperWorkspace::kGnomeSchema);
  ASSERT_NE(workspace, nullptr);
  // Another display number is not this desktop's: nothing happens and nothing fails.
  ASSERT_TRUE(workspace->setDesktopImage(picture, 77, {}));
  EXPECT_EQ(gsettingsGet("picture-options"), "'centered'");
  // A style the schema does not know falls back to the portable options.
  WallpaperPictureOptions options;
  options.imageScaling = 1;
  options.desktopValues["picture-options"] = "'; rm -rf ~ #";
  ASSERT_TRUE(workspace->setDesktopImage(picture, 1, options));
  EXPECT_EQ(gsettingsGet("picture-options"), "'stretched'");
  EXPECT_EQ(GSettingsWallpaperWorkspace::create("org.example.no.such.schema"), nullptr);
}

}  // namespace
}  // namespace mistvale
