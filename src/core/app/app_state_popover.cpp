// The application state's side of the popover: the snapshot it shows, the binding to the
// settings and the callbacks through which it acts.

#include <string>
#include <utility>

#include "core/app/app_state.h"
#include "core/base/log.h"
#include "core/login/launch_at_login.h"

namespace mistvale {

template <typename Change>
void AppState::changeSettings(Change&& change) {
  SnowSettings settings = settings_;
  std::forward<Change>(change)(settings);
  setSettings(settings);
}

template <typename T>
void AppState::publish(T& field, T value) {
  objectWillChange_.notify();
  field = std::move(value);
}

MenuBarPopoverViewState AppState::popoverViewState() const {
  return MenuBarPopoverViewState{
      .resolvedLanguage = language_.resolve(settings_.appLanguage),
      .pauseReason = pauseReason_,
      .activeFPS = activeFPS_,
      .isPlayModeActive = isPlayModeActive_,
      .airGesturesEnabled = airGesturesEnabled_,
      .gestureStatus = gestureStatus_,
      .showGesturePrivacyConfirm = showGesturePrivacyConfirm_,
      .launchAtLogin = launchAtLogin_,
      .launchAtLoginNotice = launchAtLoginNotice_,
      .launchAtLoginNoticeDetail = launchAtLoginNoticeDetail_,
      .activeWallpaper = wallpaperState().activeWallpaper,
      .hasAppliedWallpaper = wallpaperState().hasAppliedWallpaper,
      .isApplyingWallpaper = wallpaperState().isApplying,
      .wallpaperNotice = wallpaperState().notice,
      .settingsSaveFailed = settingsSaveFailed_,
  };
}

MenuBarPopoverActions::Toggle AppState::weakSettingToggle(bool SnowSettings::*field) {
  const LifetimeWatch alive = lifetime_.watch();
  return [this, alive, field](bool enabled) {
    if (!alive.ownerAlive()) return;
    changeSettings([&](SnowSettings& settings) { settings.*field = enabled; });
  };
}

MenuBarPopoverActions AppState::makePopoverActions(std::function<void()> onQuit) {
  return MenuBarPopoverActions{
      .onSelectLanguage = weakly(&AppState::selectLanguage),
      .onTogglePause = weakly(&AppState::togglePause),
      .onTogglePlayMode = weakly(&AppState::togglePlayMode),
      .onBuildSnowman = weakly(&AppState::buildSnowman),
      .onClearSnowmen = weakly(&AppState::clearSnowmen),
      .onClearAllSnow = weakly(&AppState::clearAllSnow),
      .onSummonSnowcat = weakly(&AppState::summonSnowcat),
      .onSummonSanta = weakly(&AppState::summonSanta),
      .onSelectWallpaper = weakly(&AppState::applyWallpaper),
      .onRestoreWallpaper = weakly(&AppState::restoreWallpaper),
      .onSelectTheme = weakly(&AppState::selectTheme),
      .onToggleAccumulationAndIcicles = weakly(&AppState::toggleAccumulationAndIcicles),
      .onToggleChristmasTree = weakSettingToggle(&SnowSettings::christmasTreeEnabled),
      .onToggleHoldOptionForPlayMode = weakSettingToggle(&SnowSettings::holdOptionForPlayMode),
      .onToggleSantaAutoSurprise = weakSettingToggle(&SnowSettings::santaAutoSurpriseEnabled),
      .onToggleFrostVignette = weakSettingToggle(&SnowSettings::frostVignetteEnabled),
      .onToggleCursorTrail = weakSettingToggle(&SnowSettings::cursorTrailEnabled),
      .onToggleSoundEffects = weakSettingToggle(&SnowSettings::soundEffectsEnabled),
      .onRequestAirGesturesToggle = weakly(&AppState::requestAirGesturesToggle),
      .onConfirmAirGestures = weakly(&AppState::confirmAirGestures),
      .onCancelAirGestures = weakly(&AppState::cancelAirGestures),
      .onSetLaunchAtLogin = weakly(&AppState::setLaunchAtLogin),
      .onQuit = std::move(onQuit),
  };
}

SettingsBinding AppState::settingsBinding() {
  const LifetimeWatch alive = lifetime_.watch();
  return SettingsBinding{
      .get = [this, alive,
              lastKnown = settings_] { return alive.ownerAlive() ? settings_ : lastKnown; },
      .set =
          [this, alive](const SnowSettings& settings) {
            if (alive.ownerAlive()) setSettings(settings);
          },
  };
}

// The popover never offers "follow the system": choosing a language pins it, even the one
// the system already gives.
void AppState::selectLanguage(ResolvedLanguage language) {
  changeSettings(
      [language](SnowSettings& settings) { settings.appLanguage = appLanguage(language); });
}

void AppState::togglePause() {
  changeSettings([](SnowSettings& settings) { settings.isPaused = !settings.isPaused; });
}

// The popover closes before the overlays take the pointer, so that it does not sit over
// the scene being played with; switching play mode off leaves it open.
void AppState::togglePlayMode() {
  const bool wasActive = isPlayModeActive_;
  if (!wasActive && onRequestClosePopover) onRequestClosePopover();
  overlayPlayMode().setStickyPlayMode(!wasActive);
}

void AppState::buildSnowman() {
  overlayToys().buildSnowman();
}

void AppState::clearSnowmen() {
  overlayToys().clearSnowmen();
}

void AppState::clearAllSnow() {
  overlayToys().clearAllSnow();
}

void AppState::summonSnowcat() {
  overlayToys().summonSnowcat();
}

void AppState::summonSanta() {
  overlayToys().summonSanta();
}

void AppState::selectTheme(SnowTheme theme) {
  changeSettings([theme](SnowSettings& settings) { settings.theme = theme; });
}

// Snow on windows and icicles under them share one switch, but stay two settings: the
// accumulation changes first, so icicles are never on a moment longer than asked.
void AppState::toggleAccumulationAndIcicles(bool enabled) {
  changeSettings([enabled](SnowSettings& settings) { settings.accumulationEnabled = enabled; });
  changeSettings([enabled](SnowSettings& settings) { settings.iciclesEnabled = enabled; });
}

// Switching air gestures on only raises the camera privacy confirmation; the camera is
// touched only once the user confirms it.
void AppState::requestAirGesturesToggle(bool enabled) {
  if (enabled) {
    publish(showGesturePrivacyConfirm_, true);
    return;
  }
  publish(showGesturePrivacyConfirm_, false);
  // The coordinator reports the state it ends in, which clears airGesturesEnabled.
  gestureCoordinator_->disable();
}

// The engine starts unless a pause reason holds gestures suspended.
void AppState::confirmAirGestures() {
  publish(showGesturePrivacyConfirm_, false);
  gestureCoordinator_->updateSuspension(pauseReason_);
  gestureCoordinator_->enable();
}

void AppState::cancelAirGestures() {
  publish(showGesturePrivacyConfirm_, false);
  publish(airGesturesEnabled_, false);
}

// The switch shows the login item as it stands after the attempt, and a notice from an
// earlier attempt never outlives a later one.
void AppState::setLaunchAtLogin(bool enabled) {
  // The detail belongs to the notice: it changes within the notice's own change.
  publish(launchAtLoginNotice_, std::optional<LaunchAtLoginNoticeKind>());
  launchAtLoginNoticeDetail_.clear();
  const LaunchAtLoginState state = changeLaunchAtLogin(loginItems_, enabled);
  publish(launchAtLogin_, state.enabled);
  publish(launchAtLoginNotice_, state.notice);
  launchAtLoginNoticeDetail_ = state.noticeDetail;
}

}  // namespace mistvale
