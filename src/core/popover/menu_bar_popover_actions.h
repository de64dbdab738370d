#pragma once

#include <functional>

#include "core/settings/app_language.h"
#include "core/settings/snow_theme.h"
#include "core/vocabulary/winter_wallpaper_preset.h"

namespace mistvale {

// The callbacks through which the popover asks the application state to act. The
// application state builds a fresh record for every rendering; every callback but onQuit
// holds the state weakly and does nothing once it is gone. Copying the record shares the
// callbacks. All of them run synchronously on the main thread.
struct MenuBarPopoverActions {
  using Action = std::function<void()>;
  using Toggle = std::function<void(bool)>;

  // Makes the language the explicit interface language.
  std::function<void(ResolvedLanguage)> onSelectLanguage;
  // Inverts the settings' isPaused.
  Action onTogglePause;
  // Switches play mode on (closing the popover first) or off.
  Action onTogglePlayMode;
  // Screen commands on the target screen.
  Action onBuildSnowman;
  // Removes the snowmen and placed snowballs on every screen.
  Action onClearSnowmen;
  // Lets all piled snow fall on every screen.
  Action onClearAllSnow;
  Action onSummonSnowcat;
  Action onSummonSanta;
  // Applies the winter wallpaper to every screen.
  std::function<void(WinterWallpaperPreset)> onSelectWallpaper;
  // Gives the user's own desktop pictures back.
  Action onRestoreWallpaper;
  std::function<void(SnowTheme)> onSelectTheme;
  // Sets both accumulationEnabled and iciclesEnabled, as two settings changes in that order.
  Toggle onToggleAccumulationAndIcicles;
  Toggle onToggleChristmasTree;
  Toggle onToggleHoldOptionForPlayMode;
  Toggle onToggleSantaAutoSurprise;
  Toggle onToggleFrostVignette;
  Toggle onToggleCursorTrail;
  Toggle onToggleSoundEffects;
  // On asks for the camera privacy confirmation; off switches air gestures off.
  Toggle onRequestAirGesturesToggle;
  // Hides the confirmation and switches air gestures on.
  Action onConfirmAirGestures;
  // Hides the confirmation; air gestures stay off.
  Action onCancelAirGestures;
  Toggle onSetLaunchAtLogin;
  // Ends the application.
  Action onQuit;
};

}  // namespace mistvale
