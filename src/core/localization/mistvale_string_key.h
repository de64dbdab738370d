#pragma once

#include <array>
#include <string_view>

#include "core/base/enum_cases.h"

namespace mistvale {

// The key of every fixed text of the interface. A key's name begins with its role (section,
// toggle, slider, action, help, pill, hud, notice, menu, …); its raw value is its name.
enum class MistvaleStringKey {
  brandName,
  buttonPause,
  buttonResume,
  statusPlayModeHint,
  pillPlayMode,
  pillSnowman,
  pillSnowcat,
  pillSanta,
  helpPlayMode,
  helpSnowman,
  helpSnowcat,
  helpSanta,
  actionClearSnowmen,
  helpClearSnowmen,
  actionClearSnow,
  helpClearSnow,
  hudPlayModeSticky,
  hudPlayModeOption,
  hudGestureHandReady,
  hudGestureWindGust,
  hudGestureSnowFrozen,
  hudGestureSnowResumed,
  hudGestureBlizzardBurst,
  hudGesturePeaceFireworks,
  hudGestureHeartRain,
  hudGestureSnowballAim,
  hudGestureSnowballToss,
  hudGestureFrostWipe,
  hudGestureHolidayBurst,
  airGesturesGuideTitle,
  airGesturesGuideLines,
  sectionWallpaper,
  actionRestoreWallpaper,
  helpRestoreWallpaper,
  wallpaperRestoredNotice,
  wallpaperMissingOriginalNotice,
  wallpaperApplyFailedNotice,
  sectionStringLights,
  sliderGlow,
  sectionAtmosphere,
  sliderDensity,
  sliderWind,
  sliderSnowDepth,
  unitPoints,
  sectionToysAndEffects,
  toggleWindowSnowIcicles,
  toggleChristmasTree,
  toggleHoldOptionPlayMode,
  toggleSantaAutoSurprise,
  toggleFrostCorners,
  toggleCursorTrail,
  toggleWinterSounds,
  sectionAirGestures,
  airGesturesPrivacyPrompt,
  actionCancel,
  actionEnableCamera,
  gestureStatusOff,
  gestureStatusStarting,
  gestureStatusRunning,
  gestureStatusDenied,
  sectionSystemAndPower,
  togglePauseFullscreen,
  toggleLowPowerThrottle,
  toggleLaunchAtLogin,
  toggleRestoreWallpaperOnQuit,
  noticeLoginRequiresBundle,
  noticeLoginRequiresApplications,
  noticeLoginRequiresApproval,
  actionQuit,
  menuQuitMistvale,
  menuEdit,
  menuUndo,
  menuRedo,
  menuCut,
  menuCopy,
  menuPaste,
  menuSelectAll,
  // Shown in the popover's header while the settings cannot be saved.
  noticeSettingsNotSaved,
  // A screen kept its own wallpaper because it could not be backed up first.
  wallpaperOriginalNotKeptNotice,
  // The status line while no compositing manager runs, so the overlays wait for one.
  statusNoCompositor,
  // The names a screen reader gives the string lights' two segmented pickers.
  pickerBulbStyle,
  pickerLightEffect,
};

inline constexpr std::size_t kMistvaleStringKeyCount = 82;

template <>
struct EnumCases<MistvaleStringKey> {
  static constexpr auto values = [] {
    std::array<MistvaleStringKey, kMistvaleStringKeyCount> keys{};
    for (std::size_t i = 0; i < keys.size(); ++i)
      keys[i] = static_cast<MistvaleStringKey>(i);
    return keys;
  }();
};

[[nodiscard]] std::string_view rawValue(MistvaleStringKey key);

}  // namespace mistvale
