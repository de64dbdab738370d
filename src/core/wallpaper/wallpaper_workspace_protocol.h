#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/wallpaper/winter_wallpaper_error.h"

namespace mistvale {

// One connected display, known by its display number. Equal when the numbers are equal.
struct WallpaperScreenInfo {
  std::uint32_t displayID = 0;

  friend bool operator==(const WallpaperScreenInfo&, const WallpaperScreenInfo&) = default;
};

// How a display shows its picture. The scaling and clipping are the desktop-independent pair
// the wallpaper service reads and writes; `desktopValues` carries what a desktop reports
// beyond them (its own name of the picture style, a second picture for the dark style), so
// that a picture set back on the same desktop looks exactly as it did.
struct WallpaperPictureOptions {
  // Proportional scaling up or down: the picture fills the screen's shorter side.
  static constexpr std::uint32_t kScaleProportionallyUpOrDown = 3;
  // The raw scaling values: 0 proportional down only, 1 stretched to the screen, 2 none
  // (centred), 3 proportional up or down.
  std::optional<std::uint32_t> imageScaling;
  // Whether the scaled picture may be cut at the edges to fill the screen.
  std::optional<bool> allowClipping;
  std::map<std::string, std::string> desktopValues;

  friend bool operator==(const WallpaperPictureOptions&, const WallpaperPictureOptions&) = default;
};

// A display's recorded desktop values brought up to what it shows now (see
// WallpaperWorkspaceProtocol::updateRecordedValues()).
struct RecordedDesktopValues {
  std::map<std::string, std::string> desktopValues;
  // Some value of the display still shows one of our pictures.
  bool showsOurs = false;
};

// The desktop-picture service that the wallpaper manager works through: which displays are
// connected, what each shows, and setting a picture on one. The system implementation talks
// to the running desktop; the do-nothing one serves the background preparation and tests.
//
// A display number that no connected display carries is not an error: reading gives nothing
// and setting does nothing and succeeds.
class WallpaperWorkspaceProtocol {
public:
  virtual ~WallpaperWorkspaceProtocol() = default;

  // The connected displays, in screen order.
  [[nodiscard]] virtual std::vector<WallpaperScreenInfo> connectedScreens() = 0;
  // The file the display shows, when it shows one and it could be read (a desktop that keeps
  // a copy of what it shows stores it first, and gives nothing when it cannot).
  [[nodiscard]] virtual std::optional<std::filesystem::path> desktopImageURL(
      std::uint32_t displayID) = 0;
  // The file the display shows as far as the desktop knows it without keeping a copy of the
  // picture: what a restore asks, which must write nothing. The same as desktopImageURL() on a
  // desktop that keeps no copies.
  [[nodiscard]] virtual std::optional<std::filesystem::path> shownImageFile(
      std::uint32_t displayID) {
    return desktopImageURL(displayID);
  }
  // Whether the display shows no picture file but a plain background of the desktop's own (an
  // empty picture setting, a root window without a pixmap). Asked when desktopImageURL() gives
  // nothing: that state is recorded like a picture and comes back when the empty path is set
  // with the recorded options. A desktop without such a state answers false.
  [[nodiscard]] virtual bool showsNoPicture(std::uint32_t /*displayID*/) { return false; }
  // What the display numbers are numbers of, when they repeat elsewhere: the X display (":1"),
  // since two sessions of one user number their monitors alike. The backups are kept per
  // scope. Empty: one desktop only.
  [[nodiscard]] virtual std::string backupScope() const { return {}; }
  // The display's picture options (possibly empty).
  [[nodiscard]] virtual WallpaperPictureOptions desktopImageOptions(std::uint32_t displayID) = 0;
  // Shows `file` on the display; the empty path sets back a recorded "no picture" state (see
  // showsNoPicture()), which a desktop without one refuses. The file reaches the desktop only
  // as data (a URI, a D-Bus argument, escaped script text), never through a shell.
  [[nodiscard]] virtual WallpaperResult<void> setDesktopImage(
      const std::filesystem::path& file, std::uint32_t displayID,
      const WallpaperPictureOptions& options) = 0;

  // Whether asking what a display shows only reads (false for a desktop that keeps a copy of
  // every picture it is asked about): only such a desktop is asked when no change needs it.
  [[nodiscard]] virtual bool readsWithoutCopies() const { return true; }
  // Whether shownImageFile() names every picture of ours that a display shows, so that a display
  // it names nothing for shows none of ours (the root window, which marks the pictures it sets):
  // such a desktop is asked without copies whether a winter picture is still shown.
  [[nodiscard]] virtual bool namesEveryOwnPicture() const { return false; }
  // Calls `changed` whenever another program may have changed what a display shows, on a desktop
  // that watches for that (the root window's picture); one that does not never calls it. The call
  // comes on a thread of the workspace's own and must not wait for anything (it posts the work
  // elsewhere). Set before the workspace is used, or from the thread that uses it.
  virtual void setShownChangeObserver(std::function<void()> /*changed*/) {}

  // Starts an apply or a restore. A desktop reached through a service gives up on it at its
  // first call left unanswered: every later call until the next start fails at once (reads
  // give nothing, sets fail as unconfirmed), so that a hung service costs one timeout, not
  // one per call. With a deadline, no call waits past it.
  virtual void beginWork(std::optional<std::chrono::steady_clock::time_point> /*deadline*/) {}

  // A display's recorded desktop values (`recorded`) brought up to what it shows now (`shown`,
  // whose main picture is one of ours when `shownIsOurs`), value by value: a value the desktop
  // keeps apart (a workspace's picture with its style, a containment's picture with its fill
  // mode) that still shows one of our pictures (`isOurs`) keeps its recorded original; any
  // other is the user's choice and is taken as shown. A desktop with one value per display
  // keeps the record while its picture is ours and takes what it shows otherwise.
  [[nodiscard]] virtual RecordedDesktopValues updateRecordedValues(
      const std::map<std::string, std::string>& recorded,
      const std::map<std::string, std::string>& shown, bool shownIsOurs,
      const std::function<bool(const std::filesystem::path&)>& /*isOurs*/) const {
    return shownIsOurs ? RecordedDesktopValues{recorded, true}
                       : RecordedDesktopValues{shown, false};
  }
};

// Sees no display and changes nothing: the workspace of the manager that only prepares files.
class NoopWallpaperWorkspace final : public WallpaperWorkspaceProtocol {
public:
  std::vector<WallpaperScreenInfo> connectedScreens() override { return {}; }
  std::optional<std::filesystem::path> desktopImageURL(std::uint32_t) override {
    return std::nullopt;
  }
  WallpaperPictureOptions desktopImageOptions(std::uint32_t) override { return {}; }
  WallpaperResult<void> setDesktopImage(const std::filesystem::path&, std::uint32_t,
                                        const WallpaperPictureOptions&) override {
    return {};
  }
};

}  // namespace mistvale
