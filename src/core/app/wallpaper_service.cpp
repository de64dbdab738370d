#include "core/app/wallpaper_service.h"

#include <string>
#include <utility>

#include "core/base/log.h"

namespace mistvale {

WallpaperService::WallpaperService(const WallpaperEnvironment& environment, UserDefaults& defaults,
                                   Executor& mainExecutor)
    : mainExecutor_(mainExecutor),
      manager_(environment.workspace, environment.cacheDirectory,
               environment.bundledWallpapersDirectory, defaults, environment.renderSize,
               environment.painter, environment.originalsDirectory) {
  // Before any painting of this run: what is left now was left by a run that was killed.
  (void)manager_.removeStaleTemporaryFiles();
  state_ = settledState(std::nullopt);
}

WallpaperService::~WallpaperService() {
  skipsPreparations_ = true;
}

void WallpaperService::apply(WinterWallpaperPreset preset) {
  if (isShutDown_) return;
  const std::uint64_t epoch = ++epoch_;
  WallpaperServiceState next = state_;
  next.isApplying = true;
  next.notice.reset();
  publish(next);

  // The preparation reads only what the manager fixed at construction; the queue is joined
  // before the manager goes. It reports only by posting to the main thread, where the
  // continuation checks that this service still exists.
  queue_.post([this, alive = lifetime_.watch(), preset, epoch] {
    if (skipsPreparations_) return;
    const auto prepared = manager_.ensureWallpaperFile(preset);
    if (!prepared) {
      logWarning("WallpaperService: preparing the " + std::string(rawValue(preset)) +
                 " wallpaper failed: " + prepared.error().description());
    }
    mainExecutor_.post([this, alive, preset, epoch, succeeded = prepared.has_value()] {
      if (!alive.ownerAlive()) return;
      if (succeeded) {
        finishApply(preset, epoch);
      } else {
        failApply(epoch);
      }
    });
  });
}

void WallpaperService::finishApply(WinterWallpaperPreset preset, std::uint64_t epoch) {
  if (isShutDown_ || epoch != epoch_) return;
  const auto applied = manager_.apply(preset);
  std::optional<MistvaleStringKey> notice;
  if (!applied) {
    logWarning("WallpaperService: setting the " + std::string(rawValue(preset)) +
               " wallpaper failed: " + applied.error().description());
    // A screen left alone because its picture could not be backed up says so.
    notice = applied.error().kind == WinterWallpaperError::Kind::originalNotKept
                 ? MistvaleStringKey::wallpaperOriginalNotKeptNotice
                 : MistvaleStringKey::wallpaperApplyFailedNotice;
  }
  publish(settledState(notice));
}

// The screens and the stored state are as they were: only the request ends, with a notice.
void WallpaperService::failApply(std::uint64_t epoch) {
  if (isShutDown_ || epoch != epoch_) return;
  WallpaperServiceState next = state_;
  next.isApplying = false;
  next.notice = MistvaleStringKey::wallpaperApplyFailedNotice;
  publish(next);
}

void WallpaperService::restore() {
  ++epoch_;
  const auto result = manager_.restoreOriginalWallpapers();
  std::optional<MistvaleStringKey> notice;
  if (result.hadBackup) {
    // A screen that did not get its picture back (a file deleted or moved, whose backup is then
    // given up, or a desktop that refused it) says that the others came back.
    notice = result.missingFileCount > 0 ? MistvaleStringKey::wallpaperMissingOriginalNotice
                                         : MistvaleStringKey::wallpaperRestoredNotice;
  }
  publish(settledState(notice));
}

void WallpaperService::shutdown() {
  if (isShutDown_) return;
  isShutDown_ = true;
  skipsPreparations_ = true;
  ++epoch_;
  if (!state_.isApplying) return;
  WallpaperServiceState next = state_;
  next.isApplying = false;
  publish(next);
}

void WallpaperService::restoreForQuit() {
  if (!manager_.hasAppliedMistvaleWallpaper()) return;
  const auto result = manager_.restoreOriginalWallpapers();
  logDebug("WallpaperService::restoreForQuit(): restored " +
           std::to_string(result.restoredScreenCount) + " desktop pictures");
  WallpaperServiceState next = state_;
  next.activeWallpaper = manager_.activePreset();
  next.hasAppliedWallpaper = manager_.hasAppliedMistvaleWallpaper();
  publish(next);
}

void WallpaperService::waitForPreparations() {
  queue_.drain();
}

void WallpaperService::publish(const WallpaperServiceState& next) {
  if (onStateWillChange) onStateWillChange();
  state_ = next;
}

WallpaperServiceState WallpaperService::settledState(
    std::optional<MistvaleStringKey> notice) const {
  return WallpaperServiceState{
      .activeWallpaper = manager_.activePreset(),
      .hasAppliedWallpaper = manager_.hasAppliedMistvaleWallpaper(),
      .isApplying = false,
      .notice = notice,
  };
}

}  // namespace mistvale
