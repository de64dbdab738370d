// The application state's wallpaper road: a preset's picture is prepared on the wallpaper
// queue by a throwaway manager that sees no desktop, then set on every screen by the
// long-lived manager on the main thread, only if no newer request, restore or shutdown came in
// between. Restoring runs at once on the main thread.

#include <string>
#include <utility>

#include "core/app/app_state.h"
#include "core/base/log.h"

namespace mistvale {

void AppState::applyWallpaper(WinterWallpaperPreset preset) {
  if (!wallpaperManager_) {
    logInfo("AppState::applyWallpaper(): this build has no wallpaper service; " +
            std::string(rawValue(preset)) + " was not applied");
    return;
  }
  if (isShutDown_) return;
  const std::uint64_t epoch = ++wallpaperEpoch_;
  objectWillChange_.notify();
  isApplyingWallpaper_ = true;
  wallpaperNotice_.reset();

  // The task holds copies and references that outlive this state (see WallpaperEnvironment),
  // never this state itself: it reports only by posting to the main thread, where the
  // continuations check that this state still exists.
  const WallpaperEnvironment& environment = *wallpaperEnvironment_;
  environment.queue.post([cacheDirectory = wallpaperManager_->cacheDirectory(),
                          bundled = wallpaperManager_->bundledWallpapersDirectory(),
                          renderSize = environment.renderSize, painter = environment.painter,
                          &defaults = defaults_, &mainExecutor = mainExecutor_,
                          alive = lifetime_.watch(), this, preset, epoch] {
    WinterWallpaperManager preparing(std::make_shared<NoopWallpaperWorkspace>(), cacheDirectory,
                                     bundled, defaults, renderSize, painter);
    const auto prepared = preparing.ensureWallpaperFile(preset);
    if (!prepared) {
      logWarning("AppState: preparing the " + std::string(rawValue(preset)) +
                 " wallpaper failed: " + prepared.error().description());
    }
    const bool succeeded = prepared.has_value();
    mainExecutor.post([this, alive, preset, epoch, succeeded] {
      if (!alive.ownerAlive()) return;
      if (succeeded) {
        finishWallpaperApply(preset, epoch);
      } else {
        failWallpaperApply(epoch);
      }
    });
  });
}

void AppState::finishWallpaperApply(WinterWallpaperPreset preset, std::uint64_t epoch) {
  if (isShutDown_ || epoch != wallpaperEpoch_) return;
  const auto applied = wallpaperManager_->apply(preset);
  if (!applied) {
    logWarning("AppState: setting the " + std::string(rawValue(preset)) +
               " wallpaper failed: " + applied.error().description());
  }
  std::optional<MistvaleStringKey> notice;
  if (!applied) {
    // A screen left alone because its picture could not be backed up says so.
    notice = applied.error().kind == WinterWallpaperError::Kind::originalNotKept
                 ? MistvaleStringKey::wallpaperOriginalNotKeptNotice
                 : MistvaleStringKey::wallpaperApplyFailedNotice;
  }
  publishWallpaperState(notice);
}

void AppState::failWallpaperApply(std::uint64_t epoch) {
  if (isShutDown_ || epoch != wallpaperEpoch_) return;
  objectWillChange_.notify();
  isApplyingWallpaper_ = false;
  wallpaperNotice_ = MistvaleStringKey::wallpaperApplyFailedNotice;
}

// A restore is not refused after shutdown has begun, unlike an apply request.
void AppState::restoreWallpaper() {
  if (!wallpaperManager_) {
    logInfo("AppState::restoreWallpaper(): this build has no wallpaper service; nothing restored");
    return;
  }
  ++wallpaperEpoch_;
  const auto result = wallpaperManager_->restoreOriginalWallpapers();
  std::optional<MistvaleStringKey> notice;
  if (result.hadBackup) {
    // A picture deleted for good says so once; its backup is gone with it.
    if (result.givenUpCount > 0) {
      notice = MistvaleStringKey::wallpaperOriginalGoneNotice;
    } else {
      notice = result.missingFileCount > 0 ? MistvaleStringKey::wallpaperMissingOriginalNotice
                                           : MistvaleStringKey::wallpaperRestoredNotice;
    }
  }
  publishWallpaperState(notice);
}

void AppState::publishWallpaperState(std::optional<MistvaleStringKey> notice) {
  objectWillChange_.notify();
  activeWallpaper_ = wallpaperManager_->activePreset();
  hasAppliedWallpaper_ = wallpaperManager_->hasAppliedMistvaleWallpaper();
  wallpaperNotice_ = notice;
  isApplyingWallpaper_ = false;
}

void AppState::invalidateWallpaperWork() {
  ++wallpaperEpoch_;
  if (!isApplyingWallpaper_) return;
  objectWillChange_.notify();
  isApplyingWallpaper_ = false;
}

void AppState::restoreWallpaperOnQuit() {
  if (!wallpaperManager_ || !settings_.restoreWallpaperOnQuit ||
      !wallpaperManager_->hasAppliedMistvaleWallpaper()) {
    return;
  }
  const auto result = wallpaperManager_->restoreOriginalWallpapers();
  logDebug("AppState::shutdown(): restored " + std::to_string(result.restoredScreenCount) +
           " desktop pictures");
  objectWillChange_.notify();
  activeWallpaper_ = wallpaperManager_->activePreset();
  hasAppliedWallpaper_ = wallpaperManager_->hasAppliedMistvaleWallpaper();
}

}  // namespace mistvale
