/*
 * Chooses the wording for keys, states and settings in English or Simplified Chinese. Texts come
 * from two places: the string table, reached through text(), and pairs written at the spot,
 * decided by pick(). Both go by the language field, which the methods here read but never change.
 * Fixed texts are handed out as views without copying, while texts joined from pieces or
 * translated from a message are returned as strings of their own. The switches have no default
 * branch, so a compiler with switch warnings on can point out an enumerator without a case; the
 * return after each switch covers a value outside the list.
 */
#include "core/localization/mistvale_strings.h"

#include "core/localization/string_table.h"
#include "core/vocabulary/camera_error_messages.h"
#include "core/vocabulary/gesture_hud_feedback_kind.h"
#include "core/vocabulary/vision_gesture_status.h"
#include "core/vocabulary/winter_wallpaper_preset.h"

namespace mistvale {

// Takes the name from the key's table row, so it does not depend on a language and works without a
// MistvaleStrings value.
std::string_view rawValue(MistvaleStringKey key) {
  return stringTableEntry(key).name;
}

// Anything other than zhHans gives the English column, because pick() tests for that one value.
std::string_view MistvaleStrings::text(MistvaleStringKey key) const {
  const StringTableEntry& entry = stringTableEntry(key);
  return pick(entry.english, entry.simplifiedChinese);
}

std::string_view MistvaleStrings::englishText(MistvaleStringKey key) {
  return stringTableEntry(key).english;
}

std::string_view MistvaleStrings::simplifiedChineseText(MistvaleStringKey key) {
  return stringTableEntry(key).simplifiedChinese;
}

// Builds a new string, as the number is known only at run time. With 60 and zhHans the result is
// "运行中 · 60 fps"; the unit is the same in both languages.
std::string MistvaleStrings::activeFPSStatus(int framesPerSecond) const {
  std::string status(pick("Active · ", "运行中 · "));
  status += std::to_string(framesPerSecond);
  status += " fps";
  return status;
}

// The first four labels are written here in both languages, whereas the compositor one is a keyed
// text, so its wording is changed in the string table.
std::string_view MistvaleStrings::pauseReasonLabel(RenderPauseReason reason) const {
  switch (reason) {
    case RenderPauseReason::userPaused: return pick("Paused", "已暂停");
    case RenderPauseReason::fullscreenApp: return pick("Fullscreen Paused", "全屏自动暂停");
    case RenderPauseReason::systemSleep: return pick("Sleeping", "系统休眠中");
    case RenderPauseReason::displaySleep: return pick("Display Asleep", "显示器已休眠");
    case RenderPauseReason::noCompositor: return text(MistvaleStringKey::statusNoCompositor);
  }
  // A value outside the enum reads as a plain pause, the least specific of the labels.
  return pick("Paused", "已暂停");
}

// The English name comes from displayName(), so it is changed there and only the Chinese one here.
// Both are arguments of pick(), so displayName() runs in either language.
std::string_view MistvaleStrings::themeName(SnowTheme theme) const {
  switch (theme) {
    case SnowTheme::firstSnow: return pick(displayName(theme), "初雪");
    case SnowTheme::christmasGold: return pick(displayName(theme), "圣诞鎏金");
    case SnowTheme::auroraNight: return pick(displayName(theme), "极光之夜");
    case SnowTheme::sakuraFrost: return pick(displayName(theme), "樱雪霜华");
  }
  return displayName(theme);
}

// Follows themeName(), with subtitle() as the source of the English wording.
std::string_view MistvaleStrings::themeDescription(SnowTheme theme) const {
  switch (theme) {
    case SnowTheme::firstSnow: return pick(subtitle(theme), "清透柔和虚化雪");
    case SnowTheme::christmasGold: return pick(subtitle(theme), "暖白与金色微光");
    case SnowTheme::auroraNight: return pick(subtitle(theme), "冰蓝青绿微闪");
    case SnowTheme::sakuraFrost: return pick(subtitle(theme), "粉樱花瓣伴微霜");
  }
  return subtitle(theme);
}

std::string_view MistvaleStrings::lightStyleName(LightBulbStyle style) const {
  switch (style) {
    case LightBulbStyle::warmFilament: return pick(displayName(style), "暖金钨丝");
    case LightBulbStyle::hearthVintage: return pick(displayName(style), "复古壁炉");
    case LightBulbStyle::microFairy: return pick(displayName(style), "仙女微光");
    case LightBulbStyle::nordicFrost: return pick(displayName(style), "北欧冰晶");
  }
  return displayName(style);
}

std::string_view MistvaleStrings::lightEffectName(LightEffectMode mode) const {
  switch (mode) {
    case LightEffectMode::breathe: return pick(displayName(mode), "呼吸");
    case LightEffectMode::twinkle: return pick(displayName(mode), "闪烁");
    case LightEffectMode::chase: return pick(displayName(mode), "流光");
    case LightEffectMode::warmWave: return pick(displayName(mode), "暖光流波");
  }
  return displayName(mode);
}

// Unlike the themes and lights, the presets have both languages written here. The short and the
// full name are separate texts: midnightPine is "Midnight Pine" here and "Midnight Pine Snow" in
// wallpaperName(), so renaming a preset means editing both methods. An unlisted value gets
// midnightPine's text in all three wallpaper methods.
std::string_view MistvaleStrings::wallpaperShortName(WinterWallpaperPreset preset) const {
  switch (preset) {
    case WinterWallpaperPreset::midnightPine: return pick("Midnight Pine", "雪松夜空");
    case WinterWallpaperPreset::cozyCabin: return pick("Cozy Cabin", "暖灯木屋");
    case WinterWallpaperPreset::auroraPeaks: return pick("Aurora Peaks", "极光雪山");
  }
  return pick("Midnight Pine", "雪松夜空");
}

std::string_view MistvaleStrings::wallpaperName(WinterWallpaperPreset preset) const {
  switch (preset) {
    case WinterWallpaperPreset::midnightPine: return pick("Midnight Pine Snow", "深冬雪松夜空");
    case WinterWallpaperPreset::cozyCabin: return pick("Cozy Christmas Cabin", "暖灯圣诞木屋");
    case WinterWallpaperPreset::auroraPeaks: return pick("Aurora Winter Peaks", "北欧极光雪山");
  }
  return pick("Midnight Pine Snow", "深冬雪松夜空");
}

std::string_view MistvaleStrings::wallpaperTagline(WinterWallpaperPreset preset) const {
  switch (preset) {
    case WinterWallpaperPreset::midnightPine: return pick("Calm night", "静谧深冬");
    case WinterWallpaperPreset::cozyCabin: return pick("Warm chalet", "壁炉暖光");
    case WinterWallpaperPreset::auroraPeaks: return pick("Nordic glow", "北欧极光");
  }
  return pick("Calm night", "静谧深冬");
}

std::string_view MistvaleStrings::launchAtLoginNotice(LaunchAtLoginNoticeKind kind) const {
  switch (kind) {
    case LaunchAtLoginNoticeKind::requiresAppBundle:
      return text(MistvaleStringKey::noticeLoginRequiresBundle);
    case LaunchAtLoginNoticeKind::requiresApplicationsInstall:
      return text(MistvaleStringKey::noticeLoginRequiresApplications);
    case LaunchAtLoginNoticeKind::requiresApproval:
      return text(MistvaleStringKey::noticeLoginRequiresApproval);
    case LaunchAtLoginNoticeKind::changeFailed:
      return pick("Could not change the autostart entry:", "无法更改开机自动启动项：");
  }
  return text(MistvaleStringKey::noticeLoginRequiresBundle);
}

// Returns its own string because the detail is joined on. In English, changeFailed with the detail
// "disk full" gives "Could not change the autostart entry: disk full".
std::string MistvaleStrings::launchAtLoginNoticeText(LaunchAtLoginNoticeKind kind,
                                                     std::string_view detail) const {
  std::string notice(launchAtLoginNotice(kind));
  // Leaves before the separator is added, so a notice without detail has no trailing blank.
  if (detail.empty()) return notice;
  // The Chinese notice ends in a full-width colon, which carries its own space.
  if (language != ResolvedLanguage::zhHans) notice += ' ';
  return notice.append(detail);
}

// An empty optional means there is nothing to show, which a caller can tell apart from an empty
// text.
std::optional<std::string_view> MistvaleStrings::gestureHUDLabel(
    GestureHUDFeedbackKind kind) const {
  using Key = MistvaleStringKey;
  switch (kind) {
    case GestureHUDFeedbackKind::hidden: return std::nullopt;
    case GestureHUDFeedbackKind::handReady: return text(Key::hudGestureHandReady);
    case GestureHUDFeedbackKind::windGust: return text(Key::hudGestureWindGust);
    case GestureHUDFeedbackKind::snowFrozen: return text(Key::hudGestureSnowFrozen);
    case GestureHUDFeedbackKind::snowResumed: return text(Key::hudGestureSnowResumed);
    case GestureHUDFeedbackKind::blizzardBurst: return text(Key::hudGestureBlizzardBurst);
    case GestureHUDFeedbackKind::peaceFireworksAurora: return text(Key::hudGesturePeaceFireworks);
    case GestureHUDFeedbackKind::heartSnowRain: return text(Key::hudGestureHeartRain);
    case GestureHUDFeedbackKind::snowballAim: return text(Key::hudGestureSnowballAim);
    case GestureHUDFeedbackKind::snowballToss: return text(Key::hudGestureSnowballToss);
    case GestureHUDFeedbackKind::frostWipe: return text(Key::hudGestureFrostWipe);
    case GestureHUDFeedbackKind::holidayBurst: return text(Key::hudGestureHolidayBurst);
  }
  return std::nullopt;
}

// Returns a string rather than a view because the unavailable case may produce a newly joined
// text, which a view could not keep alive. The other cases copy a fixed text to fit the same
// return type.
std::string MistvaleStrings::gestureStatusLine(const VisionGestureStatus& status) const {
  using Kind = VisionGestureStatus::Kind;
  switch (status.kind()) {
    case Kind::unavailable: return localizedCameraError(status.message());
    case Kind::off: return std::string(text(MistvaleStringKey::gestureStatusOff));
    case Kind::starting: return std::string(text(MistvaleStringKey::gestureStatusStarting));
    case Kind::running: return std::string(text(MistvaleStringKey::gestureStatusRunning));
    case Kind::permissionDenied: return std::string(text(MistvaleStringKey::gestureStatusDenied));
  }
  return std::string(text(MistvaleStringKey::gestureStatusOff));
}

// Tries whole messages first, then the two prefixes, and otherwise gives the message back. The
// English side of each comparison is a named constant, so rewording a constant also changes what
// is recognised here.
std::string MistvaleStrings::localizedCameraError(std::string_view message) const {
  // The messages are already English, so no matching is needed.
  if (language == ResolvedLanguage::en) return std::string(message);

  struct Translation {
    std::string_view english;
    std::string_view simplifiedChinese;
  };
  static constexpr Translation kKnown[] = {
      {kNoCameraMessage, "此电脑未检测到可用摄像头。"},
      {kCameraInputRefusedMessage, "无法连接摄像头输入设备。"},
      {kVideoOutputRefusedMessage, "无法配置视频采集输出。"},
  };
  // The comparison is exact: a message that differs by one character falls through to the prefix
  // tests.
  for (const Translation& known : kKnown) {
    if (message == known.english) return std::string(known.simplifiedChinese);
  }
  // The prefix test also guards substr(): the message is at least as long as the prefix, so the
  // offset is in range. A message that is just the prefix leaves an empty rest.
  if (message.starts_with(kHandPoseModelsMissingPrefix)) {
    // The rest names the model files, which read the same in every language.
    return "手势识别模型缺失或无法读取：" +
           std::string(message.substr(kHandPoseModelsMissingPrefix.size()));
  }
  if (message.starts_with(kCameraErrorPrefix)) {
    // The rest is the platform's own description of the error, kept as it is.
    return "摄像头启动异常：" + std::string(message.substr(kCameraErrorPrefix.size()));
  }
  // An unrecognised message stays in English, so the user still sees the reason rather than
  // nothing.
  return std::string(message);
}

}  // namespace mistvale
