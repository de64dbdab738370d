#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/desktop/render_pause_reason.h"
#include "core/localization/mistvale_string_key.h"
#include "core/settings/app_language.h"
#include "core/settings/light_bulb_style.h"
#include "core/settings/light_effect_mode.h"
#include "core/settings/snow_theme.h"
#include "core/vocabulary/launch_at_login_notice_kind.h"

namespace mistvale {

// Named here, defined by the gestures and the wallpapers: their labels live with the other texts,
// but whoever only needs a text must not link the hand-pose analysis or Cairo.
enum class GestureHUDFeedbackKind;
enum class WinterWallpaperPreset;
class VisionGestureStatus;

// The interface's texts in one resolved language. Every lookup is a direct selection from
// tables compiled into the program; nothing is loaded or cached.
struct MistvaleStrings {
  ResolvedLanguage language = ResolvedLanguage::en;

  // The text of a key in this value's language.
  [[nodiscard]] std::string_view text(MistvaleStringKey key) const;
  [[nodiscard]] static std::string_view englishText(MistvaleStringKey key);
  [[nodiscard]] static std::string_view simplifiedChineseText(MistvaleStringKey key);

  // "Active · 60 fps".
  [[nodiscard]] std::string activeFPSStatus(int framesPerSecond) const;
  [[nodiscard]] std::string_view pauseReasonLabel(RenderPauseReason reason) const;
  [[nodiscard]] std::string_view themeName(SnowTheme theme) const;
  [[nodiscard]] std::string_view themeDescription(SnowTheme theme) const;
  [[nodiscard]] std::string_view lightStyleName(LightBulbStyle style) const;
  [[nodiscard]] std::string_view lightEffectName(LightEffectMode mode) const;
  [[nodiscard]] std::string_view wallpaperShortName(WinterWallpaperPreset preset) const;
  [[nodiscard]] std::string_view wallpaperName(WinterWallpaperPreset preset) const;
  [[nodiscard]] std::string_view wallpaperTagline(WinterWallpaperPreset preset) const;
  [[nodiscard]] std::string_view launchAtLoginNotice(LaunchAtLoginNoticeKind kind) const;
  // The notice followed by `detail` (the file and the reason of a failed change), if any.
  [[nodiscard]] std::string launchAtLoginNoticeText(LaunchAtLoginNoticeKind kind,
                                                    std::string_view detail) const;
  // No text for `hidden`.
  [[nodiscard]] std::optional<std::string_view> gestureHUDLabel(GestureHUDFeedbackKind kind) const;
  [[nodiscard]] std::string gestureStatusLine(const VisionGestureStatus& status) const;
  // Translates the camera engine's English messages; unknown messages pass unchanged.
  [[nodiscard]] std::string localizedCameraError(std::string_view message) const;

  friend bool operator==(const MistvaleStrings&, const MistvaleStrings&) = default;

private:
  [[nodiscard]] std::string_view pick(std::string_view english,
                                      std::string_view simplifiedChinese) const {
    return language == ResolvedLanguage::zhHans ? simplifiedChinese : english;
  }
};

}  // namespace mistvale
