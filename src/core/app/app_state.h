#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/app/change_signal.h"
#include "core/app/interface_language.h"
#include "core/app/popover_height.h"
#include "core/app/wallpaper_environment.h"
#include "core/app/wallpaper_service.h"
#include "core/app/wallpaper_service_state.h"
#include "core/base/clock.h"
#include "core/base/executor.h"
#include "core/base/lifetime_token.h"
#include "core/desktop/active_space_source.h"
#include "core/desktop/power_and_fullscreen_monitor.h"
#include "core/desktop/power_event_source.h"
#include "core/desktop/render_pause_reason.h"
#include "core/desktop/window_list_source.h"
#include "core/desktop/window_tracker.h"
#include "core/gestures/air_gesture_lifecycle_coordinator.h"
#include "core/localization/mistvale_string_key.h"
#include "core/login/login_item_service.h"
#include "core/overlay/overlay_controlling.h"
#include "core/popover/menu_bar_popover_actions.h"
#include "core/popover/menu_bar_popover_view_state.h"
#include "core/popover/settings_binding.h"
#include "core/settings/settings_storage.h"
#include "core/settings/snow_settings.h"
#include "core/settings/user_defaults.h"
#include "core/sound/winter_sound_engine.h"
#include "core/vocabulary/launch_at_login_notice_kind.h"
#include "core/vocabulary/vision_gesture_status.h"
#include "core/vocabulary/winter_wallpaper_preset.h"

namespace mistvale {

// What the application state is built from, set field by field by name:
//
//   AppState state(AppStateEnvironment{.defaults = defaults, .language = language, ...});
//
// The fields without a default must be given. Every reference must outlive the state, and so
// must what the makers capture.
struct AppStateEnvironment {
  using OverlayControllerMaker = std::function<std::unique_ptr<OverlayControlling>(
      const SnowSettings& settings, const SystemPowerState& powerState, ResolvedLanguage language)>;

  UserDefaults& defaults;
  const InterfaceLanguage& language;
  // Runs work on the main thread at a later turn of its event loop; the window tracker
  // delivers its snapshots there.
  Executor& mainExecutor;

  // The desktop as the platform reports it. The power monitor reads the power events (none
  // without a power service: the state then stays as it was read at creation), the window
  // tracker the window list, and the active-desktop source reports desktop switches.
  PowerEventSource* powerEvents = nullptr;
  WindowListSource& windowList;
  ActiveSpaceSource& activeSpaces;

  // What exists only on a platform. The overlay controller is made once, after the settings
  // are loaded, and creates no overlay until it is started.
  OverlayControllerMaker makeOverlayController;
  // A fresh gesture engine each time air gestures start, never while the state is created;
  // it touches no camera until it is started.
  AirGestureLifecycleCoordinator::EngineFactory makeGestureEngine;
  // A fresh, unstarted audio output each time sound may play and no output runs.
  WinterSoundEngine::BackendFactory makeAudioBackend;

  // This process, whose own windows the window tracker is told about.
  std::int32_t processID = 0;
  // The first cap of the popover's height, from the main screen.
  double defaultPopoverMaxHeight = kMaxPopoverHeight;
  // Where the application registers to start at login; null for a system without login
  // items.
  LoginItemService* loginItems = nullptr;
  // System uptime: the time of every sound cue.
  const Clock& clock = MonotonicClock::shared();
  // The application saves on a writer thread, so that a dragged slider never waits for the
  // disk; tests save at once.
  SaveMode settingsSaving = SaveMode::immediate;
  // What the wallpaper service is built from, read only while the state is created; without it
  // the wallpaper actions only say that the service is missing.
  const WallpaperEnvironment* wallpaper = nullptr;
};

// The hub of the application: it owns the long-lived services and the user's settings and
// the state the popover shows. The services never call one another; each reports through a
// callback that this object installs, and it forwards what they report. Those callbacks
// hold it weakly: one that arrives after it is gone does nothing.
//
// Every settings assignment after creation is saved at once and then carried to the
// overlays, the sound engine, the window tracker and, when the interface language changes, to
// the overlays' labels and the main menu. Everything here runs on the main thread.
class AppState {
public:
  // The frame rate shown until the overlays report their first render policy.
  static constexpr int kInitialActiveFPS = 60;
  // Window polling is quick while snow piles on windows and relaxed otherwise.
  static constexpr double kAccumulationPollInterval = 1.0 / 6.0;
  static constexpr double kRelaxedPollInterval = 1.0;
  [[nodiscard]] static double pollInterval(const SnowSettings& settings) {
    return settings.accumulationEnabled ? kAccumulationPollInterval : kRelaxedPollInterval;
  }

  // Creates the services in order and loads the settings; starts nothing.
  explicit AppState(const AppStateEnvironment& environment);
  ~AppState();
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // Installs the service callbacks and starts the monitors, the overlays and the window
  // tracker. Called once, at the end of launch.
  void start();
  // Ends every service in order; only the first call does anything.
  void shutdown();
  [[nodiscard]] bool isShutDown() const { return isShutDown_; }

  // Published state: observers are told before each assignment takes effect.
  [[nodiscard]] ChangeSignal& objectWillChange() { return objectWillChange_; }
  [[nodiscard]] const SnowSettings& settings() const { return settings_; }
  // Saves and propagates `settings` (even when equal to the current record), then stores it.
  void setSettings(const SnowSettings& settings);
  [[nodiscard]] std::optional<RenderPauseReason> pauseReason() const { return pauseReason_; }
  [[nodiscard]] int activeFPS() const { return activeFPS_; }
  [[nodiscard]] bool isPlayModeActive() const { return isPlayModeActive_; }
  [[nodiscard]] double popoverMaxHeight() const { return popoverMaxHeight_; }
  [[nodiscard]] bool airGesturesEnabled() const { return airGesturesEnabled_; }
  [[nodiscard]] const VisionGestureStatus& gestureStatus() const { return gestureStatus_; }
  [[nodiscard]] bool showGesturePrivacyConfirm() const { return showGesturePrivacyConfirm_; }
  [[nodiscard]] bool launchAtLogin() const { return launchAtLogin_; }
  [[nodiscard]] std::optional<LaunchAtLoginNoticeKind> launchAtLoginNotice() const {
    return launchAtLoginNotice_;
  }
  // The wallpaper service's record; all empty without the service.
  [[nodiscard]] const WallpaperServiceState& wallpaperState() const;
  [[nodiscard]] std::optional<WinterWallpaperPreset> activeWallpaper() const {
    return wallpaperState().activeWallpaper;
  }
  [[nodiscard]] bool hasAppliedWallpaper() const { return wallpaperState().hasAppliedWallpaper; }
  [[nodiscard]] bool isApplyingWallpaper() const { return wallpaperState().isApplying; }
  [[nodiscard]] std::optional<MistvaleStringKey> wallpaperNotice() const {
    return wallpaperState().notice;
  }
  // The last settings save failed, and none has succeeded since.
  [[nodiscard]] bool settingsSaveFailed() const { return settingsSaveFailed_; }

  // The popover's snapshot of this state, its interface language resolved afresh.
  [[nodiscard]] MenuBarPopoverViewState popoverViewState() const;
  // A fresh record of the popover's callbacks. Each but `onQuit` holds this state weakly and
  // does nothing once it is gone; each acts on the state as it is when it is called.
  [[nodiscard]] MenuBarPopoverActions makePopoverActions(std::function<void()> onQuit);
  // Reads and writes the whole settings record; writing after this state is gone does
  // nothing, and reading then gives the record as it was when the binding was made.
  [[nodiscard]] SettingsBinding settingsBinding();

  // Puts a winter wallpaper on every screen.
  void applyWallpaper(WinterWallpaperPreset preset);
  // Gives the user's own desktop pictures back.
  void restoreWallpaper();
  // Registers or unregisters the application to start at login.
  void setLaunchAtLogin(bool enabled);

  // The language last handed to the overlays and the main menu.
  [[nodiscard]] ResolvedLanguage lastReportedLanguage() const { return lastReportedLanguage_; }
  // Resolves the interface language for a choice at this moment.
  [[nodiscard]] ResolvedLanguage resolveLanguage(AppLanguage choice) const {
    return language_.resolve(choice);
  }

  // The popover is about to open on a screen whose usable height is `visibleHeight`: its
  // height cap follows that screen, and play mode ends on every overlay.
  void preparePopoverOpening(double visibleHeight);

  [[nodiscard]] WindowTracker& windowTracker() { return windowTracker_; }
  [[nodiscard]] const WinterSoundEngine& soundEngine() const { return *soundEngine_; }
  // Null without a wallpaper environment.
  [[nodiscard]] WallpaperService* wallpaperService() { return wallpaperService_.get(); }

  // Set by the shell: closes the popover (before play mode is switched on from it).
  std::function<void()> onRequestClosePopover;
  // Set by the shell: rebuilds the main menu; called only when the language really changed.
  std::function<void(ResolvedLanguage)> onLanguageChanged;

private:
  template <typename... Args>
  std::function<void(Args...)> weakly(void (AppState::*handler)(Args...));

  // The overlay controller as each part of this state uses it: the settings and language,
  // the desktop's reports, play mode, the popover's toy commands and the gesture display.
  [[nodiscard]] OverlaySettingsControl& overlaySettings() { return *overlayController_; }
  [[nodiscard]] OverlayDesktopControl& overlayDesktop() { return *overlayController_; }
  [[nodiscard]] OverlayPlayModeControl& overlayPlayMode() { return *overlayController_; }
  [[nodiscard]] OverlayToyCommands& overlayToys() { return *overlayController_; }
  [[nodiscard]] OverlayGestureDisplay& overlayGestures() { return *overlayController_; }

  void settingsDidChange(const SnowSettings& settings);
  // One settings assignment: the current record with the change made by `change`.
  template <typename Change>
  void changeSettings(Change&& change);
  // Tells the observers, then assigns a published field.
  template <typename T>
  void publish(T& field, T value);
  // A popover switch that sets one field of the settings, holding this state weakly.
  MenuBarPopoverActions::Toggle weakSettingToggle(bool SnowSettings::*field);

  // The popover's actions.
  void selectLanguage(ResolvedLanguage language);
  void togglePause();
  void togglePlayMode();
  void buildSnowman();
  void summonSnowcat();
  void summonSanta();
  void selectTheme(SnowTheme theme);
  void toggleAccumulationAndIcicles(bool enabled);
  void requestAirGesturesToggle(bool enabled);
  void confirmAirGestures();
  void cancelAirGestures();
  void clearSnowmen();
  void clearAllSnow();

  void handlePolicySummaryChanged(std::optional<RenderPauseReason> reason, int framesPerSecond);
  void handlePlayModeChanged(bool active);
  void handleSoundEffect(WinterSoundEffect effect);
  void handlePrimaryScreenHeightChanged(double height);
  void handlePowerStateChanged(const SystemPowerState& state);
  void handleActiveSpaceChange();
  void handleTrackedWindows(const std::vector<TrackedWindow>& windows);
  void handleGestureStateChanged(bool enabled, const VisionGestureStatus& status);
  void handleHandPresenceChanged(bool present);
  void handleGestureEvent(const GestureEvent& event);

  // The wallpaper service's two steps of shutdown.
  void invalidateWallpaperWork();
  void restoreWallpaperOnQuit();

  // Published fields.
  SnowSettings settings_;
  std::optional<RenderPauseReason> pauseReason_;
  int activeFPS_ = kInitialActiveFPS;
  bool isPlayModeActive_ = false;
  double popoverMaxHeight_;
  bool airGesturesEnabled_ = false;
  VisionGestureStatus gestureStatus_ = VisionGestureStatus::off();
  bool showGesturePrivacyConfirm_ = false;
  bool launchAtLogin_ = false;
  std::optional<LaunchAtLoginNoticeKind> launchAtLoginNotice_;
  std::string launchAtLoginNoticeDetail_;
  bool settingsSaveFailed_ = false;

  ChangeSignal objectWillChange_;
  const InterfaceLanguage& language_;
  Executor& mainExecutor_;
  ActiveSpaceSource& activeSpaces_;
  SettingsStorage settingsStorage_;
  LoginItemService& loginItems_;

  PowerAndFullscreenMonitor powerMonitor_;
  WindowTracker windowTracker_;
  const Clock& clock_;
  std::unique_ptr<WinterSoundEngine> soundEngine_;
  std::unique_ptr<AirGestureLifecycleCoordinator> gestureCoordinator_;
  std::unique_ptr<OverlayControlling> overlayController_;

  // Absent without a wallpaper environment. Its queue's destruction waits for a preparation
  // that runs.
  std::unique_ptr<WallpaperService> wallpaperService_;

  bool isObservingActiveSpaces_ = false;
  bool isObservingSettings_ = false;
  ResolvedLanguage lastReportedLanguage_;
  bool isShutDown_ = false;
  // Callbacks handed to the services and to the main executor check this before they touch
  // the state, so that none acts on a state that is gone.
  LifetimeToken lifetime_;
};

template <typename... Args>
std::function<void(Args...)> AppState::weakly(void (AppState::*handler)(Args...)) {
  const LifetimeWatch alive = lifetime_.watch();
  return [this, alive, handler](Args... args) {
    if (alive.ownerAlive()) (this->*handler)(std::forward<Args>(args)...);
  };
}

}  // namespace mistvale
