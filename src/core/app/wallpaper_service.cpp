#include "core/app/wallpaper_service.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "core/base/log.h"

namespace mistvale {
namespace {

// The notice a restore ends in; none when nothing was backed up.
std::optional<MistvaleStringKey> restoreNotice(const WallpaperRestoreResult& result) {
  std::optional<MistvaleStringKey> notice;
  if (result.unconfirmedCount > 0) {
    // The desktop did not confirm a picture: nothing is claimed, the backup waits for a retry.
    notice = MistvaleStringKey::wallpaperApplyFailedNotice;
  } else if (result.hadBackup) {
    // A screen that did not get its picture back (a file deleted or moved, whose backup is then
    // given up, or a desktop that refused it) says that the others came back.
    notice = result.missingFileCount > 0 ? MistvaleStringKey::wallpaperMissingOriginalNotice
                                         : MistvaleStringKey::wallpaperRestoredNotice;
  }
  return notice;
}

}  // namespace

WallpaperService::WallpaperService(const WallpaperEnvironment& environment, UserDefaults& defaults,
                                   Executor& mainExecutor)
    : mainExecutor_(mainExecutor),
      manager_(environment.workspace, environment.cacheDirectory,
               environment.bundledWallpapersDirectory, defaults, environment.renderSize,
               environment.painter, environment.originalsDirectory) {
  // Before any painting of this run: what is left now was left by a run that was killed.
  (void)manager_.removeStaleTemporaryFiles();
  state_ = settledState(managerState(), std::nullopt);
  // Another program changed a picture: the tick is checked at once, not at the next opening.
  shownChangeRelay_->post = [this, alive = lifetime_.watch()] {
    mainExecutor_.post([this, alive] {
      if (alive.ownerAlive()) refreshShown();
    });
  };
  environment.workspace->setShownChangeObserver([relay = shownChangeRelay_] {
    std::lock_guard lock(relay->mutex);
    if (relay->post) relay->post();
  });
}

WallpaperService::~WallpaperService() {
  skipsPreparations_ = true;
  std::lock_guard lock(shownChangeRelay_->mutex);
  shownChangeRelay_->post = nullptr;
}

std::uint64_t WallpaperService::raiseEpoch() {
  ++epoch_;
  queuedEpoch_ = epoch_;
  return epoch_;
}

WallpaperService::ManagerState WallpaperService::managerState() const {
  return ManagerState{.activePreset = manager_.activePreset(),
                      .hasAppliedWallpaper = manager_.hasAppliedMistvaleWallpaper()};
}

void WallpaperService::apply(WinterWallpaperPreset preset) {
  if (isShutDown_) return;
  const std::uint64_t epoch = raiseEpoch();
  WallpaperServiceState next = state_;
  next.isApplying = true;
  next.notice.reset();
  publish(next);

  // The queue is joined before the manager goes. The work reports only by posting to the main
  // thread, where the continuation checks that this service still exists.
  queue_.post([this, alive = lifetime_.watch(), preset, epoch] {
    if (skipsPreparations_) return;
    const auto prepared = manager_.ensureWallpaperFile(preset);
    if (!prepared) {
      logWarning("WallpaperService: preparing the " + std::string(rawValue(preset)) +
                 " wallpaper failed: " + prepared.error().description());
      mainExecutor_.post([this, alive, epoch] {
        if (alive.ownerAlive()) failApply(epoch);
      });
      return;
    }
    // A newer request, a restore or the quit came in meanwhile: this one sets nothing.
    if (skipsPreparations_ || queuedEpoch_ != epoch) return;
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
    mainExecutor_.post([this, alive, epoch, after = managerState(), notice] {
      if (alive.ownerAlive()) finishWork(epoch, after, notice);
    });
  });
}

void WallpaperService::finishWork(std::uint64_t epoch, const ManagerState& after,
                                  std::optional<MistvaleStringKey> notice) {
  // A newer request or restore publishes what the manager holds once it is done.
  if (epoch != epoch_) return;
  publish(settledState(after, notice));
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
  const std::uint64_t epoch = raiseEpoch();
  // Busy until the desktop has answered: no new request meanwhile.
  WallpaperServiceState next = state_;
  next.isApplying = true;
  publish(next);
  // Not skipped at shutdown: the user asked for the pictures back.
  queue_.post([this, alive = lifetime_.watch(), epoch] {
    const auto result = manager_.restoreOriginalWallpapers();
    mainExecutor_.post(
        [this, alive, epoch, after = managerState(), notice = restoreNotice(result)] {
          if (alive.ownerAlive()) finishWork(epoch, after, notice);
        });
  });
}

void WallpaperService::refreshShown() {
  if (isShutDown_ || state_.isApplying || !state_.activeWallpaper) return;
  const std::uint64_t epoch = epoch_;
  queue_.post([this, alive = lifetime_.watch(), epoch] {
    if (skipsPreparations_ || queuedEpoch_ != epoch) return;
    if (!manager_.refreshActivePreset()) return;
    mainExecutor_.post([this, alive, epoch, after = managerState()] {
      // A request, restore or quit since then publishes its own outcome.
      if (!alive.ownerAlive() || epoch != epoch_ || isShutDown_) return;
      WallpaperServiceState next = state_;
      next.activeWallpaper = after.activePreset;
      publish(next);
    });
  });
}

void WallpaperService::shutdown() {
  if (isShutDown_) return;
  isShutDown_ = true;
  skipsPreparations_ = true;
  raiseEpoch();
  if (!state_.isApplying) return;
  WallpaperServiceState next = state_;
  next.isApplying = false;
  publish(next);
}

void WallpaperService::restoreForQuit() {
  // The quit waits for the desktop a few seconds at most, whatever runs on the queue: what is
  // not restored by then keeps its backup for the next run.
  const auto deadline = std::chrono::steady_clock::now() + kQuitRestoreLimit;
  struct Outcome {
    std::mutex mutex;
    std::optional<ManagerState> restored;
  };
  // Shared with the queue's work, which may outlast the wait.
  auto outcome = std::make_shared<Outcome>();
  queue_.post([this, outcome, deadline] {
    if (!manager_.hasAppliedMistvaleWallpaper()) return;
    if (std::chrono::steady_clock::now() >= deadline) {
      logWarning(
          "WallpaperService::restoreForQuit(): no time left; the backups stay for the next run");
      return;
    }
    const auto result = manager_.restoreOriginalWallpapers(deadline);
    logDebug("WallpaperService::restoreForQuit(): restored " +
             std::to_string(result.restoredScreenCount) + " desktop pictures");
    const auto after = managerState();
    std::lock_guard lock(outcome->mutex);
    outcome->restored = after;
  });
  if (!queue_.drainFor(std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now() + kQuitRestoreSlack))) {
    logWarning(
        "WallpaperService::restoreForQuit(): the desktop did not answer in time; the "
        "backups stay for the next run");
    return;
  }
  std::optional<ManagerState> restored;
  {
    std::lock_guard lock(outcome->mutex);
    restored = outcome->restored;
  }
  if (!restored) return;

  WallpaperServiceState next = state_;
  next.activeWallpaper = restored->activePreset;
  next.hasAppliedWallpaper = restored->hasAppliedWallpaper;
  publish(next);
}

void WallpaperService::waitForPreparations() {
  queue_.drain();
}

void WallpaperService::publish(const WallpaperServiceState& next) {
  if (onStateWillChange) onStateWillChange();
  state_ = next;
}

WallpaperServiceState WallpaperService::settledState(const ManagerState& manager,
                                                     std::optional<MistvaleStringKey> notice) {
  return WallpaperServiceState{
      .activeWallpaper = manager.activePreset,
      .hasAppliedWallpaper = manager.hasAppliedWallpaper,
      .isApplying = false,
      .notice = notice,
  };
}

}  // namespace mistvale
