#include "platform/wallpaper/pcmanfm_wallpaper_workspace.h"

#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSettings>
#include <QString>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <thread>
#include <utility>

#include "core/base/log.h"
#include "core/base/regular_file.h"

extern char** environ;

namespace mistvale {
namespace {

constexpr std::array kLxdeModes = {"color", "stretch", "fit", "crop", "center", "tile", "screen"};
constexpr std::array kLxqtModes = {"color", "stretch", "fit", "center", "tile", "zoom"};
// LXDE's group of desktop settings in the user's desktop-items file, and in pcmanfm.conf.
constexpr const char* kLxdeItemsGroup = "*";
constexpr const char* kLxdeDefaultGroup = "desktop";

// An LXDE mode as pcmanfm takes it: older files give the number of one of the first five
// modes; anything it does not know is its colour mode.
std::string lxdeModeName(const char* stored) {
  if (stored == nullptr) return "color";
  const std::string mode(stored);
  if (!mode.empty() && mode.front() >= '0' && mode.front() <= '9') {
    constexpr std::array kNumbered = {"color", "stretch", "fit", "center", "tile"};
    const auto number = static_cast<std::size_t>(std::atoi(mode.c_str()));
    return number < kNumbered.size() ? kNumbered[number] : "color";
  }
  return std::find(kLxdeModes.begin(), kLxdeModes.end(), mode) != kLxdeModes.end() ? mode : "color";
}

// The string value of a key, or absent.
std::optional<std::string> keyFileString(GKeyFile* keys, const char* group, const char* key) {
  gchar* value = g_key_file_get_string(keys, group, key, nullptr);
  if (value == nullptr) return std::nullopt;
  std::string text(value);
  g_free(value);
  return text;
}

// More than the command line and environment of any process the kernel starts with the usual
// 8 MiB stack limit (it takes at most a quarter of the stack for both).
constexpr std::size_t kLargestProcFile = std::size_t{4} << 20;

// The whole of a small file under /proc; empty when it cannot be read. A process that ends
// between the opening and the reading of its file fails the read (ESRCH), which a stream
// would throw for.
std::string readProcFile(const std::filesystem::path& path) {
  auto file = readRegularFile(path, kLargestProcFile);
  return file.outcome == RegularFileText::Outcome::read ? std::move(file.text) : std::string();
}

std::vector<std::string> splitNul(const std::string& text) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  while (start < text.size()) {
    const auto end = text.find('\0', start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

// The --profile of a desktop's command line, or "default".
std::string profileOf(const std::vector<std::string>& arguments) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.starts_with("--profile=")) return argument.substr(10);
    if ((argument == "--profile" || argument == "-p") && i + 1 < arguments.size()) {
      return arguments[i + 1];
    }
    if (argument.starts_with("-p") && argument.size() > 2 && argument[2] != '-') {
      return argument.substr(2);
    }
  }
  return "default";
}

// A display name without its screen number (":0.0" and ":0" are the same desktop).
std::string displayWithoutScreen(std::string display) {
  const auto colon = display.rfind(':');
  const auto dot = display.rfind('.');
  if (colon != std::string::npos && dot != std::string::npos && dot > colon) display.resize(dot);
  return display;
}

// A profile names a folder below the configuration folder: nothing that leaves it.
bool safeProfile(const std::string& profile) {
  return !profile.empty() && profile != "." && profile != ".." &&
         profile.find('/') == std::string::npos;
}

std::string where(PcmanfmWallpaperWorkspace::Flavour flavour) {
  return "PcmanfmWallpaperWorkspace(" +
         std::string(PcmanfmWallpaperWorkspace::programName(flavour)) + "): ";
}

WinterWallpaperError failure(PcmanfmWallpaperWorkspace::Flavour flavour, std::string message) {
  return WinterWallpaperError::desktop(where(flavour) + std::move(message));
}

}  // namespace

PcmanfmWallpaperWorkspace::PcmanfmWallpaperWorkspace(Options options)
    : options_(std::move(options)) {}

const char* PcmanfmWallpaperWorkspace::programName(Flavour flavour) {
  return flavour == Flavour::lxqt ? "pcmanfm-qt" : "pcmanfm";
}

PcmanfmWallpaperWorkspace::ProfileFinder PcmanfmWallpaperWorkspace::runningDesktopProfile(
    Flavour flavour, std::string display, std::filesystem::path processes) {
  return [flavour, display = std::move(display),
          processes = std::move(processes)]() -> std::optional<std::string> {
    const std::string program = programName(flavour);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(processes, error)) {
      const std::string name = entry.path().filename().string();
      if (name.empty() || !std::all_of(name.begin(), name.end(),
                                       [](unsigned char c) { return c >= '0' && c <= '9'; })) {
        continue;
      }
      struct stat status {};
      if (::stat(entry.path().c_str(), &status) != 0 || status.st_uid != ::getuid()) continue;
      const auto arguments = splitNul(readProcFile(entry.path() / "cmdline"));
      if (arguments.empty()) continue;
      if (std::filesystem::path(arguments[0]).filename() != program) continue;
      if (std::find(arguments.begin(), arguments.end(), "--desktop") == arguments.end()) continue;
      const auto environment = splitNul(readProcFile(entry.path() / "environ"));
      const bool sameDisplay =
          std::any_of(environment.begin(), environment.end(), [&](const std::string& variable) {
            return variable.starts_with("DISPLAY=") &&
                   displayWithoutScreen(variable.substr(8)) == displayWithoutScreen(display);
          });
      if (!sameDisplay) continue;
      return profileOf(arguments);
    }
    return std::nullopt;
  };
}

PcmanfmWallpaperWorkspace::ProgramRunner PcmanfmWallpaperWorkspace::spawnRunner(
    std::map<std::string, std::string> environment) {
  return [environment = std::move(environment)](
             const std::vector<std::string>& arguments,
             std::chrono::steady_clock::time_point deadline) -> WallpaperResult<void> {
    const auto failed = [](std::string message) {
      return WinterWallpaperError::desktop(std::move(message));
    };
    if (arguments.empty()) return failed("no program given");
    // The environment: this process's, with the given variables replacing theirs.
    std::vector<std::string> variables;
    for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
      const std::string text(*variable);
      const auto name = text.substr(0, text.find('='));
      if (!environment.contains(name)) variables.push_back(text);
    }
    for (const auto& [name, value] : environment)
      variables.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& variable : variables)
      envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<std::string> copies(arguments);
    std::vector<char*> argv;
    for (auto& argument : copies)
      argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const int fd : {0, 1, 2}) {
      posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      return failed("could not start " + arguments[0] + ": " + std::strerror(spawned));
    }
    const auto started = std::chrono::steady_clock::now();
    int status = 0;
    for (;;) {
      const pid_t ended = ::waitpid(pid, &status, WNOHANG);
      if (ended == pid) break;
      if (ended < 0 && errno != EINTR) return failed("lost " + arguments[0] + " while waiting");
      if (const auto now = std::chrono::steady_clock::now(); now >= deadline) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - started);
        return WinterWallpaperError::unconfirmed(arguments[0] + " did not finish within " +
                                                 std::to_string(waited.count()) +
                                                 " ms and was stopped");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      return failed(arguments[0] + " failed (status " + std::to_string(status) + ")");
    }
    return {};
  };
}

std::filesystem::path PcmanfmWallpaperWorkspace::packageDefaultsFolder(Flavour flavour) {
  return flavour == Flavour::lxqt ? std::filesystem::path("/usr/share/pcmanfm-qt")
                                  : std::filesystem::path();
}

std::filesystem::path PcmanfmWallpaperWorkspace::settingsFileBelow(
    const std::filesystem::path& folder, const std::string& profile) const {
  if (options_.flavour == Flavour::lxqt) {
    return folder / "pcmanfm-qt" / profile / "settings.conf";
  }
  return folder / "pcmanfm" / profile / "desktop-items-0.conf";
}

std::filesystem::path PcmanfmWallpaperWorkspace::settingsFile(const std::string& profile) const {
  return settingsFileBelow(options_.configHome, profile);
}

std::optional<std::filesystem::path> PcmanfmWallpaperWorkspace::readSettingsFile(
    const std::string& profile) const {
  // pcmanfm's fallback, its pcmanfm.conf files, is read by readLxdeDefault().
  if (options_.flavour == Flavour::lxde) return settingsFile(profile);
  std::vector<std::filesystem::path> candidates{settingsFile(profile)};
  for (const auto& folder : options_.systemConfigDirs)
    candidates.push_back(settingsFileBelow(folder, profile));
  if (!options_.packageDefaults.empty()) {
    candidates.push_back(options_.packageDefaults / profile / settingsFile(profile).filename());
  }
  std::error_code error;
  for (const auto& candidate : candidates) {
    // pcmanfm-qt settles on the first profile folder that exists, with or without its file.
    if (std::filesystem::is_directory(candidate.parent_path(), error)) return candidate;
  }
  return std::nullopt;
}

std::optional<PcmanfmWallpaperWorkspace::Shown> PcmanfmWallpaperWorkspace::readShownFrom(
    const std::filesystem::path& file) const {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
  Shown shown;
  if (options_.flavour == Flavour::lxqt) {
    // Read as pcmanfm-qt reads it, with Qt's own settings reader.
    QSettings settings(QString::fromStdString(file.string()), QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) return std::nullopt;
    settings.beginGroup(QStringLiteral("Desktop"));
    shown.picture = settings.value(QStringLiteral("Wallpaper")).toString().toStdString();
    shown.mode = settings.value(QStringLiteral("WallpaperMode")).toString().toStdString();
    return shown;
  }
  // Read as pcmanfm reads it, with GLib's key-file reader.
  GKeyFile* keys = g_key_file_new();
  const bool read = g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_NONE, nullptr) &&
                    g_key_file_has_group(keys, kLxdeItemsGroup);
  if (read) {
    shown.picture = keyFileString(keys, kLxdeItemsGroup, "wallpaper").value_or("");
    const auto mode = keyFileString(keys, kLxdeItemsGroup, "wallpaper_mode");
    shown.mode = lxdeModeName(mode ? mode->c_str() : nullptr);
  }
  g_key_file_free(keys);
  if (!read) return std::nullopt;
  return shown;
}

PcmanfmWallpaperWorkspace::Shown PcmanfmWallpaperWorkspace::readLxdeDefault(
    const std::string& profile) const {
  // pcmanfm reads the folders of $XDG_CONFIG_DIRS in their order, each file overriding what
  // the one before gave, and the user's own file last.
  std::vector<std::filesystem::path> files;
  for (const auto& folder : options_.systemConfigDirs)
    files.push_back(folder / "pcmanfm" / profile / "pcmanfm.conf");
  files.push_back(options_.configHome / "pcmanfm" / profile / "pcmanfm.conf");
  Shown shown{"", "color", true};
  for (const auto& file : files) {
    GKeyFile* keys = g_key_file_new();
    if (g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_NONE, nullptr) &&
        g_key_file_has_group(keys, kLxdeDefaultGroup)) {
      // A group without a picture names none; one without a mode keeps the mode before.
      shown.picture = keyFileString(keys, kLxdeDefaultGroup, "wallpaper").value_or("");
      if (const auto mode = keyFileString(keys, kLxdeDefaultGroup, "wallpaper_mode")) {
        shown.mode = lxdeModeName(mode->c_str());
      }
    }
    g_key_file_free(keys);
  }
  return shown;
}

void PcmanfmWallpaperWorkspace::forgetLxdeDesktopGroup(const std::filesystem::path& file) const {
  const std::string where = "PcmanfmWallpaperWorkspace(pcmanfm): " + file.string() + ": ";
  GKeyFile* keys = g_key_file_new();
  GError* error = nullptr;
  if (g_key_file_load_from_file(
          keys, file.c_str(),
          static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS),
          &error) &&
      g_key_file_remove_group(keys, kLxdeItemsGroup, nullptr)) {
    gsize groups = 0;
    g_strfreev(g_key_file_get_groups(keys, &groups));
    if (groups == 0) {
      if (::unlink(file.c_str()) != 0) {
        logWarning(where + "could not be removed: " + std::strerror(errno));
      }
    } else {
      gsize length = 0;
      gchar* text = g_key_file_to_data(keys, &length, nullptr);
      // Written to a new file that then replaces the old one: never half a file.
      if (g_file_set_contents(file.c_str(), text, static_cast<gssize>(length), &error) == FALSE) {
        logWarning(where + "the desktop settings stay: " + error->message);
      }
      g_free(text);
    }
  } else if (error != nullptr) {
    logWarning(where + "the desktop settings stay: " + error->message);
  }
  if (error != nullptr) g_error_free(error);
  g_key_file_free(keys);
}

std::optional<PcmanfmWallpaperWorkspace::Shown> PcmanfmWallpaperWorkspace::readShown() const {
  // What the file says is not what the desktop will show while a picture handed over is pending.
  if (gaveUp_) return std::nullopt;
  const auto profile = options_.findProfile();
  if (!profile || !safeProfile(*profile)) return std::nullopt;
  const auto file = readSettingsFile(*profile);
  if (!file) return std::nullopt;
  auto shown = readShownFrom(*file);
  if (!shown && options_.flavour == Flavour::lxde) return readLxdeDefault(*profile);
  return shown;
}

std::vector<WallpaperScreenInfo> PcmanfmWallpaperWorkspace::connectedScreens() {
  return {{kWholeDesktopDisplayID}};
}

std::optional<std::filesystem::path> PcmanfmWallpaperWorkspace::desktopImageURL(
    std::uint32_t displayID) {
  if (displayID != kWholeDesktopDisplayID) return std::nullopt;
  const auto shown = readShown();
  if (!shown || shown->picture.empty() || shown->picture.front() != '/') return std::nullopt;
  if (options_.flavour == Flavour::lxde && shown->mode == "color") return std::nullopt;
  return std::filesystem::path(shown->picture);
}

bool PcmanfmWallpaperWorkspace::showsNoPicture(std::uint32_t displayID) {
  if (displayID != kWholeDesktopDisplayID || options_.flavour != Flavour::lxde) return false;
  const auto shown = readShown();
  return shown && shown->mode == "color";
}

WallpaperPictureOptions PcmanfmWallpaperWorkspace::desktopImageOptions(std::uint32_t displayID) {
  WallpaperPictureOptions options;
  if (displayID != kWholeDesktopDisplayID) return options;
  const auto shown = readShown();
  if (!shown) return options;
  const std::string& mode = shown->mode;
  if (mode == "crop" || mode == "zoom") {
    options.imageScaling = WallpaperPictureOptions::kScaleProportionallyUpOrDown;
    options.allowClipping = true;
  } else if (mode == "fit") {
    options.imageScaling = WallpaperPictureOptions::kScaleProportionallyUpOrDown;
    options.allowClipping = false;
  } else if (mode == "stretch") {
    options.imageScaling = 1;
  } else if (mode == "center") {
    options.imageScaling = 2;
  }
  options.desktopValues[kPictureValue] = shown->picture;
  options.desktopValues[kModeValue] = mode;
  if (shown->followsDefault) options.desktopValues[kDefaultValue] = "1";
  return options;
}

bool PcmanfmWallpaperWorkspace::knownMode(const std::string& mode) const {
  if (options_.flavour == Flavour::lxqt) {
    return std::find(kLxqtModes.begin(), kLxqtModes.end(), mode) != kLxqtModes.end();
  }
  return std::find(kLxdeModes.begin(), kLxdeModes.end(), mode) != kLxdeModes.end();
}

std::string PcmanfmWallpaperWorkspace::modeFor(const WallpaperPictureOptions& options) const {
  switch (options.imageScaling.value_or(WallpaperPictureOptions::kScaleProportionallyUpOrDown)) {
    case 1: return "stretch";
    case 2: return "center";
    case 0: return "fit";
    default:
      if (!options.allowClipping.value_or(true)) return "fit";
      return options_.flavour == Flavour::lxqt ? "zoom" : "crop";
  }
}

WallpaperResult<void> PcmanfmWallpaperWorkspace::setDesktopImage(
    const std::filesystem::path& file, std::uint32_t displayID,
    const WallpaperPictureOptions& options) {
  if (displayID != kWholeDesktopDisplayID) return {};
  const Flavour flavour = options_.flavour;
  if (gaveUp_) {
    return WinterWallpaperError::unconfirmed(
        where(flavour) + "not asked: an earlier picture of this work was not taken in time");
  }
  const auto profile = options_.findProfile();
  if (!profile) return failure(flavour, "no desktop of this program runs on this display");
  if (!safeProfile(*profile)) return failure(flavour, "unusable profile name \"" + *profile + "\"");
  const auto& values = options.desktopValues;
  std::string mode = modeFor(options);
  // A backup sets back the desktop's own mode name, when the command line knows it.
  if (const auto stored = values.find(kModeValue);
      stored != values.end() && knownMode(stored->second)) {
    mode = stored->second;
  }
  std::vector<std::string> arguments{programName(flavour), "--profile=" + *profile};
  if (file.empty()) {
    // A recorded colour background: only LXDE records one.
    if (flavour != Flavour::lxde) {
      return failure(flavour, "display " + std::to_string(displayID) + ": no picture given");
    }
    mode = "color";
  } else {
    if (!file.is_absolute()) return failure(flavour, file.string() + ": not an absolute path");
    // One argument holds the option and the path: a path that begins with "-" or holds spaces,
    // quotes or "=" arrives as it is.
    arguments.push_back("--set-wallpaper=" + file.string());
  }
  arguments.push_back("--wallpaper-mode=" + mode);
  auto runUntil = std::chrono::steady_clock::now() + options_.runLimit;
  if (deadline_) runUntil = std::min(runUntil, *deadline_);
  if (auto ran = options_.run(arguments, runUntil); !ran) {
    if (ran.error().kind != WinterWallpaperError::Kind::unconfirmed) {
      return failure(flavour, ran.error().message);
    }
    gaveUp_ = true;
    handed_ = Handed{settingsFile(*profile), file};
    return WinterWallpaperError::unconfirmed(where(flavour) + ran.error().message);
  }

  // The desktop takes the picture after the program has ended: it counts once the settings
  // file says so.
  const auto settings = settingsFile(*profile);
  const auto started = std::chrono::steady_clock::now();
  if (waitUntilTaken(settings, file)) {
    handed_.reset();
    // The recorded default back on the screen (its picture, or its colour whatever picture it
    // names): the desktop follows it again.
    const auto followed = values.find(kDefaultValue);
    const auto recorded = values.find(kPictureValue);
    if (flavour == Flavour::lxde && followed != values.end() && followed->second == "1" &&
        (file.empty() || (recorded != values.end() && recorded->second == file.string()))) {
      forgetLxdeDesktopGroup(settings);
    }
    return {};
  }
  gaveUp_ = true;
  handed_ = Handed{settings, file};
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  return WinterWallpaperError::unconfirmed(
      where(flavour) + "the desktop did not take " +
      (file.empty() ? std::string("its colour background") : file.string()) + " within " +
      std::to_string(waited.count()) + " ms (" + settings.string() +
      " does not name it); it may still take it");
}

bool PcmanfmWallpaperWorkspace::waitUntilTaken(const std::filesystem::path& settings,
                                               const std::filesystem::path& file) const {
  auto deadline = std::chrono::steady_clock::now() + options_.settleLimit;
  if (deadline_) deadline = std::min(deadline, *deadline_);
  for (;;) {
    if (const auto shown = readShownFrom(settings)) {
      if (file.empty() ? shown->mode == "color" : shown->picture == file.string()) return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

void PcmanfmWallpaperWorkspace::beginWork(
    std::optional<std::chrono::steady_clock::time_point> deadline) {
  deadline_ = deadline;
  gaveUp_ = false;
  if (!handed_) return;
  // A picture handed over earlier and not taken then may land any moment (a stopped desktop
  // takes it once it runs again). Read before it lands, the desktop would seem to show the
  // user's own choice, and the restore would let the backup go just before the winter picture
  // came back: wait for it first. One that still does not land ends this work as unconfirmed
  // (nothing read, nothing set); the next work no longer waits for it.
  const Handed handed = *handed_;
  handed_.reset();
  if (!waitUntilTaken(handed.settings, handed.file)) {
    logWarning(where(options_.flavour) + "the picture handed over earlier (" +
               handed.file.string() + ") is still not taken; this apply or restore waits");
    gaveUp_ = true;
  }
}

}  // namespace mistvale
