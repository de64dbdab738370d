#pragma once

#include <QDBusConnection>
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

// The desktop picture of KDE Plasma, through the shell's scripting call
// (org.kde.PlasmaShell.evaluateScript). The picture and its fill mode travel as one JSON
// text assigned to a variable at the top of a fixed script, never pasted into the code, so
// that no character of a path can change what the script does.
//
// Plasma keeps a picture per desktop containment; the workspace reports the whole desktop as
// one display, sets a new picture on every containment and gives each its own picture and
// plugin back on restore. A containment whose Image key is absent shows Plasma's default
// picture: with no containment naming a picture the desktop counts as showing no picture of
// the user's (showsNoPicture()), and a restore of that record empties the key again, which the
// image plugin reads as unset and shows its default at once. A restore then takes the keys a
// containment did not have (Image, FillMode; the reading script tells an absent key from an empty
// one by the group's keys) out of the shell's settings file, through the scripting's ConfigFile,
// which on the shell's own file name works on the shell's own settings: the containment follows
// the defaults again. Tried against plasmashell 5.27. Each script waits at most `callTimeout` for
// the shell's answer; one left unanswered is logged, fails what it was for, and ends the talk with
// the shell until the next apply or restore begins (see beginWork()). One thread at a time (the
// wallpaper service's queue).
class PlasmaWallpaperWorkspace final : public WallpaperWorkspaceProtocol {
public:
  static constexpr std::uint32_t kWholeDesktopDisplayID = 1;
  // The shell runs a script among its own work: ample time on a busy desktop, and a bound on
  // a hung one.
  static constexpr std::chrono::milliseconds kCallTimeout{10000};
  // The desktop value a backup carries: the containments as the shell listed them.
  static constexpr const char* kDesktopsValue = "desktops";

  explicit PlasmaWallpaperWorkspace(QDBusConnection bus,
                                    std::chrono::milliseconds callTimeout = kCallTimeout);

  // The script that sets the pictures described by `data` (a JSON object with "image",
  // "fillMode" and optionally "restore", the list read before, and "settingsFile", the shell's
  // settings file whose keys a restore takes out).
  [[nodiscard]] static std::string setScript(const std::string& dataJson);
  // The script that prints the containments' pictures as a JSON list.
  [[nodiscard]] static std::string readScript();

  std::vector<WallpaperScreenInfo> connectedScreens() override;
  std::optional<std::filesystem::path> desktopImageURL(std::uint32_t displayID) override;
  bool showsNoPicture(std::uint32_t displayID) override;
  WallpaperPictureOptions desktopImageOptions(std::uint32_t displayID) override;
  // Sets every containment, then reads them back: only pictures read back count as set.
  WallpaperResult<void> setDesktopImage(const std::filesystem::path& file, std::uint32_t displayID,
                                        const WallpaperPictureOptions& options) override;
  void beginWork(std::optional<std::chrono::steady_clock::time_point> deadline) override;
  // Containment by containment: each picture with its fill mode.
  RecordedDesktopValues updateRecordedValues(
      const std::map<std::string, std::string>& recorded,
      const std::map<std::string, std::string>& shown, bool shownIsOurs,
      const std::function<bool(const std::filesystem::path&)>& isOurs) const override;

private:
  // The containments' pictures as the shell printed them; absent when it did not answer.
  [[nodiscard]] std::optional<std::string> readDesktops() const;
  [[nodiscard]] std::optional<std::string> evaluate(const std::string& script,
                                                    std::string& error) const;

  QDBusConnection bus_;
  std::chrono::milliseconds callTimeout_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  // A script of this apply or restore went unanswered: the shell is asked nothing more.
  mutable bool gaveUp_ = false;
};

}  // namespace mistvale
