#include "app/state/app_state.h"

#include "core/base/log.h"

namespace mistvale {

AppState::AppState(const AppStateEnvironment& environment)
    : popoverMaxHeight_(environment.defaultPopoverMaxHeight),
      language_(environment.language),
      mainExecutor_(environment.mainExecutor),
      activeSpaces_(environment.activeSpaces),
      settingsStorage_(environment.defaults),
      defaults_(environment.defaults),
      wallpaperEnvironment_(environment.wallpaper),
      lastReportedLanguage_(ResolvedLanguage::en) {
  // The services come first, the settings after them, and the overlay controller last,
  // since it starts from the loaded settings, the current power state and the language.
  powerMonitor_ = environment.services.makePowerMonitor();
  windowTracker_ =
      environment.services.makeWindowTracker(environment.processID, kAccumulationPollInterval);
  // The sound engine and the air-gesture coordinator join here.
  if (wallpaperEnvironment_ != nullptr) {
    const WallpaperEnvironment& wallpaper = *wallpaperEnvironment_;
    wallpaperManager_ = std::make_unique<WinterWallpaperManager>(
        wallpaper.workspace, wallpaper.cacheDirectory, wallpaper.bundledWallpapersDirectory,
        environment.defaults, wallpaper.renderSize, wallpaper.painter);
  }

  settings_ = settingsStorage_.load();
  lastReportedLanguage_ = language_.resolve(settings_.appLanguage);
  if (wallpaperManager_) {
    activeWallpaper_ = wallpaperManager_->activePreset();
    hasAppliedWallpaper_ = wallpaperManager_->hasAppliedMistvaleWallpaper();
  }
  overlayController_ = environment.services.makeOverlayController(
      settings_, powerMonitor_->powerState(), lastReportedLanguage_);

  // From here on every assignment to the settings is saved and propagated; the loaded
  // record is never written back.
  isObservingSettings_ = true;
}

AppState::~AppState() = default;

void AppState::start() {
  overlayController_->onPolicySummaryChanged = weakly(&AppState::handlePolicySummaryChanged);
  overlayController_->onPlayModeChanged = weakly(&AppState::handlePlayModeChanged);
  overlayController_->onPrimaryScreenHeightChanged =
      weakly(&AppState::handlePrimaryScreenHeightChanged);

  // The monitor's wake callback stays unset: a wake reaches the overlays as a power change.
  powerMonitor_->setOnPowerStateChanged(weakly(&AppState::handlePowerStateChanged));
  powerMonitor_->start();

  activeSpaces_.start(weakly(&AppState::handleActiveSpaceChange));
  isObservingActiveSpaces_ = true;

  overlayController_->start();
  windowTracker_->setPollInterval(pollInterval(settings_));
  windowTracker_->start(overlayController_->primaryScreenHeight(),
                        weakly(&AppState::handleTrackedWindows));
}

void AppState::shutdown() {
  if (isShutDown_) return;
  isShutDown_ = true;
  logDebug("AppState::shutdown(): begins");
  invalidateWallpaperWork();
  if (isObservingActiveSpaces_) {
    activeSpaces_.stop();
    isObservingActiveSpaces_ = false;
  }
  // The user's own pictures come back while the overlays still stand.
  restoreWallpaperOnQuit();
  // The polling stops before the overlays are taken down. Nothing is saved here: every
  // change was saved when it was made.
  windowTracker_->stop();
  logDebug("AppState::shutdown(): window tracker stopped");
  powerMonitor_->stop();
  logDebug("AppState::shutdown(): power monitor stopped");
  overlayController_->shutdown();
  logDebug("AppState::shutdown(): done");
}

void AppState::setSettings(const SnowSettings& settings) {
  objectWillChange_.notify();
  // The propagation works from the new record alone, before the field takes it.
  if (isObservingSettings_) settingsDidChange(settings);
  settings_ = settings;
}

void AppState::settingsDidChange(const SnowSettings& settings) {
  settingsStorage_.save(settings);
  overlayController_->apply(settings);
  // The sound engine takes its paused and enabled flags here once it is wired.
  windowTracker_->setPollInterval(pollInterval(settings));

  const ResolvedLanguage language = language_.resolve(settings.appLanguage);
  if (language == lastReportedLanguage_) return;
  lastReportedLanguage_ = language;
  overlayController_->setResolvedLanguage(language);
  if (onLanguageChanged) onLanguageChanged(language);
}

void AppState::preparePopoverOpening(double visibleHeight) {
  objectWillChange_.notify();
  popoverMaxHeight_ = maxPopoverHeightForVisibleHeight(visibleHeight);
  overlayController_->endPlayModeForPopover();
}

void AppState::handlePolicySummaryChanged(std::optional<RenderPauseReason> reason,
                                          int framesPerSecond) {
  if (reason != pauseReason_) {
    objectWillChange_.notify();
    pauseReason_ = reason;
    // The gesture coordinator's suspension and the sound engine's pause follow the reason
    // here once they are wired.
  }
  if (framesPerSecond != activeFPS_) {
    objectWillChange_.notify();
    activeFPS_ = framesPerSecond;
  }
}

void AppState::handlePlayModeChanged(bool active) {
  if (active == isPlayModeActive_) return;
  objectWillChange_.notify();
  isPlayModeActive_ = active;
}

void AppState::handlePrimaryScreenHeightChanged(double height) {
  windowTracker_->updatePrimaryScreenHeight(height);
}

void AppState::handlePowerStateChanged(const SystemPowerState& state) {
  overlayController_->setCurrentPowerState(state);
  overlayController_->applyRenderState();
}

void AppState::handleActiveSpaceChange() {
  // The switch is acted on at a later turn of the main loop, after the notification that
  // reported it has returned.
  std::weak_ptr<char> alive = lifetime_;
  mainExecutor_.post([this, alive] {
    if (!alive.lock()) return;
    logDebug("AppState: the active desktop changed; polling the windows again");
    overlayController_->handleActiveSpaceChange();
    windowTracker_->refresh();
  });
}

void AppState::handleTrackedWindows(const std::vector<TrackedWindow>& windows) {
  overlayController_->setLatestWindows(windows);
  overlayController_->applyRenderState();
}

}  // namespace mistvale
