#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/wallpaper/wallpaper_workspace_protocol.h"

namespace mistvale {

// The desktop picture of LXDE and LXQt, whose desktop window is drawn by their file manager:
// pcmanfm (LXDE) and pcmanfm-qt (LXQt). A picture is set the way the desktop itself takes one
// from outside, through the running desktop's own command line, `--set-wallpaper=<file>
// --wallpaper-mode=<mode>`, which hands both to the running instance; the program is started
// with an argument array, never through a shell. What the desktop shows is read back from the
// settings file the running desktop keeps for its profile:
//   LXDE: $XDG_CONFIG_HOME/pcmanfm/<profile>/desktop-items-0.conf, group "*", keys "wallpaper"
//         and "wallpaper_mode" (a GLib key file);
//   LXQt: $XDG_CONFIG_HOME/pcmanfm-qt/<profile>/settings.conf, group "Desktop", keys
//         "Wallpaper" and "WallpaperMode" (a Qt settings file).
// Until the user changes a setting LXQt has no such file of the user's: pcmanfm-qt then reads
// the first pcmanfm-qt/<profile> folder of $XDG_CONFIG_DIRS that exists, else its package's
// defaults (/usr/share/pcmanfm-qt/<profile>). The picture read there is recorded and set back
// like any other: the running desktop writes the user's file as soon as it takes a picture.
// pcmanfm, when the user's file has no "*" group (or there is no file), takes the [desktop]
// group of pcmanfm/<profile>/pcmanfm.conf: each such file of $XDG_CONFIG_DIRS, the last folder
// first and each overriding the one before, then the user's own; a file with the group names
// the picture (none without the key) and may name the mode (numbers 0-4 in older files). That
// default is recorded as the default: its restore shows the picture again through the command
// line and then takes the "*" group the desktop wrote out of the user's file again (the file
// itself when nothing else is left in it), so that the desktop follows its default once more.
// A set counts only once the user's file names the new picture: the program answers before the
// desktop has taken it, and a desktop that refuses the file leaves the old name there.
//
// These desktops show one picture on every monitor (pcmanfm's command line sets the first
// monitor's, whose settings the others share unless the user split them), so the workspace
// reports the whole desktop as one display, `kWholeDesktopDisplayID`. Without a running
// desktop of the flavour on this display nothing is started, since pcmanfm would then open an
// error dialog and wait for a person; the set fails with a log-worthy reason instead.
class PcmanfmWallpaperWorkspace final : public WallpaperWorkspaceProtocol {
public:
  enum class Flavour { lxde, lxqt };
  static constexpr std::uint32_t kWholeDesktopDisplayID = 1;

  // Runs a program to its end, waiting for it until `deadline`. The failure says why it did not
  // end well: unconfirmed when it was still running at the deadline and was stopped (what it
  // handed over may still reach the desktop), a desktop failure otherwise.
  using ProgramRunner = std::function<WallpaperResult<void>(
      const std::vector<std::string>& arguments, std::chrono::steady_clock::time_point deadline)>;
  // The profile of the desktop that runs now; absent when none runs.
  using ProfileFinder = std::function<std::optional<std::string>()>;

  struct Options {
    Flavour flavour = Flavour::lxde;
    // $XDG_CONFIG_HOME as the desktop sees it.
    std::filesystem::path configHome;
    // $XDG_CONFIG_DIRS as the desktop sees it, the most important first.
    std::vector<std::filesystem::path> systemConfigDirs;
    // The folder of the package's default profiles; empty when the program has none.
    std::filesystem::path packageDefaults;
    ProfileFinder findProfile;
    ProgramRunner run;
    // How long the command line may take to hand a picture over.
    std::chrono::milliseconds runLimit{10000};
    // How long the desktop may take to write the new picture into its settings file.
    std::chrono::milliseconds settleLimit{10000};
  };

  explicit PcmanfmWallpaperWorkspace(Options options);

  // The running desktop process of `flavour` (a pcmanfm or pcmanfm-qt of this user started
  // with --desktop whose $DISPLAY is `display`), read from the process entries in `processes`:
  // its --profile, or "default". A process whose files cannot be read whole (one that ends
  // while it is looked at) is passed over.
  [[nodiscard]] static ProfileFinder runningDesktopProfile(
      Flavour flavour, std::string display, std::filesystem::path processes = "/proc");
  // Starts the program found on PATH with the process environment plus `environment`, its
  // standard streams on /dev/null, and waits for it to end until the deadline (then kills it).
  [[nodiscard]] static ProgramRunner spawnRunner(std::map<std::string, std::string> environment);
  [[nodiscard]] static const char* programName(Flavour flavour);
  // Where the package keeps its default profiles (pcmanfm-qt's), or the empty path.
  [[nodiscard]] static std::filesystem::path packageDefaultsFolder(Flavour flavour);
  // The settings file the desktop reads for `profile`, in the order it looks for one: the
  // user's first (LXDE's only, whose fallback is not a file of the same kind); absent when it
  // finds none.
  [[nodiscard]] std::optional<std::filesystem::path> readSettingsFile(
      const std::string& profile) const;

  std::vector<WallpaperScreenInfo> connectedScreens() override;
  std::optional<std::filesystem::path> desktopImageURL(std::uint32_t displayID) override;
  // LXDE's colour mode ("color"): the desktop shows its colour, no picture.
  bool showsNoPicture(std::uint32_t displayID) override;
  WallpaperPictureOptions desktopImageOptions(std::uint32_t displayID) override;
  // The desktop takes a picture after the command line has handed it over; one that has not
  // taken it when the wait ends (runLimit and settleLimit, or the work's deadline) may still take
  // it later (a stopped desktop does, once it runs again), so the set is unconfirmed, and every
  // later set of the same apply or restore is unconfirmed at once.
  WallpaperResult<void> setDesktopImage(const std::filesystem::path& file, std::uint32_t displayID,
                                        const WallpaperPictureOptions& options) override;
  void beginWork(std::optional<std::chrono::steady_clock::time_point> deadline) override;

  // The desktop values a backup carries: the picture and its mode as the file held them.
  static constexpr const char* kPictureValue = "wallpaper";
  static constexpr const char* kModeValue = "wallpaperMode";
  // "1" when LXDE's user file held no desktop settings: the default was shown.
  static constexpr const char* kDefaultValue = "followsDefault";

private:
  struct Shown {
    std::string picture;
    std::string mode;
    // LXDE's picture taken from the pcmanfm.conf files, the user's file having none.
    bool followsDefault = false;
  };
  // What the running desktop's settings file says; absent without a running desktop or a
  // readable file.
  [[nodiscard]] std::optional<Shown> readShown() const;
  // Absent for a file that cannot be read, and for LXDE's file without its "*" group.
  [[nodiscard]] std::optional<Shown> readShownFrom(const std::filesystem::path& file) const;
  // LXDE's default: the [desktop] groups of the pcmanfm.conf files, read as pcmanfm reads them.
  [[nodiscard]] Shown readLxdeDefault(const std::string& profile) const;
  // Takes the "*" group out of LXDE's user file; the file goes when nothing else is in it.
  void forgetLxdeDesktopGroup(const std::filesystem::path& file) const;
  // The user's settings file, which the running desktop writes.
  [[nodiscard]] std::filesystem::path settingsFile(const std::string& profile) const;
  [[nodiscard]] std::filesystem::path settingsFileBelow(const std::filesystem::path& folder,
                                                        const std::string& profile) const;
  [[nodiscard]] std::string modeFor(const WallpaperPictureOptions& options) const;
  [[nodiscard]] bool knownMode(const std::string& mode) const;

  // Waits, until settleLimit or the work's deadline, for the settings file to name `file` (the
  // colour mode when `file` is empty); whether it came to that.
  [[nodiscard]] bool waitUntilTaken(const std::filesystem::path& settings,
                                    const std::filesystem::path& file) const;

  // A picture handed to the desktop that it had not taken when the wait ended.
  struct Handed {
    std::filesystem::path settings;
    std::filesystem::path file;
  };

  Options options_;
  std::optional<Handed> handed_;
  // The end of the current apply or restore, when it has one.
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  // A picture of this apply or restore (or one handed over before it) was not taken in time:
  // nothing more is read or set until the next one begins.
  bool gaveUp_ = false;
};

}  // namespace mistvale
