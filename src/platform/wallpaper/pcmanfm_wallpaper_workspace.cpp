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

#include "core/base/regular_file.h"

extern char** environ;

namespace mistvale {
namespace {

constexpr std::array kLxdeModes = {"color", "stretch", "fit", "crop", "center", "tile", "screen"};
constexpr std::array kLxqtModes = {"color", "stretch", "fit", "center", "tile", "zoom"};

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

WinterWallpaperError failure(PcmanfmWallpaperWorkspace::Flavour flavour, std::string message) {
  return WinterWallpaperError::desktop(
      "PcmanfmWallpaperWorkspace(" + std::string(PcmanfmWallpaperWorkspace::programName(flavour)) +
      "): " + std::move(message));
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
    std::map<std::string, std::string> environment, std::chrono::milliseconds limit) {
  return [environment = std::move(environment),
          limit](const std::vector<std::string>& arguments) -> Result<void> {
    if (arguments.empty()) return makeError("no program given");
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
      return makeError("could not start " + arguments[0] + ": " + std::strerror(spawned));
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
      const pid_t ended = ::waitpid(pid, &status, WNOHANG);
      if (ended == pid) break;
      if (ended < 0 && errno != EINTR) return makeError("lost " + arguments[0] + " while waiting");
      if (std::chrono::steady_clock::now() >= deadline) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return makeError(arguments[0] + " did not finish within " + std::to_string(limit.count()) +
                         " ms and was stopped");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      return makeError(arguments[0] + " failed (status " + std::to_string(status) + ")");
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
  // pcmanfm falls back to the [desktop] group of its pcmanfm.conf, which it reads but never
  // keeps pictures in: only the user's own file is read for it.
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
  if (g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_NONE, nullptr) == FALSE) {
    g_key_file_free(keys);
    return std::nullopt;
  }
  for (auto [key, target] :
       {std::pair{"wallpaper", &shown.picture}, std::pair{"wallpaper_mode", &shown.mode}}) {
    if (gchar* value = g_key_file_get_string(keys, "*", key, nullptr)) {
      *target = value;
      g_free(value);
    }
  }
  g_key_file_free(keys);
  return shown;
}

std::optional<PcmanfmWallpaperWorkspace::Shown> PcmanfmWallpaperWorkspace::readShown() const {
  const auto profile = options_.findProfile();
  if (!profile || !safeProfile(*profile)) return std::nullopt;
  const auto file = readSettingsFile(*profile);
  if (!file) return std::nullopt;
  return readShownFrom(*file);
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
  if (auto ran = options_.run(arguments); !ran) return failure(flavour, ran.error().message);

  // The desktop takes the picture after the program has ended: it counts once the settings
  // file says so.
  const auto settings = settingsFile(*profile);
  const auto deadline = std::chrono::steady_clock::now() + options_.settleLimit;
  for (;;) {
    if (const auto shown = readShownFrom(settings)) {
      const bool taken = file.empty() ? shown->mode == "color" : shown->picture == file.string();
      if (taken) return {};
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return failure(flavour,
                 "the desktop did not take " +
                     (file.empty() ? std::string("its colour background") : file.string()) + " (" +
                     settings.string() + " does not name it)");
}

}  // namespace mistvale
