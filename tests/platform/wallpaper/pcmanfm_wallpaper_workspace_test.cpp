// The LXDE and LXQt desktop pictures over a recorded stand-in for the desktop's command line:
// the exact argument arrays the workspace starts, what it reads back from the settings files,
// and how it refuses when no desktop runs or the desktop does not take the picture. The real
// desktops are driven in pcmanfm_wallpaper_workspace_live_test.cpp.

#include "platform/wallpaper/pcmanfm_wallpaper_workspace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/wallpaper/winter_wallpaper_manager.h"
#include "support/temporary_directory.h"
#include "wallpaper/wallpaper_fakes.h"

namespace mistvale {
namespace {

using Flavour = PcmanfmWallpaperWorkspace::Flavour;
using testing::InMemoryUserDefaults;
using testing::TemporaryDirectory;

constexpr std::uint32_t kWhole = PcmanfmWallpaperWorkspace::kWholeDesktopDisplayID;

// pcmanfm's answer to its command line, recorded: every argument array, and the settings file
// written as the running desktop writes it (unless it is told to ignore the request).
struct RecordedDesktop {
  RecordedDesktop(Flavour flavour, std::filesystem::path config, std::string profile)
      : flavour(flavour), config(std::move(config)), profile(std::move(profile)) {}

  [[nodiscard]] std::filesystem::path file() const {
    return flavour == Flavour::lxqt ? config / "pcmanfm-qt" / profile / "settings.conf"
                                    : config / "pcmanfm" / profile / "desktop-items-0.conf";
  }
  void write(const std::string& picture, const std::string& mode) const {
    writeAt(file(), picture, mode);
  }
  // The settings file at `target` (the user's, the system's, the package's) as the desktop's
  // flavour writes it.
  void writeAt(const std::filesystem::path& target, const std::string& picture,
               const std::string& mode) const {
    std::filesystem::create_directories(target.parent_path());
    // pcmanfm rewrites its "*" group and keeps the places of the desktop's icons after it.
    std::string icons;
    if (flavour == Flavour::lxde) {
      std::ifstream in(target);
      bool inDesktopGroup = false;
      for (std::string line; std::getline(in, line);) {
        if (line.starts_with("[")) inDesktopGroup = line == "[*]";
        if (!inDesktopGroup) icons += line + "\n";
      }
    }
    std::ofstream out(target);
    if (flavour == Flavour::lxqt) {
      // As Qt writes a path with spaces and quotes: quoted, with its quotes escaped.
      std::string quoted;
      for (const char c : picture)
        quoted += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
      out << "[Desktop]\nWallpaper=\"" << quoted << "\"\nWallpaperMode=" << mode << "\n";
    } else {
      out << "[*]\nwallpaper_mode=" << mode << "\nwallpaper_common=1\nwallpaper=" << picture
          << "\n\n"
          << icons;
    }
  }

  PcmanfmWallpaperWorkspace::ProgramRunner runner() {
    return [this](const std::vector<std::string>& arguments,
                  std::chrono::steady_clock::time_point) -> WallpaperResult<void> {
      calls.push_back(arguments);
      if (ignore) return {};
      std::string picture;
      std::string mode;
      for (const auto& argument : arguments) {
        if (argument.starts_with("--set-wallpaper=")) picture = argument.substr(16);
        if (argument.starts_with("--wallpaper-mode=")) mode = argument.substr(17);
      }
      write(picture.empty() ? current : picture, mode);
      if (!picture.empty()) current = picture;
      return {};
    };
  }

  std::shared_ptr<PcmanfmWallpaperWorkspace> workspace(
      std::optional<std::string> runningProfile = "") {
    PcmanfmWallpaperWorkspace::Options options;
    options.flavour = flavour;
    options.configHome = config;
    options.findProfile = [this, runningProfile]() -> std::optional<std::string> {
      if (runningProfile && runningProfile->empty()) return profile;
      return runningProfile;
    };
    options.systemConfigDirs = systemConfigDirs;
    options.packageDefaults = packageDefaults;
    options.run = runner();
    options.settleLimit = std::chrono::milliseconds(200);
    return std::make_shared<PcmanfmWallpaperWorkspace>(std::move(options));
  }

  Flavour flavour;
  std::filesystem::path config;
  std::string profile;
  std::vector<std::filesystem::path> systemConfigDirs;
  std::filesystem::path packageDefaults;
  std::string current;
  bool ignore = false;
  std::vector<std::vector<std::string>> calls;
};

// Applies a winter picture over `workspace` and restores the user's, with the manager's cache
// in `folder`: the winter picture, absent when the apply failed (which fails the test).
std::optional<std::filesystem::path> applyThenRestore(
    const std::shared_ptr<PcmanfmWallpaperWorkspace>& workspace,
    const std::filesystem::path& folder) {
  InMemoryUserDefaults defaults;
  WinterWallpaperManager manager(workspace, folder / "cache", std::nullopt, defaults,
                                 WallpaperSize{160, 100});
  const auto applied = manager.apply(WinterWallpaperPreset::midnightPine);
  if (!applied) {
    ADD_FAILURE() << applied.error().description();
    return std::nullopt;
  }
  EXPECT_EQ(workspace->desktopImageURL(kWhole), applied.value());
  EXPECT_EQ(manager.restoreOriginalWallpapers(), (WallpaperRestoreResult{true, 1, 0, 0}));
  return applied.value();
}

std::string textOf(const std::filesystem::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct FlavourCase {
  const char* name;
  Flavour flavour;
  const char* program;
  const char* profile;
  const char* userMode;
  const char* winterMode;
};

TEST(PcmanfmWallpaper, ApplyAndRestoreStartExactlyTheseArgumentArrays) {
  const FlavourCase kCases[] = {
      {"LXDE", Flavour::lxde, "pcmanfm", "LXDE", "stretch", "crop"},
      {"LXQt", Flavour::lxqt, "pcmanfm-qt", "lxqt", "center", "zoom"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory folder("mistvale-pcmanfm-recorded");
    // A shell would run the command substitution and split the name: here it is one argument.
    const auto own = folder.path() / "pictures" / "-own 'pic' $(touch x) \"1\".png";
    std::filesystem::create_directories(own.parent_path());
    std::ofstream(own) << "picture";
    RecordedDesktop desktop(c.flavour, folder.path() / "config", c.profile);
    desktop.current = own.string();
    desktop.write(own.string(), c.userMode);

    auto workspace = desktop.workspace();
    EXPECT_EQ(workspace->desktopImageURL(kWhole), own);
    const auto applied = applyThenRestore(workspace, folder.path());
    ASSERT_TRUE(applied);

    const std::string profileArgument = std::string("--profile=") + c.profile;
    const std::vector<std::vector<std::string>> expected = {
        {c.program, profileArgument, "--set-wallpaper=" + applied->string(),
         std::string("--wallpaper-mode=") + c.winterMode},
        {c.program, profileArgument, "--set-wallpaper=" + own.string(),
         std::string("--wallpaper-mode=") + c.userMode},
    };
    EXPECT_EQ(desktop.calls, expected);
    EXPECT_EQ(workspace->desktopImageURL(kWhole), own);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "x"));
  }
}

// LXDE's colour mode is a desktop without a picture: recorded as such and set back as such.
TEST(PcmanfmWallpaper, LxdeColourBackgroundIsRecordedAndComesBack) {
  TemporaryDirectory folder("mistvale-pcmanfm-recorded");
  RecordedDesktop desktop(Flavour::lxde, folder.path() / "config", "LXDE");
  desktop.write("", "color");
  auto workspace = desktop.workspace();
  EXPECT_EQ(workspace->desktopImageURL(kWhole), std::nullopt);
  EXPECT_TRUE(workspace->showsNoPicture(kWhole));
  InMemoryUserDefaults defaults;
  WinterWallpaperManager manager(workspace, folder.path() / "cache", std::nullopt, defaults,
                                 WallpaperSize{160, 100});
  ASSERT_TRUE(manager.apply(WinterWallpaperPreset::cozyCabin));
  EXPECT_FALSE(workspace->showsNoPicture(kWhole));
  EXPECT_EQ(manager.restoreOriginalWallpapers(), (WallpaperRestoreResult{true, 1, 0, 0}));
  ASSERT_EQ(desktop.calls.size(), 2u);
  EXPECT_EQ(desktop.calls.back(),
            (std::vector<std::string>{"pcmanfm", "--profile=LXDE", "--wallpaper-mode=color"}));
  EXPECT_TRUE(workspace->showsNoPicture(kWhole));
}

// A user who never changed LXQt's desktop has no settings file: pcmanfm-qt reads the system's
// (the first pcmanfm-qt/<profile> folder of $XDG_CONFIG_DIRS) and at last its package's
// defaults, settling on the first profile folder there is.
// That picture is recorded and set back; the desktop then keeps it in the user's file.
TEST(PcmanfmWallpaper, WithoutAUserFileTheDesktopsOwnOrderNamesThePicture) {
  enum Where { user, userFolderOnly, firstSystem, firstSystemFolderOnly, secondSystem, package };
  struct OrderCase {
    const char* name;
    Flavour flavour;
    std::vector<Where> files;
    // Where the picture shown comes from; absent when the desktop reads no file with one.
    std::optional<Where> shown;
  };
  const OrderCase kCases[] = {
      {"LXQt package defaults", Flavour::lxqt, {package}, package},
      {"LXQt system before package", Flavour::lxqt, {secondSystem, package}, secondSystem},
      {"LXQt first system folder wins",
       Flavour::lxqt,
       {firstSystemFolderOnly, secondSystem},
       std::nullopt},
      {"LXQt user before system", Flavour::lxqt, {user, firstSystem, package}, user},
      // pcmanfm keeps no picture in a system file of this name: only the user's counts.
      {"LXDE user file", Flavour::lxde, {user, firstSystem}, user},
      {"LXDE system file only", Flavour::lxde, {userFolderOnly, secondSystem}, std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory folder("mistvale-pcmanfm-order");
    RecordedDesktop desktop(c.flavour, folder.path() / "config", "default");
    desktop.systemConfigDirs = {folder.path() / "xdg-first", folder.path() / "xdg-second"};
    desktop.packageDefaults = folder.path() / "share" / "pcmanfm-qt";
    const auto locationOf = [&](Where where) {
      const auto name = desktop.file().filename();
      const std::filesystem::path below =
          desktop.file().parent_path().lexically_relative(desktop.config);  // pcmanfm(-qt)/default
      switch (where) {
        case user:
        case userFolderOnly: return desktop.file();
        case firstSystem:
        case firstSystemFolderOnly: return desktop.systemConfigDirs[0] / below / name;
        case secondSystem: return desktop.systemConfigDirs[1] / below / name;
        case package: return desktop.packageDefaults / "default" / name;
      }
      return std::filesystem::path();
    };
    const auto pictureOf = [&](Where where) {
      return folder.path() / ("picture-" + std::to_string(static_cast<int>(where)) + ".png");
    };
    for (const Where where : c.files) {
      if (where == userFolderOnly || where == firstSystemFolderOnly) {
        std::filesystem::create_directories(locationOf(where).parent_path());
        continue;
      }
      std::ofstream(pictureOf(where)) << "picture";
      desktop.writeAt(locationOf(where), pictureOf(where).string(), "stretch");
    }
    auto workspace = desktop.workspace();
    if (!c.shown) {
      EXPECT_EQ(workspace->desktopImageURL(kWhole), std::nullopt);
      continue;
    }
    const auto shown = pictureOf(*c.shown);
    desktop.current = shown.string();
    ASSERT_EQ(workspace->desktopImageURL(kWhole), shown);
    EXPECT_EQ(workspace->desktopImageOptions(kWhole).imageScaling, 1u);

    ASSERT_TRUE(applyThenRestore(workspace, folder.path()));
    ASSERT_FALSE(desktop.calls.empty());
    EXPECT_EQ(desktop.calls.back().at(2), "--set-wallpaper=" + shown.string());
    EXPECT_EQ(desktop.calls.back().at(3), "--wallpaper-mode=stretch");
    EXPECT_EQ(workspace->desktopImageURL(kWhole), shown);
    // The system's and the package's files are only read.
    for (const Where where : c.files) {
      if (where != user && where != userFolderOnly && where != firstSystemFolderOnly) {
        EXPECT_NE(textOf(locationOf(where)).find(pictureOf(where).filename().string()),
                  std::string::npos);
      }
    }
  }
}

// Without a "*" group in the user's desktop-items file (or without the file) pcmanfm takes the
// [desktop] group of its pcmanfm.conf files: those of $XDG_CONFIG_DIRS in their order, each
// overriding the one before, then the user's. That default is recorded as such; its restore
// shows it again and then takes the "*" group the desktop wrote out of the user's file (the file
// itself when nothing else is in it), leaving whatever else the file holds.
TEST(PcmanfmWallpaper, LxdeDefaultIsReadFromTheConfFilesAndGivenBackAsTheDefault) {
  struct DefaultCase {
    const char* name;
    // The [desktop] groups' text of the first and second system folder and of the user's
    // pcmanfm.conf (empty: no such file); "@" stands for the default picture's path.
    const char* firstSystem;
    const char* secondSystem;
    const char* userConf;
    // The user's desktop-items file before the apply (empty: none).
    const char* itemsFile;
    // What the desktop shows: the default picture with this mode, or its colour (empty).
    const char* shownMode;
    // What the user's desktop-items file holds after the restore (empty: no file).
    const char* itemsAfter;
  };
  const DefaultCase kCases[] = {
      {"last system folder wins", "wallpaper=/elsewhere.png\nwallpaper_mode=fit",
       "wallpaper=@\nwallpaper_mode=stretch", "", "", "stretch", ""},
      {"older file's mode number", "", "wallpaper=@\nwallpaper_mode=3", "", "", "center", ""},
      {"user conf keeps the system mode", "wallpaper_mode=tile", "", "wallpaper=@", "", "tile", ""},
      {"user conf without a picture", "wallpaper=@\nwallpaper_mode=stretch", "",
       "wallpaper_mode=color", "", "", ""},
      {"unknown mode is the colour", "wallpaper=@\nwallpaper_mode=sideways", "", "", "", "", ""},
      {"items file of icon places only", "", "wallpaper=@\nwallpaper_mode=crop", "",
       "[Trash]\nx=10\ny=20\n", "crop", "[Trash]\nx=10\ny=20\n"},
  };
  const auto expand = [](std::string text, const std::string& picture) {
    for (std::string::size_type at; (at = text.find('@')) != std::string::npos;)
      text.replace(at, 1, picture);
    return text;
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory folder("mistvale-pcmanfm-default");
    const auto picture = folder.path() / "system default.png";
    std::ofstream(picture) << "picture";
    RecordedDesktop desktop(Flavour::lxde, folder.path() / "config", "LXDE");
    desktop.systemConfigDirs = {folder.path() / "xdg-first", folder.path() / "xdg-second"};
    const std::pair<std::filesystem::path, const char*> confs[] = {
        {desktop.systemConfigDirs[0], c.firstSystem},
        {desktop.systemConfigDirs[1], c.secondSystem},
        {desktop.config, c.userConf}};
    for (const auto& [base, text] : confs) {
      if (*text == '\0') continue;
      const auto conf = base / "pcmanfm" / "LXDE" / "pcmanfm.conf";
      std::filesystem::create_directories(conf.parent_path());
      std::ofstream(conf) << "[ui]\nview_mode=icon\n\n[desktop]\n"
                          << expand(text, picture.string()) << "\n";
    }
    if (*c.itemsFile != '\0') {
      std::filesystem::create_directories(desktop.file().parent_path());
      std::ofstream(desktop.file()) << c.itemsFile;
    }
    const bool showsPicture = *c.shownMode != '\0';
    desktop.current = showsPicture ? picture.string() : "";

    auto workspace = desktop.workspace();
    EXPECT_EQ(workspace->desktopImageURL(kWhole),
              showsPicture ? std::optional(picture) : std::nullopt);
    EXPECT_EQ(workspace->showsNoPicture(kWhole), !showsPicture);
    const auto options = workspace->desktopImageOptions(kWhole);
    EXPECT_EQ(options.desktopValues.at(PcmanfmWallpaperWorkspace::kModeValue),
              showsPicture ? c.shownMode : "color");
    EXPECT_EQ(options.desktopValues.at(PcmanfmWallpaperWorkspace::kDefaultValue), "1");

    ASSERT_TRUE(applyThenRestore(workspace, folder.path()));
    ASSERT_EQ(desktop.calls.size(), 2u);
    std::vector<std::string> restoreCall{"pcmanfm", "--profile=LXDE"};
    if (showsPicture) restoreCall.push_back("--set-wallpaper=" + picture.string());
    restoreCall.push_back(std::string("--wallpaper-mode=") +
                          (showsPicture ? c.shownMode : "color"));
    EXPECT_EQ(desktop.calls.back(), restoreCall);

    // The desktop follows its default again: no desktop settings of the user's are left.
    if (*c.itemsAfter == '\0') {
      EXPECT_FALSE(std::filesystem::exists(desktop.file()));
    } else {
      const std::string text = textOf(desktop.file());
      EXPECT_EQ(text.find("[*]"), std::string::npos) << text;
      EXPECT_NE(text.find(c.itemsAfter), std::string::npos) << text;
    }
    EXPECT_EQ(workspace->desktopImageURL(kWhole),
              showsPicture ? std::optional(picture) : std::nullopt);
    EXPECT_EQ(workspace->desktopImageOptions(kWhole), options);
    // The pcmanfm.conf files are only read.
    for (const auto& [base, text] : confs) {
      if (*text == '\0') continue;
      EXPECT_NE(
          textOf(base / "pcmanfm" / "LXDE" / "pcmanfm.conf").find(expand(text, picture.string())),
          std::string::npos);
    }
  }
}

TEST(PcmanfmWallpaper, RefusesWithoutARunningDesktopOrWhenTheDesktopIgnoresThePicture) {
  struct RefusalCase {
    const char* name;
    std::optional<std::string> runningProfile;
    bool ignore;
    std::size_t runs;
    const char* reason;
  };
  const RefusalCase kCases[] = {
      {"no desktop runs", std::nullopt, false, 0, "no desktop"},
      {"a profile that leaves the folder", std::string("../elsewhere"), false, 0, "profile"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory folder("mistvale-pcmanfm-recorded");
    const auto own = folder.path() / "own.png";
    std::ofstream(own) << "picture";
    RecordedDesktop desktop(Flavour::lxde, folder.path() / "config", "LXDE");
    desktop.write(own.string(), "fit");
    desktop.ignore = c.ignore;
    auto workspace = desktop.workspace(c.runningProfile);
    const auto set = workspace->setDesktopImage(folder.path() / "winter.png", kWhole, {});
    ASSERT_FALSE(set);
    EXPECT_NE(set.error().message.find(c.reason), std::string::npos) << set.error().message;
    EXPECT_EQ(desktop.calls.size(), c.runs);
    // The manager over such a desktop keeps nothing that would read as applied.
    InMemoryUserDefaults defaults;
    WinterWallpaperManager manager(workspace, folder.path() / "cache", std::nullopt, defaults,
                                   WallpaperSize{160, 100});
    EXPECT_FALSE(manager.apply(WinterWallpaperPreset::auroraPeaks));
    EXPECT_FALSE(manager.hasAppliedMistvaleWallpaper());
    EXPECT_TRUE(manager.loadBackups().empty());
  }
}

// A desktop that has not taken the picture when the wait ends may take it later (a stopped
// pcmanfm does once it runs again): the outcome is unknown, so the backup stays and Restore stays
// available; the rest of that apply or restore asks nothing more, and the wait ends by the
// work's deadline.
TEST(PcmanfmWallpaper, APictureNotTakenInTimeIsUnconfirmedAndKeepsTheBackup) {
  TemporaryDirectory folder("mistvale-pcmanfm-untaken");
  const auto own = folder.path() / "own.png";
  std::ofstream(own) << "picture";
  RecordedDesktop desktop(Flavour::lxde, folder.path() / "config", "LXDE");
  desktop.write(own.string(), "fit");
  desktop.ignore = true;
  auto workspace = desktop.workspace();

  workspace->beginWork(std::nullopt);
  const auto first = workspace->setDesktopImage(folder.path() / "winter.png", kWhole, {});
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().kind, WinterWallpaperError::Kind::unconfirmed) << first.error().message;
  EXPECT_NE(first.error().message.find("did not take"), std::string::npos);
  const auto second = workspace->setDesktopImage(folder.path() / "winter.png", kWhole, {});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind, WinterWallpaperError::Kind::unconfirmed);
  EXPECT_EQ(desktop.calls.size(), 1u) << "nothing more is asked once a picture was not taken";

  // The next piece of work first waits for the picture handed over (here until its deadline,
  // already past: the wait polls every 25 ms and ends at the first look). Still not taken, it
  // reads nothing (the file would show the user's picture that the pending one is about to
  // replace) and asks nothing.
  auto started = std::chrono::steady_clock::now();
  workspace->beginWork(started);
  EXPECT_EQ(workspace->desktopImageURL(kWhole), std::nullopt);
  const auto waiting = workspace->setDesktopImage(own, kWhole, {});
  ASSERT_FALSE(waiting);
  EXPECT_EQ(waiting.error().kind, WinterWallpaperError::Kind::unconfirmed);
  EXPECT_EQ(desktop.calls.size(), 1u);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));

  // The work after that no longer waits for it and asks again.
  started = std::chrono::steady_clock::now();
  workspace->beginWork(started);
  EXPECT_EQ(workspace->desktopImageURL(kWhole), own);
  EXPECT_FALSE(workspace->setDesktopImage(folder.path() / "winter.png", kWhole, {}));
  EXPECT_EQ(desktop.calls.size(), 2u);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));

  // A pending picture that lands meanwhile is what the next work reads.
  desktop.write((folder.path() / "winter.png").string(), "crop");
  workspace->beginWork(std::nullopt);
  EXPECT_EQ(workspace->desktopImageURL(kWhole), folder.path() / "winter.png");
  desktop.write(own.string(), "fit");

  // The manager over such a desktop shows no success and keeps the user's picture's backup.
  workspace = desktop.workspace();
  InMemoryUserDefaults defaults;
  WinterWallpaperManager manager(workspace, folder.path() / "cache", std::nullopt, defaults,
                                 WallpaperSize{160, 100});
  const auto applied = manager.apply(WinterWallpaperPreset::auroraPeaks);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().kind, WinterWallpaperError::Kind::unconfirmed);
  EXPECT_TRUE(manager.hasAppliedMistvaleWallpaper());
  const auto backups = manager.loadBackups();
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(backups.begin()->second.path, own.string());

  // The desktop runs again: it takes the picture handed to it, then Restore gives the user's
  // back.
  desktop.ignore = false;
  ASSERT_FALSE(desktop.calls.empty());
  std::string handed;
  for (const auto& argument : desktop.calls.back()) {
    if (argument.starts_with("--set-wallpaper=")) handed = argument.substr(16);
  }
  ASSERT_FALSE(handed.empty());
  desktop.write(handed, "crop");
  desktop.current = handed;
  EXPECT_EQ(manager.restoreOriginalWallpapers().unconfirmedCount, 0);
  EXPECT_EQ(workspace->desktopImageURL(kWhole), own);
  EXPECT_TRUE(manager.loadBackups().empty());
  EXPECT_FALSE(manager.hasAppliedMistvaleWallpaper());
}

// A process whose files cannot be read whole is passed over: one that ends between the opening
// and the reading of its command line fails the read with ESRCH (a folder in the file's place
// fails it the same way here, with EISDIR). The look-up goes on to every other process and never
// throws.
TEST(PcmanfmWallpaper, DesktopLookUpPassesOverProcessesWhoseFilesCannotBeRead) {
  TemporaryDirectory processes("mistvale-pcmanfm-proc");
  const auto process = [&](const char* pid, const std::string& commandLine,
                           const std::string& environment) {
    const auto folder = processes.path() / pid;
    std::filesystem::create_directories(folder);
    for (const auto& [name, text] : {std::pair{"cmdline", commandLine}, {"environ", environment}}) {
      if (text.empty()) {
        std::filesystem::create_directories(folder / name);
      } else {
        std::ofstream(folder / name, std::ios::binary) << text;
      }
    }
  };
  using namespace std::string_literals;
  process("100", "", "DISPLAY=:5\0"s);
  process("150", "pcmanfm\0--desktop\0--profile=Other\0"s, "");
  process("200", "/usr/bin/pcmanfm\0--desktop\0--profile=LXDE\0"s, "HOME=/h\0DISPLAY=:5.0\0"s);
  struct LookUpCase {
    const char* display;
    std::optional<std::string> profile;
  };
  const LookUpCase kCases[] = {{":5", std::string("LXDE")}, {":9", std::nullopt}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.display);
    const auto find = PcmanfmWallpaperWorkspace::runningDesktopProfile(Flavour::lxde, c.display,
                                                                       processes.path());
    std::optional<std::string> found;
    EXPECT_NO_THROW(found = find());
    EXPECT_EQ(found, c.profile);
  }
}

}  // namespace
}  // namespace mistvale
