#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/desktop/render_pause_reason.h"
#include "core/localization/mistvale_string_key.h"
#include "core/settings/app_language.h"
#include "core/vocabulary/launch_at_login_notice_kind.h"
#include "core/vocabulary/vision_gesture_status.h"
#include "core/vocabulary/winter_wallpaper_preset.h"

namespace mistvale {

// The snapshot of the application state that the popover shows. The application state
// builds a fresh one for every rendering; the popover only reads it.
struct MenuBarPopoverViewState {
  // Every text of the popover is chosen by it; the header's language switch highlights it.
  ResolvedLanguage resolvedLanguage = ResolvedLanguage::en;
  // Why no screen renders; absent while any screen renders.
  std::optional<RenderPauseReason> pauseReason = std::nullopt;
  // The lowest frame rate among the screens that render.
  std::int64_t activeFPS = 60;
  bool isPlayModeActive = false;
  bool airGesturesEnabled = false;
  VisionGestureStatus gestureStatus = VisionGestureStatus::off();
  // The camera privacy confirmation is to be shown.
  bool showGesturePrivacyConfirm = false;
  // The application is registered to start at login.
  bool launchAtLogin = false;
  // Shown under the launch-at-login switch.
  std::optional<LaunchAtLoginNoticeKind> launchAtLoginNotice = std::nullopt;
  // What failed, after the notice of a failed change.
  std::string launchAtLoginNoticeDetail = {};
  std::optional<WinterWallpaperPreset> activeWallpaper = std::nullopt;
  // A winter wallpaper was applied, so the user's own pictures can be restored.
  bool hasAppliedWallpaper = false;
  bool isApplyingWallpaper = false;
  // The notice shown under the wallpaper cards.
  std::optional<MistvaleStringKey> wallpaperNotice = std::nullopt;
  // The last settings save failed, and none has succeeded since.
  bool settingsSaveFailed = false;

  // Field by field in declaration order; the camera status compares its message too when
  // it is `unavailable`.
  friend bool operator==(const MenuBarPopoverViewState&, const MenuBarPopoverViewState&) = default;
};

}  // namespace mistvale
