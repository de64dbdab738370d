#include "core/wallpaper/winter_wallpaper_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "core/base/atomic_file.h"
#include "core/base/atomic_file_writer.h"
#include "core/base/clock.h"
#include "core/base/file_descriptor.h"
#include "core/base/log.h"
#include "core/base/regular_file.h"
#include "core/image/png_file_writer.h"
#include "core/wallpaper/wallpaper_originals.h"
#include "core/wallpaper/wallpaper_png_writer.h"
#include "core/wallpaper/wallpaper_temporary_file.h"

namespace mistvale {
namespace {

// A prepared file smaller than this is taken for a broken one and made again.
constexpr std::uintmax_t kReusableFileMinimumSize = 1024;

std::optional<std::uintmax_t> regularFileSize(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error) || error) return std::nullopt;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return std::nullopt;
  return size;
}

std::string lowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// HEIC photographs are looked for as everywhere, but no desktop here can show one, so such a
// candidate is passed over as if it were missing.
bool desktopCanShow(std::string_view candidate) {
  return !lowercase(std::string(candidate)).ends_with(".heic");
}

// "mistvale-<raw value>-photo-v3.<extension in lower case, or jpg>".
std::string photographFileName(WinterWallpaperPreset preset,
                               const std::filesystem::path& photograph) {
  std::string extension = photograph.extension().string();
  extension = extension.size() > 1 ? lowercase(extension.substr(1)) : "jpg";
  return "mistvale-" + std::string(rawValue(preset)) + "-photo-v3." + extension;
}

// The path with "." and ".." removed and symbolic links resolved as far as it exists.
std::string resolvedPath(const std::filesystem::path& path) {
  std::error_code error;
  const auto resolved = std::filesystem::weakly_canonical(path, error);
  return (error ? path.lexically_normal() : resolved).string();
}

bool liesInside(const std::string& candidate, const std::filesystem::path& folder) {
  std::string root = resolvedPath(folder);
  if (!root.ends_with('/')) root += '/';
  return candidate.starts_with(root);
}

// A display number: decimal digits only, within 32 bits.
std::optional<std::uint32_t> parseDisplayNumber(std::string_view text) {
  if (text.empty() || !std::all_of(text.begin(), text.end(),
                                   [](unsigned char c) { return std::isdigit(c) != 0; })) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A backup key: "<scope>/<display number>", or the bare number that versions before scopes
// wrote (and that a workspace without a scope still writes).
struct BackupKey {
  std::string scope;
  std::uint32_t displayID = 0;
};

std::optional<BackupKey> parseBackupKey(const std::string& key) {
  const auto slash = key.rfind('/');
  const std::string_view number =
      slash == std::string::npos ? std::string_view(key) : std::string_view(key).substr(slash + 1);
  const auto displayID = parseDisplayNumber(number);
  if (!displayID) return std::nullopt;
  return BackupKey{slash == std::string::npos ? std::string() : key.substr(0, slash), *displayID};
}

// Copies through a hidden temporary file beside the target and renames it over the target,
// so that the desktop never reads a half-copied picture under the final name.
WallpaperResult<void> copyFileAtomically(const std::filesystem::path& source,
                                         const std::filesystem::path& target) {
  const auto failed = [](int error, std::string what) {
    return WinterWallpaperError::fileSystem(std::error_code(error, std::generic_category()),
                                            std::move(what));
  };
  FileDescriptor input(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!input.isOpen()) return failed(errno, "opening " + source.string());
  auto made = AtomicFileWriter::create(target, kSharedPictureMode);
  if (!made) {
    return WinterWallpaperError::fileSystem(
        std::make_error_code(std::errc::io_error),
        "copying " + source.string() + ": " + made.error().message);
  }
  AtomicFileWriter& temporary = *made;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t count = ::read(input.get(), buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return failed(errno, "reading " + source.string());
    if (count == 0) break;
    if (!writeAll(temporary.fd(), {buffer.data(), static_cast<std::size_t>(count)})) {
      return failed(errno, "copying " + source.string() + " to " + temporary.path().string());
    }
  }
  if (const auto failure = temporary.finish()) {
    switch (failure->step) {
      case AtomicFileWriter::Step::flush:
        return failed(failure->error, "flushing " + temporary.path().string());
      case AtomicFileWriter::Step::close:
        return failed(failure->error, "closing " + temporary.path().string());
      case AtomicFileWriter::Step::commit:
        return failed(failure->error, "renaming " + temporary.path().string());
    }
  }
  return {};
}

// A backup for the log: its picture, or "(no picture)".
std::string describeBackup(const SavedScreenWallpaper& backup) {
  return backup.path.empty() ? std::string("(no picture)") : backup.path;
}

}  // namespace

WinterWallpaperManager::WinterWallpaperManager(
    std::shared_ptr<WallpaperWorkspaceProtocol> workspace, std::filesystem::path cacheDirectory,
    std::optional<std::filesystem::path> bundledWallpapersDirectory, UserDefaults& userDefaults,
    WallpaperSize renderSize, Painter painter,
    std::optional<std::filesystem::path> originalsDirectory)
    : workspace_(std::move(workspace)),
      cacheDirectory_(std::move(cacheDirectory)),
      bundledWallpapersDirectory_(std::move(bundledWallpapersDirectory)),
      userDefaults_(userDefaults),
      renderSize_(renderSize),
      painter_(std::move(painter)),
      originalsDirectory_(std::move(originalsDirectory)) {
  MV_ASSERT(workspace_ != nullptr, "WinterWallpaperManager: no workspace");
  backupScope_ = workspace_->backupScope();
  if (const auto stored = userDefaults_.value(activePresetKey); stored && stored->is_string()) {
    activePreset_ = winterWallpaperPreset(stored->get<std::string>());
  }
  const auto applied = userDefaults_.value(hasAppliedKey);
  const bool storedFlag = applied && applied->is_boolean() && applied->get<bool>();
  // Backups lost with the stored map may still be in their copy: a restore takes them back.
  hasAppliedMistvaleWallpaper_ = storedFlag || hasOwnBackups(loadBackups()) ||
                                 activePreset_.has_value() || hasOwnBackups(readBackupCopy());
}

std::size_t WinterWallpaperManager::removeStaleTemporaryFiles() const {
  const std::size_t removed = removeStaleWallpaperTemporaries(cacheDirectory_);
  if (removed > 0) {
    logInfo("WinterWallpaperManager: removed " + std::to_string(removed) +
            " temporary picture(s) that an interrupted painting left in " +
            cacheDirectory_.string());
  }
  return removed;
}

std::optional<std::filesystem::path> WinterWallpaperManager::defaultCacheDirectory(
    const EnvironmentLookup& environment) {
  const std::filesystem::path tail = std::filesystem::path("mistvale") / "wallpapers";
  if (const auto data = environment("XDG_DATA_HOME"); data && !data->empty() && (*data)[0] == '/') {
    return std::filesystem::path(*data) / tail;
  }
  if (const auto home = environment("HOME"); home && !home->empty() && (*home)[0] == '/') {
    return std::filesystem::path(*home) / ".local" / "share" / tail;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> WinterWallpaperManager::defaultBundledWallpapersDirectory(
    std::span<const std::filesystem::path> candidates) {
  for (const auto& candidate : candidates) {
    std::error_code error;
    if (std::filesystem::is_directory(candidate, error)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> WinterWallpaperManager::bundledFileURL(
    WinterWallpaperPreset preset) const {
  if (!bundledWallpapersDirectory_) return std::nullopt;
  for (const std::string_view name : bundledFileCandidates(preset)) {
    if (!desktopCanShow(name)) continue;
    const auto candidate = *bundledWallpapersDirectory_ / std::string(name);
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  return std::nullopt;
}

WallpaperResult<std::filesystem::path> WinterWallpaperManager::ensureWallpaperFile(
    WinterWallpaperPreset preset) const {
  // The cache is the user's alone, like the originals.
  if (auto failed = makePrivateFolder(cacheDirectory_)) {
    return WinterWallpaperError::fileSystem(failed->code, std::move(failed->what));
  }

  const auto photograph = bundledFileURL(preset);
  if (!photograph) {
    const auto target = cacheDirectory_ / renderedFileName(preset);
    if (const auto size = regularFileSize(target); size && *size > kReusableFileMinimumSize) {
      return target;
    }
    auto image = painter_(preset, renderSize_);
    if (!image) return WinterWallpaperError::renderFailed(preset);
    if (auto written = writeWallpaperPng(*image, target); !written) return written.error();
    return target;
  }

  const auto target = cacheDirectory_ / photographFileName(preset, *photograph);
  const auto sourceSize = regularFileSize(*photograph);
  const auto targetSize = regularFileSize(target);
  if (sourceSize && targetSize && *sourceSize == *targetSize &&
      *targetSize > kReusableFileMinimumSize) {
    return target;
  }
  if (auto copied = copyFileAtomically(*photograph, target); !copied) return copied.error();
  return target;
}

bool WinterWallpaperManager::isManagedWallpaper(const std::filesystem::path& file) const {
  const std::string candidate = resolvedPath(file);
  if (liesInside(candidate, cacheDirectory_)) return true;
  if (!bundledWallpapersDirectory_) return false;
  return liesInside(candidate, *bundledWallpapersDirectory_);
}

WinterWallpaperManager::StoredBackups WinterWallpaperManager::readStoredBackups(
    WallpaperBackupMap& backups) const {
  backups.clear();
  const auto stored = userDefaults_.value(originalBackupsKey);
  if (!stored || stored->is_null()) return StoredBackups::absent;
  auto decoded = decodeWallpaperBackups(*stored);
  if (!decoded) return StoredBackups::unreadable;
  backups = adoptUnscopedKeys(std::move(*decoded));
  return StoredBackups::readable;
}

WallpaperBackupMap WinterWallpaperManager::loadBackups() const {
  WallpaperBackupMap backups;
  (void)readStoredBackups(backups);
  return backups;
}

Result<WallpaperBackupMap> WinterWallpaperManager::loadBackupsForChange() {
  WallpaperBackupMap backups;
  if (readStoredBackups(backups) != StoredBackups::unreadable) return backups;
  // The stored map may be all that is left of the user's pictures: it is kept under a key of
  // its own for a person to recover, never overwritten.
  const std::string aside =
      std::string(originalBackupsKey) + std::string(kUnreadableBackupsInfix) + utcTimeStamp();
  auto stored = userDefaults_.value(originalBackupsKey);
  if (auto kept = userDefaults_.setValue(aside, std::move(*stored)); !kept) {
    return makeError(
        "WinterWallpaperManager: the unreadable wallpaper backups could not be "
        "kept aside: " +
        kept.error().message);
  }
  if (auto removed = userDefaults_.removeValue(originalBackupsKey); !removed) {
    return makeError(
        "WinterWallpaperManager: the unreadable wallpaper backups could not be "
        "moved: " +
        removed.error().message);
  }
  logWarning(
      "WinterWallpaperManager: the stored wallpaper backups were unreadable; kept them "
      "under \"" +
      aside + "\" and started new ones");
  return WallpaperBackupMap{};
}

Result<void> WinterWallpaperManager::saveBackups(const WallpaperBackupMap& backups) {
  const WallpaperBackupMap before = loadBackups();
  keepBackupCopy(backups);
  auto stored = userDefaults_.setValue(originalBackupsKey, encodeWallpaperBackups(backups));
  if (stored) deleteUnnamedSnapshots(before, backups);
  return stored;
}

Result<void> WinterWallpaperManager::storeBackups(const WallpaperBackupMap& backups) {
  if (!backups.empty()) return saveBackups(backups);
  const WallpaperBackupMap before = loadBackups();
  keepBackupCopy(backups);
  auto stored = userDefaults_.removeValue(originalBackupsKey);
  if (stored) deleteUnnamedSnapshots(before, backups);
  return stored;
}

void WinterWallpaperManager::deleteUnnamedSnapshots(const WallpaperBackupMap& before,
                                                    const WallpaperBackupMap& stored) const {
  if (!originalsDirectory_) return;
  std::set<std::string> named;
  for (const auto& [key, saved] : stored)
    named.insert(saved.path);
  // The copy is read back: when it could not be written, what it still names stays.
  for (const auto& [key, saved] : readBackupCopy())
    named.insert(saved.path);
  const auto folder = originalsDirectory_->lexically_normal();
  for (const auto& [key, saved] : before) {
    const std::filesystem::path path = std::filesystem::path(saved.path).lexically_normal();
    if (saved.path.empty() || named.contains(saved.path)) continue;
    // Only a snapshot kept in the originals folder goes, never a picture file of the user's.
    const std::string name = path.filename().string();
    if (path.parent_path() != folder || !name.starts_with(kSnapshotPrefix) ||
        !name.ends_with(".png")) {
      continue;
    }
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::geteuid()) {
      continue;
    }
    if (::unlink(path.c_str()) == 0) {
      logInfo("WinterWallpaperManager: " + path.string() +
              " is named by no backup any more; deleted it");
    } else {
      logWarning("WinterWallpaperManager: the snapshot " + path.string() +
                 " that no backup names could not be deleted: " + errnoText(errno));
    }
  }
}

void WinterWallpaperManager::keepBackupCopy(const WallpaperBackupMap& backups) {
  if (!originalsDirectory_) return;
  const auto copy = *originalsDirectory_ / kBackupCopyName;
  // The copy is a second safeguard: the user defaults hold the backups that count, so a copy
  // that cannot be written is only logged.
  if (auto written = ensurePrivateFolder(*originalsDirectory_); !written) {
    logWarning("WinterWallpaperManager: no copy of the wallpaper backups: " +
               written.error().message);
    return;
  }
  // The paths in it are stored losslessly whatever their bytes (see putByteString()); the
  // replacing error handler only keeps a display key that is not UTF-8 from throwing.
  const std::string text = encodeWallpaperBackups(backups).dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (auto written = replaceFileAtomically(copy, text, kPrivateFileMode, "WinterWallpaperManager");
      !written) {
    logWarning("WinterWallpaperManager: no copy of the wallpaper backups: " +
               written.error().message);
  }
}

bool WinterWallpaperManager::takeBackupBack(WallpaperBackupMap& backups, const std::string& key,
                                            std::optional<WallpaperBackupMap>& copy) const {
  if (!copy) copy = readBackupCopy();
  const auto kept = copy->find(key);
  if (kept == copy->end()) return false;
  const std::string& path = kept->second.path;
  if (!path.empty() && (!path.starts_with('/') || isManagedWallpaper(path))) return false;
  logInfo("WinterWallpaperManager: display " + key +
          " shows a winter picture without a stored backup; its backup " +
          (path.empty() ? std::string("(no picture)") : path) + " is taken back from " +
          (*originalsDirectory_ / kBackupCopyName).string());
  backups.emplace(key, kept->second);
  return true;
}

WallpaperBackupMap WinterWallpaperManager::readBackupCopy() const {
  if (!originalsDirectory_) return {};
  const auto copy = *originalsDirectory_ / kBackupCopyName;
  // The copy names a few pictures; a file far larger than that is not one the manager wrote.
  constexpr std::size_t kLargestCopy = std::size_t{1} << 20;
  const RegularFileText file = readRegularFile(copy, kLargestCopy);
  if (file.outcome == RegularFileText::Outcome::missing) return {};
  const auto unreadable = [&](const std::string& reason) {
    logWarning("WinterWallpaperManager: the copy of the wallpaper backups " + copy.string() +
               " is unreadable (" + reason + "); nothing is taken from it");
    return WallpaperBackupMap{};
  };
  if (file.outcome == RegularFileText::Outcome::failed) return unreadable(file.failure);
  auto decoded = decodeWallpaperBackups(nlohmann::json::parse(file.text, nullptr, false));
  if (!decoded) return unreadable("not a map of backups");
  return adoptUnscopedKeys(std::move(*decoded));
}

std::string WinterWallpaperManager::backupKey(std::uint32_t displayID) const {
  return backupScope_.empty() ? std::to_string(displayID)
                              : backupScope_ + "/" + std::to_string(displayID);
}

WallpaperBackupMap WinterWallpaperManager::adoptUnscopedKeys(WallpaperBackupMap backups) const {
  if (backupScope_.empty()) return backups;
  WallpaperBackupMap adopted;
  for (auto& [key, saved] : backups) {
    const auto parsed = parseBackupKey(key);
    // A bare number was written before backups knew their X display: it is this one's.
    if (parsed && parsed->scope.empty()) {
      adopted.try_emplace(backupKey(parsed->displayID), std::move(saved));
    }
  }
  for (auto& [key, saved] : backups) {
    const auto parsed = parseBackupKey(key);
    if (!parsed || !parsed->scope.empty()) adopted.insert_or_assign(key, std::move(saved));
  }
  return adopted;
}

bool WinterWallpaperManager::hasOwnBackups(const WallpaperBackupMap& backups) const {
  return std::any_of(backups.begin(), backups.end(), [&](const auto& entry) {
    const auto parsed = parseBackupKey(entry.first);
    return !parsed || parsed->scope.empty() || parsed->scope == backupScope_;
  });
}

WallpaperPictureOptions WinterWallpaperManager::restoreOptions(std::optional<std::uint32_t> scaling,
                                                               std::optional<bool> clipping) {
  WallpaperPictureOptions options;
  options.imageScaling = scaling;
  options.allowClipping = clipping;
  return options;
}

void WinterWallpaperManager::markApplied(WinterWallpaperPreset preset) {
  activePreset_ = preset;
  hasAppliedMistvaleWallpaper_ = true;
  auto stored = userDefaults_.setValue(activePresetKey, std::string(rawValue(preset)));
  if (stored) stored = userDefaults_.setValue(hasAppliedKey, true);
  if (!stored) {
    logWarning("WinterWallpaperManager::apply(): the applied wallpaper could not be stored: " +
               stored.error().message);
  }
}

void WinterWallpaperManager::forgetUnchangedBackups(WallpaperBackupMap& backups,
                                                    const std::set<std::string>& addedKeys,
                                                    const std::vector<WallpaperScreenInfo>& screens,
                                                    std::size_t firstUnchanged) {
  std::size_t forgotten = 0;
  for (std::size_t index = firstUnchanged; index < screens.size(); ++index) {
    const std::string key = backupKey(screens[index].displayID);
    if (addedKeys.contains(key)) forgotten += backups.erase(key);
  }
  if (forgotten == 0) return;
  auto stored = storeBackups(backups);
  if (!stored) {
    // The backups stay stored: they name the pictures the displays still show, so a restore
    // from them changes nothing the user would miss.
    logWarning(
        "WinterWallpaperManager::apply(): the backups of the displays left unchanged could "
        "not be let go: " +
        stored.error().message);
  }
}

void WinterWallpaperManager::markUnconfirmed() {
  hasAppliedMistvaleWallpaper_ = true;
  if (auto stored = userDefaults_.setValue(hasAppliedKey, true); !stored) {
    logWarning("WinterWallpaperManager::apply(): the applied state could not be stored: " +
               stored.error().message);
  }
}

std::pair<SavedScreenWallpaper, bool> WinterWallpaperManager::updatedBackup(
    const SavedScreenWallpaper& recorded, const SavedScreenWallpaper& shown,
    bool shownIsOurs) const {
  auto values = workspace_->updateRecordedValues(
      recorded.desktopValues, shown.desktopValues, shownIsOurs,
      [this](const std::filesystem::path& file) { return isManagedWallpaper(file); });
  SavedScreenWallpaper updated = shownIsOurs ? recorded : shown;
  updated.desktopValues = std::move(values.desktopValues);
  return {std::move(updated), values.showsOurs};
}

WallpaperResult<std::filesystem::path> WinterWallpaperManager::apply(WinterWallpaperPreset preset) {
  auto file = ensureWallpaperFile(preset);
  if (!file) return file.error();
  workspace_->beginWork(std::nullopt);

  const auto screens = workspace_->connectedScreens();
  auto loaded = loadBackupsForChange();
  if (!loaded) return WinterWallpaperError::desktop(loaded.error().message);
  WallpaperBackupMap backups = std::move(*loaded);

  // A display is changed only when what it shows is recorded in the stored backups (or is one
  // of our own pictures, which holds nothing of the user's). One whose state cannot be read or
  // kept is left exactly as it is.
  bool changed = false;
  std::set<std::string> addedKeys;
  std::vector<WallpaperScreenInfo> changeable;
  std::string unrecorded;
  std::optional<WallpaperBackupMap> copy;
  for (const auto& screen : screens) {
    const std::string key = backupKey(screen.displayID);
    auto recorded = backups.find(key);
    const auto current = workspace_->desktopImageURL(screen.displayID);
    const bool shownIsOurs = current && isManagedWallpaper(*current);
    if (shownIsOurs && recorded == backups.end()) {
      // Still one of ours without a backup (the stored map was lost): the copy in the
      // originals folder gives it back, or there is nothing of the user's to keep.
      if (!takeBackupBack(backups, key, copy)) {
        changeable.push_back(screen);
        continue;
      }
      recorded = backups.find(key);
      changed = true;
    }
    if (!current && !workspace_->showsNoPicture(screen.displayID)) {
      unrecorded += (unrecorded.empty() ? "" : ", ") + key;
      continue;
    }
    const auto options = workspace_->desktopImageOptions(screen.displayID);
    SavedScreenWallpaper shown{current ? current->string() : std::string(), options.imageScaling,
                               options.allowClipping, options.desktopValues};
    if (recorded != backups.end()) {
      // Value by value, what still shows a winter picture keeps its backup, and what the user
      // chose since (or the recorded picture, which a refused set left on screen) is what a
      // restore must bring back.
      auto updated = updatedBackup(recorded->second, shown, shownIsOurs).first;
      if (updated != recorded->second) {
        logInfo("WinterWallpaperManager::apply(): display " + key + " shows " +
                describeBackup(shown) + ", chosen since the last winter picture; " +
                describeBackup(updated) + " replaces the backup " +
                describeBackup(recorded->second));
        recorded->second = std::move(updated);
        changed = true;
      }
      changeable.push_back(screen);
      continue;
    }
    backups.emplace(key, std::move(shown));
    addedKeys.insert(key);
    changeable.push_back(screen);
    changed = true;
  }
  // No display changes before its own picture is safely stored.
  if (changed) {
    if (auto saved = saveBackups(backups); !saved) {
      return WinterWallpaperError::desktop(
          "WinterWallpaperManager::apply(): the wallpaper backups could not be stored: " +
          saved.error().message);
    }
  }

  WallpaperPictureOptions options;
  options.imageScaling = WallpaperPictureOptions::kScaleProportionallyUpOrDown;
  options.allowClipping = true;
  for (std::size_t index = 0; index < changeable.size(); ++index) {
    auto set = workspace_->setDesktopImage(file.value(), changeable[index].displayID, options);
    if (!set && set.error().kind == WinterWallpaperError::Kind::unconfirmed) {
      // The desktop may still take the winter picture: the display's backup stays and Restore
      // stays available. The displays after it were not asked.
      if (changed) forgetUnchangedBackups(backups, addedKeys, changeable, index + 1);
      if (index > 0) {
        markApplied(preset);
      } else {
        markUnconfirmed();
      }
      return set.error();
    }
    if (!set) {
      // Earlier displays already show the winter picture: that must be remembered. The backups
      // this apply recorded for the refusing display and the ones after it are let go again,
      // since those displays still show the user's own pictures; with no display changed the
      // stored state is as before, and a later launch does not take it for an applied one.
      if (changed) forgetUnchangedBackups(backups, addedKeys, changeable, index);
      if (index > 0) markApplied(preset);
      return set.error();
    }
  }
  if (!changeable.empty() || screens.empty()) markApplied(preset);
  if (!unrecorded.empty()) {
    return WinterWallpaperError::originalNotKept(
        "WinterWallpaperManager::apply(): what display " + unrecorded +
        " shows could not be recorded, so it was left unchanged");
  }
  return file;
}

bool WinterWallpaperManager::refreshActivePreset() {
  // A desktop that keeps a copy of whatever it is asked about is asked only for a change, unless
  // it names every picture of ours without one: then a display it names nothing for shows none.
  const bool namesEveryOwn = workspace_->namesEveryOwnPicture();
  if (!activePreset_ || (!workspace_->readsWithoutCopies() && !namesEveryOwn)) return false;
  workspace_->beginWork(std::nullopt);
  const auto backups = loadBackups();
  for (const auto& screen : workspace_->connectedScreens()) {
    const auto current = workspace_->shownImageFile(screen.displayID);
    if (!current && !namesEveryOwn && !workspace_->showsNoPicture(screen.displayID)) return false;
    const bool shownIsOurs = current && isManagedWallpaper(*current);
    const auto recorded = backups.find(backupKey(screen.displayID));
    if (recorded == backups.end()) {
      if (shownIsOurs) return false;
      continue;
    }
    const auto options = workspace_->desktopImageOptions(screen.displayID);
    const SavedScreenWallpaper shown{current ? current->string() : std::string(),
                                     options.imageScaling, options.allowClipping,
                                     options.desktopValues};
    if (updatedBackup(recorded->second, shown, shownIsOurs).second) return false;
  }
  logInfo("WinterWallpaperManager: no display shows a winter picture any more; " +
          std::string(rawValue(*activePreset_)) + " is no longer marked as applied");
  activePreset_.reset();
  if (auto removed = userDefaults_.removeValue(activePresetKey); !removed) {
    logWarning("WinterWallpaperManager: the applied wallpaper could not be let go: " +
               removed.error().message);
  }
  return true;
}

WallpaperRestoreResult WinterWallpaperManager::restoreOriginalWallpapers(
    std::optional<std::chrono::steady_clock::time_point> deadline) {
  WallpaperRestoreResult result;
  workspace_->beginWork(deadline);
  WallpaperBackupMap backups;
  if (auto loaded = loadBackupsForChange()) {
    backups = std::move(*loaded);
  } else {
    // Nothing is written: the unreadable backups stay where they are.
    logError(loaded.error().message);
    return result;
  }
  std::set<std::uint32_t> connected;
  for (const auto& screen : workspace_->connectedScreens())
    connected.insert(screen.displayID);
  // A display that shows a winter picture but lost its backup with the stored map gets it back
  // from the copy. Only displays the copy names are asked what they show.
  if (originalsDirectory_) {
    std::optional<WallpaperBackupMap> copy;
    for (const auto displayID : connected) {
      const std::string key = backupKey(displayID);
      if (backups.contains(key)) continue;
      if (!copy) copy = readBackupCopy();
      if (!copy->contains(key)) continue;
      // Asked without keeping a copy of what the display shows: a restore writes no picture.
      const auto current = workspace_->shownImageFile(displayID);
      if (current && isManagedWallpaper(*current)) (void)takeBackupBack(backups, key, copy);
    }
  }
  result.hadBackup = hasOwnBackups(backups);

  WallpaperBackupMap retained;
  // Set once the desktop left a call unanswered: the displays after it keep their backups.
  bool gaveUp = false;
  for (const auto& [key, recorded] : backups) {
    const auto parsed = parseBackupKey(key);
    if (!parsed) continue;
    // Another X display's backups are that display's to restore.
    if (parsed->scope != backupScope_) {
      retained.emplace(key, recorded);
      continue;
    }
    const std::optional<std::uint32_t> displayID = parsed->displayID;
    if (!connected.contains(*displayID)) {
      ++result.disconnectedScreenCount;
      retained.emplace(key, recorded);
      continue;
    }
    if (gaveUp) {
      ++result.unconfirmedCount;
      retained.emplace(key, recorded);
      continue;
    }
    // What the display shows decides what comes back: a value that still shows a winter picture
    // gets its original back, one the user chose since is left as it is. A display showing no
    // winter picture at all is the user's: its backup is let go.
    SavedScreenWallpaper saved = recorded;
    // Asked without keeping a copy; only a picture the desktop cannot name so is kept to be
    // compared.
    auto current = workspace_->shownImageFile(*displayID);
    if (!current && !workspace_->readsWithoutCopies() && !workspace_->showsNoPicture(*displayID)) {
      current = workspace_->desktopImageURL(*displayID);
    }
    if (current || workspace_->showsNoPicture(*displayID)) {
      const bool shownIsOurs = current && isManagedWallpaper(*current);
      const auto options = workspace_->desktopImageOptions(*displayID);
      const SavedScreenWallpaper shown{current ? current->string() : std::string(),
                                       options.imageScaling, options.allowClipping,
                                       options.desktopValues};
      auto [updated, showsOurs] = updatedBackup(recorded, shown, shownIsOurs);
      if (!showsOurs) {
        if (shown == recorded) {
          ++result.restoredScreenCount;
        } else {
          ++result.userChosenCount;
          logInfo("WinterWallpaperManager::restoreOriginalWallpapers(): display " + key +
                  " shows " + describeBackup(shown) +
                  ", chosen since the winter picture; it is left as it is and its backup " +
                  describeBackup(recorded) + " let go");
        }
        continue;
      }
      saved = std::move(updated);
    }
    const std::filesystem::path path(saved.path);
    // An empty path records a display that showed no picture: nothing to look for on disk.
    if (!path.empty()) {
      if (!path.is_absolute() || isManagedWallpaper(path)) {
        ++result.missingFileCount;
        continue;
      }
      std::error_code error;
      if (!std::filesystem::exists(path, error)) {
        ++result.missingFileCount;
        // A file whose folder is gone as well most likely lies on a drive that is not mounted
        // now: its backup waits for the next restore. A file gone from a folder that is still
        // there was deleted or moved by the user: it is gone for good, and its backup is given
        // up rather than tried at every restore and every quit.
        if (!std::filesystem::exists(path.parent_path(), error)) {
          retained.emplace(key, recorded);
        } else {
          ++result.givenUpCount;
          logWarning("WinterWallpaperManager::restoreOriginalWallpapers(): display " + key +
                     "'s own picture " + path.string() +
                     " is gone from its folder; its backup is given up");
        }
        continue;
      }
    }
    WallpaperPictureOptions options =
        restoreOptions(saved.imageScalingRawValue, saved.allowClipping);
    options.desktopValues = saved.desktopValues;
    if (auto set = workspace_->setDesktopImage(path, *displayID, options); set) {
      ++result.restoredScreenCount;
    } else if (set.error().kind == WinterWallpaperError::Kind::unconfirmed) {
      // Whether the picture came back is unknown: the backup stays, and the desktop is asked
      // nothing more this time.
      ++result.unconfirmedCount;
      gaveUp = true;
      retained.emplace(key, recorded);
      logWarning("WinterWallpaperManager::restoreOriginalWallpapers(): display " + key +
                 " did not confirm its picture; keeping its backup: " + set.error().description());
    } else {
      // The user's picture is not on the display: its backup stays for the next restore.
      ++result.missingFileCount;
      retained.emplace(key, recorded);
      logWarning(
          "WinterWallpaperManager::restoreOriginalWallpapers(): display " + key +
          " did not take its picture back; keeping its backup: " + set.error().description());
    }
  }

  activePreset_.reset();
  auto stored = userDefaults_.removeValue(activePresetKey);
  bool stillApplied = hasOwnBackups(retained);
  if (stored) stored = storeBackups(retained);
  if (stored) stored = userDefaults_.setValue(hasAppliedKey, stillApplied);
  if (!stored) {
    // The previous backups stay stored; the flag stays on so that they are tried again.
    logWarning(
        "WinterWallpaperManager::restoreOriginalWallpapers(): the wallpaper state could "
        "not be stored: " +
        stored.error().message);
    stillApplied = true;
  }
  hasAppliedMistvaleWallpaper_ = stillApplied;
  return result;
}

}  // namespace mistvale
