#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/image/cairo_surface.h"
#include "core/settings/user_defaults.h"
#include "core/vocabulary/winter_wallpaper_preset.h"
#include "core/wallpaper/saved_screen_wallpaper.h"
#include "core/wallpaper/wallpaper_renderer.h"
#include "core/wallpaper/wallpaper_restore_result.h"
#include "core/wallpaper/wallpaper_workspace_protocol.h"
#include "core/wallpaper/winter_wallpaper_error.h"

namespace mistvale {

// The winter wallpapers' manager: it prepares a preset's picture file in its cache folder (copied
// from a shipped photograph, or painted), sets it on every connected display, and gives every
// display back the picture it showed before.
//
// Before a display's picture is replaced the first time, that picture is recorded in a backup
// map in the user defaults, and the map is stored before any display changes, so a crash or a
// kill at any moment never loses a user's picture. A display that shows no picture file (a
// plain background) is recorded as such; one whose state cannot be recorded is not changed. A
// backup lives until a restore has really set it back: a display that is not connected, a picture
// whose drive is not mounted at the moment, or a desktop that refuses the picture keep their
// entries for the next restore; a picture gone from a folder that is still there is gone for
// good, and its backup is given up with a log line. When the desktop refuses the winter
// picture, the backups recorded for the displays that kept their own pictures are let go
// again, so an apply that changed no display leaves the stored state as it was.
//
// A display that no longer shows a winter picture at an apply shows one the user chose since:
// that picture becomes the display's backup (the entry is replaced once the new one is
// stored). While a display still shows one of our pictures, its first backup stays. A desktop
// that keeps several values per display (workspaces, containments) is updated value by value:
// only the values the user changed are recorded anew, each picture with its style. A restore
// likewise leaves alone what the user chose since the winter picture and lets its backup go.
//
// A set the desktop did not confirm (no answer in time, values read back that differ) may
// still land: its backup stays and Restore stays available, and the desktop is asked nothing
// more in that apply or restore.
//
// The backups of one X display are kept apart from another's (two sessions of one user share
// the user defaults): each key names the workspace's scope, and a key without one, written
// before, is read as the current display's.
//
// With an originals folder, every stored backup map is also kept there as a file of its own
// (kBackupCopyName, readable only by the user). When the map in the user defaults is lost (an
// unreadable settings file), a display that still shows a winter picture takes its entry back
// from that copy at the next apply or restore, and construction reads a non-empty copy as
// applied, so that Restore still finds the user's picture.
//
// Thread contract: apply and restore run on one thread (the wallpaper service's queue, since the
// desktop's services may keep a call waiting). ensureWallpaperFile() may run on another thread
// at the same time: it reads only what construction fixed (the folders, the render size and the
// painter) and touches neither the workspace nor the user defaults.
class WinterWallpaperManager {
public:
  // Paints a preset; absent when it cannot (see renderWallpaper()).
  using Painter = std::function<std::optional<CairoSurface>(WinterWallpaperPreset, WallpaperSize)>;
  using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

  static constexpr std::string_view originalBackupsKey =
      "com.mistvale.wallpaper.originalBackups.v1";
  static constexpr std::string_view activePresetKey = "com.mistvale.wallpaper.activePreset.v1";
  static constexpr std::string_view hasAppliedKey = "com.mistvale.wallpaper.hasApplied.v1";
  // An unreadable backup map is moved to this key followed by a UTC time stamp.
  static constexpr std::string_view kUnreadableBackupsInfix = ".unreadable-";
  // The copy of the backup map in the originals folder.
  static constexpr std::string_view kBackupCopyName = "display-backups.json";

  // Reads the stored state; writes nothing.
  WinterWallpaperManager(std::shared_ptr<WallpaperWorkspaceProtocol> workspace,
                         std::filesystem::path cacheDirectory,
                         std::optional<std::filesystem::path> bundledWallpapersDirectory,
                         UserDefaults& userDefaults, WallpaperSize renderSize = defaultRenderSize(),
                         Painter painter = renderWallpaper,
                         std::optional<std::filesystem::path> originalsDirectory = std::nullopt);

  // $XDG_DATA_HOME/mistvale/wallpapers when XDG_DATA_HOME is an absolute path, else
  // $HOME/.local/share/mistvale/wallpapers; absent when neither names a folder. Not created.
  [[nodiscard]] static std::optional<std::filesystem::path> defaultCacheDirectory(
      const EnvironmentLookup& environment);
  // The first existing folder of `candidates` (for example <prefix>/share/mistvale/wallpapers
  // of the installation), or absent: then every preset is painted.
  [[nodiscard]] static std::optional<std::filesystem::path> defaultBundledWallpapersDirectory(
      std::span<const std::filesystem::path> candidates);
  [[nodiscard]] static constexpr WallpaperSize defaultRenderSize() {
    return kStandardWallpaperSize;
  }

  // The first shipped photograph of the preset that exists and a desktop here can show.
  [[nodiscard]] std::optional<std::filesystem::path> bundledFileURL(
      WinterWallpaperPreset preset) const;
  // A ready picture file of the preset in the cache folder, reused when it is already there.
  [[nodiscard]] WallpaperResult<std::filesystem::path> ensureWallpaperFile(
      WinterWallpaperPreset preset) const;
  // Removes the temporary pictures that an interrupted painting or copy left in the cache
  // folder (see removeStaleWallpaperTemporaries()); called at start. Returns how many.
  std::size_t removeStaleTemporaryFiles() const;
  // Whether `file` lies inside the cache folder or the shipped-photograph folder, symbolic
  // links resolved.
  [[nodiscard]] bool isManagedWallpaper(const std::filesystem::path& file) const;

  // Prepares the preset's file, backs up the displays' own pictures and sets the file on every
  // connected display in order; returns the file. A display whose current state cannot be
  // recorded (its picture unreadable, or no copy of it could be kept) is left unchanged while
  // the others change, and the result is then `originalNotKept`. On the apply thread.
  [[nodiscard]] WallpaperResult<std::filesystem::path> apply(WinterWallpaperPreset preset);
  // Sets every connected display's backed-up picture back. Never fails. With a deadline, no
  // call to the desktop waits past it (what is not done by then keeps its backup). On the
  // apply thread.
  WallpaperRestoreResult restoreOriginalWallpapers(
      std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

  // Lets the active preset go when no connected display shows a winter picture any more (the
  // user chose others since, and every display could be read); the backups stay for Restore.
  // A desktop that keeps copies of what it is asked about is not asked, unless it names every
  // picture of ours without one (the root window, by its mark). Whether it did. On the apply
  // thread.
  bool refreshActivePreset();

  // The stored backups; empty when there are none or they cannot be read.
  [[nodiscard]] WallpaperBackupMap loadBackups() const;
  // Stores the map (first its copy in the originals folder, when there is one); the failure says
  // why it could not be stored in the user defaults.
  [[nodiscard]] Result<void> saveBackups(const WallpaperBackupMap& backups);
  // Options holding only the values present.
  [[nodiscard]] static WallpaperPictureOptions restoreOptions(std::optional<std::uint32_t> scaling,
                                                              std::optional<bool> clipping);

  [[nodiscard]] std::optional<WinterWallpaperPreset> activePreset() const { return activePreset_; }
  [[nodiscard]] bool hasAppliedMistvaleWallpaper() const { return hasAppliedMistvaleWallpaper_; }
  [[nodiscard]] const std::filesystem::path& cacheDirectory() const { return cacheDirectory_; }
  [[nodiscard]] const std::optional<std::filesystem::path>& bundledWallpapersDirectory() const {
    return bundledWallpapersDirectory_;
  }

private:
  enum class StoredBackups { absent, readable, unreadable };
  [[nodiscard]] StoredBackups readStoredBackups(WallpaperBackupMap& backups) const;
  // The backups for a change: an unreadable stored map is first moved aside, so that nothing
  // overwrites it. Fails when it could not be moved.
  [[nodiscard]] Result<WallpaperBackupMap> loadBackupsForChange();
  // saveBackups(), or the key removed (and the copy emptied) for an empty map.
  [[nodiscard]] Result<void> storeBackups(const WallpaperBackupMap& backups);
  void keepBackupCopy(const WallpaperBackupMap& backups);
  // Deletes the snapshots in the originals folder that `before` named and neither the stored
  // map nor its copy names any more: each re-recording and each restore would leave one.
  void deleteUnnamedSnapshots(const WallpaperBackupMap& before,
                              const WallpaperBackupMap& stored) const;
  // The copy of the backup map in the originals folder; empty when there is none or it cannot
  // be read.
  [[nodiscard]] WallpaperBackupMap readBackupCopy() const;
  // Takes the display's entry back from the copy (read into `copy` on first use) when it has
  // one that names no picture of ours; whether it did.
  bool takeBackupBack(WallpaperBackupMap& backups, const std::string& key,
                      std::optional<WallpaperBackupMap>& copy) const;
  // The key of a display's backup: "<scope>/<display number>" with the workspace's scope (the X
  // display), the bare number without one.
  [[nodiscard]] std::string backupKey(std::uint32_t displayID) const;
  // Bare numbers (written before backups knew their X display) become this scope's keys; a
  // scoped key of the same display wins.
  [[nodiscard]] WallpaperBackupMap adoptUnscopedKeys(WallpaperBackupMap backups) const;
  // Whether the map holds a backup of this scope (another X display's do not count).
  [[nodiscard]] bool hasOwnBackups(const WallpaperBackupMap& backups) const;
  void markApplied(WinterWallpaperPreset preset);
  // A set whose outcome is unknown: Restore stays available, no preset is claimed.
  void markUnconfirmed();
  // The display's backup brought up to what it shows (see
  // WallpaperWorkspaceProtocol::updateRecordedValues()), and whether some value still shows one
  // of our pictures.
  [[nodiscard]] std::pair<SavedScreenWallpaper, bool> updatedBackup(
      const SavedScreenWallpaper& recorded, const SavedScreenWallpaper& shown,
      bool shownIsOurs) const;
  // Removes from the stored backups the entries that this apply added for `screens` from
  // `firstUnchanged` on, which still show their own pictures after a refused set.
  void forgetUnchangedBackups(WallpaperBackupMap& backups, const std::set<std::string>& addedKeys,
                              const std::vector<WallpaperScreenInfo>& screens,
                              std::size_t firstUnchanged);

  std::shared_ptr<WallpaperWorkspaceProtocol> workspace_;
  std::filesystem::path cacheDirectory_;
  std::optional<std::filesystem::path> bundledWallpapersDirectory_;
  UserDefaults& userDefaults_;
  WallpaperSize renderSize_;
  Painter painter_;
  std::optional<std::filesystem::path> originalsDirectory_;
  std::string backupScope_;

  std::optional<WinterWallpaperPreset> activePreset_;
  bool hasAppliedMistvaleWallpaper_ = false;
};

}  // namespace mistvale
