#include "core/app/app_state.h"

#include "core/base/assert.h"
#include "core/base/log.h"
#include "core/login/launch_at_login.h"

namespace mistvale {
namespace {

LoginItemService& loginItemsOrNone(LoginItemService* loginItems) {
  static NullLoginItemService none;
  return loginItems != nullptr ? *loginItems : none;
}

}  // namespace

AppState::AppState(const AppStateEnvironment& environment)
    : popoverMaxHeight_(environment.defaultPopoverMaxHeight),
      language_(environment.language),
      mainExecutor_(environment.mainExecutor),
      activeSpaces_(environment.activeSpaces),
      settingsStorage_(environment.defaults, environment.settingsSaving),
      loginItems_(loginItemsOrNone(environment.loginItems)),
      // The services come first, the settings after them, and the overlay controller last,
      // since it starts from the loaded settings, the current power state and the language.
      // The monitor reads the current power state now and observes nothing until started; the
      // tracker leaves out nothing by itself and does not poll until started.
      powerMonitor_(environment.powerEvents),
      windowTracker_(environment.processID, kAccumulationPollInterval, environment.windowList,
                     environment.mainExecutor),
      clock_(environment.clock),
      lastReportedLanguage_(ResolvedLanguage::en) {
  MV_ASSERT(environment.makeOverlayController && environment.makeGestureEngine &&
                environment.makeAudioBackend,
            "AppState::AppState(): every platform service needs its maker");
  // The sound engine touches no audio until sound is switched on and the scene runs.
  soundEngine_ = std::make_unique<WinterSoundEngine>(environment.makeAudioBackend, clock_);
  // The coordinator makes an engine only when gestures are switched on.
  gestureCoordinator_ = std::make_unique<AirGestureLifecycleCoordinator>(
      environment.makeGestureEngine, mainExecutor_);
  if (environment.wallpaper != nullptr) {
    wallpaperService_ = std::make_unique<WallpaperService>(*environment.wallpaper,
                                                           environment.defaults, mainExecutor_);
    // It tells only while it exists, and it goes with this state.
    wallpaperService_->onStateWillChange = [this] { objectWillChange_.notify(); };
  }

  settings_ = settingsStorage_.load();
  lastReportedLanguage_ = language_.resolve(settings_.appLanguage);
  overlayController_ = environment.makeOverlayController(settings_, powerMonitor_.powerState(),
                                                         lastReportedLanguage_);
  soundEngine_->setPaused(settings_.isPaused);
  soundEngine_->setEnabled(settings_.soundEffectsEnabled);

  // The login item is read here and after each use of the switch, not when the popover
  // opens: a change made elsewhere shows at the next launch.
  const LaunchAtLoginState loginState = launchAtLoginState(loginItems_);
  launchAtLogin_ = loginState.enabled;
  launchAtLoginNotice_ = loginState.notice;
  launchAtLoginNoticeDetail_ = loginState.noticeDetail;

  // A save that fails (a full disk, a refused folder) shows in the popover until one succeeds.
  // The storage reports on its writer thread; the state changes on the main thread, and only
  // while it exists.
  settingsStorage_.setSaveStatusHandler(
      [this, alive = lifetime_.watch(), &mainExecutor = mainExecutor_](bool saved) {
        mainExecutor.post([this, alive, saved] {
          if (!alive.ownerAlive() || settingsSaveFailed_ == !saved) return;
          objectWillChange_.notify();
          settingsSaveFailed_ = !saved;
        });
      });

  // From here on every assignment to the settings is saved and propagated; the loaded
  // record is never written back.
  isObservingSettings_ = true;

  gestureCoordinator_->onStateChanged = weakly(&AppState::handleGestureStateChanged);
  gestureCoordinator_->onHandPresenceChanged = weakly(&AppState::handleHandPresenceChanged);
  gestureCoordinator_->onEvent = weakly(&AppState::handleGestureEvent);
}

AppState::~AppState() = default;

void AppState::start() {
  overlayController_->onPolicySummaryChanged = weakly(&AppState::handlePolicySummaryChanged);
  overlayController_->onPlayModeChanged = weakly(&AppState::handlePlayModeChanged);
  overlayController_->onSoundEffect = weakly(&AppState::handleSoundEffect);
  overlayController_->onPrimaryScreenHeightChanged =
      weakly(&AppState::handlePrimaryScreenHeightChanged);

  // The monitor's wake callback stays unset: a wake reaches the overlays as a power change.
  powerMonitor_.onPowerStateChanged = weakly(&AppState::handlePowerStateChanged);
  powerMonitor_.start();

  activeSpaces_.start(weakly(&AppState::handleActiveSpaceChange));
  isObservingActiveSpaces_ = true;

  overlayController_->start();
  windowTracker_.setPollInterval(pollInterval(settings_));
  windowTracker_.start(overlayController_->primaryScreenHeight(),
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
  // The newest settings reach the disk first, whatever the rest of the shutdown does.
  settingsStorage_.flush();
  // The user's own pictures come back while the overlays still stand.
  restoreWallpaperOnQuit();
  // The camera, the audio output, then the polling stop before the overlays are taken down.
  gestureCoordinator_->disable();
  logDebug("AppState::shutdown(): air gestures stopped");
  soundEngine_->setEnabled(false);
  logDebug("AppState::shutdown(): sound stopped");
  windowTracker_.stop();
  logDebug("AppState::shutdown(): window tracker stopped");
  powerMonitor_.stop();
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
  overlaySettings().apply(settings);
  soundEngine_->setPaused(settings.isPaused || pauseReason_.has_value());
  soundEngine_->setEnabled(settings.soundEffectsEnabled);
  windowTracker_.setPollInterval(pollInterval(settings));

  const ResolvedLanguage language = language_.resolve(settings.appLanguage);
  if (language == lastReportedLanguage_) return;
  lastReportedLanguage_ = language;
  overlaySettings().setResolvedLanguage(language);
  if (onLanguageChanged) onLanguageChanged(language);
}

void AppState::preparePopoverOpening(double visibleHeight) {
  objectWillChange_.notify();
  popoverMaxHeight_ = maxPopoverHeightForVisibleHeight(visibleHeight);
  overlayPlayMode().endPlayModeForPopover();
  // The winter preset's tick follows what the desktop shows now.
  if (wallpaperService_) wallpaperService_->refreshShown();
}

void AppState::handlePolicySummaryChanged(std::optional<RenderPauseReason> reason,
                                          int framesPerSecond) {
  if (reason != pauseReason_) {
    logInfo(reason ? "AppState: the scene is paused: " + std::string(rawValue(*reason))
                   : std::string("AppState: the scene runs"));
    objectWillChange_.notify();
    pauseReason_ = reason;
    // Gestures and sound are suspended exactly while a pause reason is present.
    gestureCoordinator_->updateSuspension(reason);
    soundEngine_->setPaused(reason.has_value());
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

void AppState::handleSoundEffect(WinterSoundEffect effect) {
  // The engine decides whether the cue is heard.
  soundEngine_->play(effect, clock_.now());
}

void AppState::handlePrimaryScreenHeightChanged(double height) {
  windowTracker_.updatePrimaryScreenHeight(height);
}

void AppState::handlePowerStateChanged(const SystemPowerState& state) {
  overlayDesktop().applyPowerState(state);
}

void AppState::handleActiveSpaceChange() {
  // The switch is acted on at a later turn of the main loop, after the notification that
  // reported it has returned.
  const LifetimeWatch alive = lifetime_.watch();
  mainExecutor_.post([this, alive] {
    if (!alive.ownerAlive()) return;
    logDebug("AppState: the active desktop changed; polling the windows again");
    overlayDesktop().handleActiveSpaceChange();
    windowTracker_.refresh();
  });
}

void AppState::handleTrackedWindows(const std::vector<TrackedWindow>& windows) {
  overlayDesktop().applyWindows(windows);
}

// Published only when they change, so that a report repeating the state re-renders
// nothing; the gesture display follows every report.
void AppState::handleGestureStateChanged(bool enabled, const VisionGestureStatus& status) {
  if (enabled != airGesturesEnabled_) {
    objectWillChange_.notify();
    airGesturesEnabled_ = enabled;
  }
  if (status != gestureStatus_) {
    objectWillChange_.notify();
    gestureStatus_ = status;
  }
  overlayGestures().setGestureHUDActive(enabled &&
                                        status.kind() == VisionGestureStatus::Kind::running);
}

void AppState::handleHandPresenceChanged(bool present) {
  overlayGestures().setGestureHandDetected(present);
}

void AppState::handleGestureEvent(const GestureEvent& event) {
  overlayGestures().handleGestureEvent(event);
}

}  // namespace mistvale
