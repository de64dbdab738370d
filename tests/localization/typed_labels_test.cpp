/*
 * Checks the functions that turn typed values, such as a pause reason, a theme or a gesture
 * status, into text in the chosen language. Most expectations follow one of two patterns: a table
 * gives the exact words, or the result must equal text(key) for a given key, which ties the typed
 * function to the string table. English labels are also compared with the free functions of the
 * vocabulary types, so the two sources can't drift apart. Camera errors go the other way round,
 * from a finished English message to its translation.
 */
#include <gtest/gtest.h>

#include "core/localization/mistvale_strings.h"
#include "core/vocabulary/camera_error_messages.h"
#include "core/vocabulary/gesture_hud_feedback_kind.h"
#include "core/vocabulary/vision_gesture_status.h"
#include "core/vocabulary/winter_wallpaper_preset.h"

namespace mistvale {
namespace {

constexpr MistvaleStrings kEnglish{ResolvedLanguage::en};
constexpr MistvaleStrings kChinese{ResolvedLanguage::zhHans};

TEST(TypedLabels, ActiveFPSStatus) {
  struct Case {
    ResolvedLanguage language;
    int rate;
    const char* expected;
  };
  // The number goes in as it is: zero and negative rates are neither hidden nor clamped, and 12345
  // gets no thousands separator.
  const Case cases[] = {{ResolvedLanguage::en, 60, "Active · 60 fps"},
                        {ResolvedLanguage::en, 0, "Active · 0 fps"},
                        {ResolvedLanguage::zhHans, 120, "运行中 · 120 fps"},
                        {ResolvedLanguage::en, -15, "Active · -15 fps"},
                        {ResolvedLanguage::en, 12345, "Active · 12345 fps"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(MistvaleStrings{c.language}.activeFPSStatus(c.rate), c.expected);
  }
}

TEST(TypedLabels, PauseReasons) {
  struct Case {
    RenderPauseReason reason;
    const char* english;
    const char* chinese;
  };
  const Case cases[] = {
      {RenderPauseReason::userPaused, "Paused", "已暂停"},
      {RenderPauseReason::fullscreenApp, "Fullscreen Paused", "全屏自动暂停"},
      {RenderPauseReason::systemSleep, "Sleeping", "系统休眠中"},
      {RenderPauseReason::displaySleep, "Display Asleep", "显示器已休眠"},
      {RenderPauseReason::noCompositor, "Waiting for Compositor", "等待窗口合成器"}};
  for (const auto& c : cases) {
    EXPECT_EQ(kEnglish.pauseReasonLabel(c.reason), c.english);
    EXPECT_EQ(kChinese.pauseReasonLabel(c.reason), c.chinese);
    // statusText takes no language and must give the English words, so a change to the English
    // label has to be made in both places.
    EXPECT_EQ(statusText(c.reason), c.english);
  }
}

TEST(TypedLabels, ThemesStylesAndEffects) {
  for (SnowTheme theme : allCases<SnowTheme>()) {
    // The English texts exist twice, here and in displayName and subtitle, and must stay equal.
    EXPECT_EQ(kEnglish.themeName(theme), displayName(theme));
    EXPECT_EQ(kEnglish.themeDescription(theme), subtitle(theme));
    EXPECT_FALSE(kChinese.themeName(theme).empty());
    // Requiring a difference from the English catches a description left untranslated. For the
    // theme's name, the check above asks only that it is not empty.
    EXPECT_NE(kChinese.themeDescription(theme), subtitle(theme));
  }
  EXPECT_EQ(kChinese.themeName(SnowTheme::christmasGold), "圣诞鎏金");
  EXPECT_EQ(kChinese.themeDescription(SnowTheme::sakuraFrost), "粉樱花瓣伴微霜");
  for (LightBulbStyle style : allCases<LightBulbStyle>()) {
    EXPECT_EQ(kEnglish.lightStyleName(style), displayName(style));
    // Unlike theme names, each bulb style and each light effect must have a Chinese name that
    // differs from the English one.
    EXPECT_NE(kChinese.lightStyleName(style), displayName(style));
  }
  EXPECT_EQ(kChinese.lightStyleName(LightBulbStyle::nordicFrost), "北欧冰晶");
  for (LightEffectMode mode : allCases<LightEffectMode>()) {
    EXPECT_EQ(kEnglish.lightEffectName(mode), displayName(mode));
    EXPECT_NE(kChinese.lightEffectName(mode), displayName(mode));
  }
  EXPECT_EQ(kChinese.lightEffectName(LightEffectMode::warmWave), "暖光流波");
}

TEST(TypedLabels, Wallpapers) {
  struct Case {
    WinterWallpaperPreset preset;
    const char* shortEn;
    const char* shortZh;
    const char* nameEn;
    const char* nameZh;
    const char* tagEn;
    const char* tagZh;
  };
  // The rows must stand in the order of allCases, because the loop compares the two by index. A
  // new preset needs a row here at the matching place.
  const Case cases[] = {
      {WinterWallpaperPreset::midnightPine, "Midnight Pine", "雪松夜空", "Midnight Pine Snow",
       "深冬雪松夜空", "Calm night", "静谧深冬"},
      {WinterWallpaperPreset::cozyCabin, "Cozy Cabin", "暖灯木屋", "Cozy Christmas Cabin",
       "暖灯圣诞木屋", "Warm chalet", "壁炉暖光"},
      {WinterWallpaperPreset::auroraPeaks, "Aurora Peaks", "极光雪山", "Aurora Winter Peaks",
       "北欧极光雪山", "Nordic glow", "北欧极光"},
  };
  // Stops the test on a mismatch, since the loop runs over the rows and indexes allCases with the
  // same number.
  ASSERT_EQ(allCases<WinterWallpaperPreset>().size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(rawValue(c.preset));
    EXPECT_EQ(allCases<WinterWallpaperPreset>()[i], c.preset);
    // Converting to the raw name and back must return the same preset, which is what a name stored
    // as text depends on.
    EXPECT_EQ(fromRawValue<WinterWallpaperPreset>(rawValue(c.preset)), c.preset);
    EXPECT_EQ(kEnglish.wallpaperShortName(c.preset), c.shortEn);
    EXPECT_EQ(kChinese.wallpaperShortName(c.preset), c.shortZh);
    EXPECT_EQ(kEnglish.wallpaperName(c.preset), c.nameEn);
    EXPECT_EQ(kChinese.wallpaperName(c.preset), c.nameZh);
    EXPECT_EQ(kEnglish.wallpaperTagline(c.preset), c.tagEn);
    EXPECT_EQ(kChinese.wallpaperTagline(c.preset), c.tagZh);
  }
  EXPECT_EQ(rawValue(WinterWallpaperPreset::midnightPine), "midnightPine");
  // The lookup minds case: "midnightPine" is a name, "MidnightPine" is not.
  EXPECT_FALSE(fromRawValue<WinterWallpaperPreset>("MidnightPine").has_value());
}

TEST(TypedLabels, LaunchAtLoginNoticesUseTheirKeys) {
  struct Case {
    LaunchAtLoginNoticeKind kind;
    MistvaleStringKey key;
  };
  const Case cases[] = {
      {LaunchAtLoginNoticeKind::requiresAppBundle, MistvaleStringKey::noticeLoginRequiresBundle},
      {LaunchAtLoginNoticeKind::requiresApplicationsInstall,
       MistvaleStringKey::noticeLoginRequiresApplications},
      {LaunchAtLoginNoticeKind::requiresApproval, MistvaleStringKey::noticeLoginRequiresApproval}};
  for (const auto& c : cases) {
    for (const MistvaleStrings& strings : {kEnglish, kChinese}) {
      EXPECT_EQ(strings.launchAtLoginNotice(c.kind), strings.text(c.key));
      // With an empty detail the longer form adds nothing, not even a separating blank, so both
      // functions return the same text.
      EXPECT_EQ(strings.launchAtLoginNoticeText(c.kind, ""), strings.text(c.key));
    }
  }
}

TEST(TypedLabels, AFailedLoginChangeNamesTheFileAndTheReason) {
  // A detail in the shape of path, action and reason. It must appear in the notice unchanged and
  // untranslated.
  constexpr std::string_view kDetail =
      "/home/someone/.config/autostart/com.mistvale.app.desktop: cannot write: No space left";
  EXPECT_EQ(kEnglish.launchAtLoginNotice(LaunchAtLoginNoticeKind::changeFailed),
            "Could not change the autostart entry:");
  EXPECT_EQ(kChinese.launchAtLoginNotice(LaunchAtLoginNoticeKind::changeFailed),
            "无法更改开机自动启动项：");
  // The joint depends on the language. English puts a blank between its colon and the detail,
  // while the Chinese text ends in a full-width colon and the detail follows directly.
  EXPECT_EQ(kEnglish.launchAtLoginNoticeText(LaunchAtLoginNoticeKind::changeFailed, kDetail),
            "Could not change the autostart entry: " + std::string(kDetail));
  EXPECT_EQ(kChinese.launchAtLoginNoticeText(LaunchAtLoginNoticeKind::changeFailed, kDetail),
            "无法更改开机自动启动项：" + std::string(kDetail));
}

TEST(TypedLabels, GestureHUDLabels) {
  using Kind = GestureHUDFeedbackKind;
  using Key = MistvaleStringKey;
  const std::pair<Kind, Key> mapping[] = {
      {Kind::handReady, Key::hudGestureHandReady},
      {Kind::windGust, Key::hudGestureWindGust},
      {Kind::snowFrozen, Key::hudGestureSnowFrozen},
      {Kind::snowResumed, Key::hudGestureSnowResumed},
      {Kind::blizzardBurst, Key::hudGestureBlizzardBurst},
      {Kind::peaceFireworksAurora, Key::hudGesturePeaceFireworks},
      {Kind::heartSnowRain, Key::hudGestureHeartRain},
      {Kind::snowballAim, Key::hudGestureSnowballAim},
      {Kind::snowballToss, Key::hudGestureSnowballToss},
      {Kind::frostWipe, Key::hudGestureFrostWipe},
      {Kind::holidayBurst, Key::hudGestureHolidayBurst}};
  // The one kind left out of the table is hidden, hence the + 1: 11 rows and hidden make 12 kinds.
  // A new kind fails here until it gets a row.
  ASSERT_EQ(std::size(mapping) + 1, allCases<GestureHUDFeedbackKind>().size());
  for (const MistvaleStrings& strings : {kEnglish, kChinese}) {
    // hidden gives an empty optional and not an empty string, so a caller can tell "no label" from
    // a label without words.
    EXPECT_FALSE(strings.gestureHUDLabel(Kind::hidden).has_value());
    for (const auto& [kind, key] : mapping) {
      // The left side is an optional. An empty one equals no text, so a missing label fails here
      // without a separate check.
      EXPECT_EQ(strings.gestureHUDLabel(kind), strings.text(key));
    }
  }
  EXPECT_EQ(kChinese.gestureHUDLabel(Kind::holidayBurst), "\U0001F64C 召唤圣诞老人");
}

TEST(TypedLabels, GestureStatusLines) {
  using Key = MistvaleStringKey;
  // These four statuses carry no message of their own, so each maps to one fixed key.
  const std::pair<VisionGestureStatus, Key> mapping[] = {
      {VisionGestureStatus::off(), Key::gestureStatusOff},
      {VisionGestureStatus::starting(), Key::gestureStatusStarting},
      {VisionGestureStatus::running(), Key::gestureStatusRunning},
      {VisionGestureStatus::permissionDenied(), Key::gestureStatusDenied}};
  for (const MistvaleStrings& strings : {kEnglish, kChinese}) {
    for (const auto& [status, key] : mapping) {
      EXPECT_EQ(strings.gestureStatusLine(status), strings.text(key));
    }
  }
  // An unavailable status carries an English message, and its line is that message after
  // translation: unchanged in English, and in Chinese the same words that localizedCameraError
  // gives for it.
  const auto noCamera = VisionGestureStatus::unavailable(std::string(kNoCameraMessage));
  EXPECT_EQ(kEnglish.gestureStatusLine(noCamera), kNoCameraMessage);
  EXPECT_EQ(kChinese.gestureStatusLine(noCamera), "此电脑未检测到可用摄像头。");
}

TEST(TypedLabels, LocalizedCameraError) {
  struct Case {
    std::string message;
    std::string chinese;
  };
  // Three messages are matched whole. Two more are matched by their prefix, and what follows is
  // kept: "Camera error: Device or resource busy" keeps "Device or resource busy" behind the
  // Chinese prefix, and with nothing after the prefix the Chinese prefix stands alone. Anything
  // else comes back unchanged, which the rows with a small first letter, a trailing blank or no
  // blank after the colon show. An error nobody translated is thus still shown.
  const Case cases[] = {
      {std::string(kNoCameraMessage), "此电脑未检测到可用摄像头。"},
      {std::string(kCameraInputRefusedMessage), "无法连接摄像头输入设备。"},
      {std::string(kVideoOutputRefusedMessage), "无法配置视频采集输出。"},
      {"Camera error: Device or resource busy", "摄像头启动异常：Device or resource busy"},
      {"Camera error: ", "摄像头启动异常："},
      {std::string(kHandPoseModelsMissingPrefix) + "palm_detection_lite.tflite",
       "手势识别模型缺失或无法读取：palm_detection_lite.tflite"},
      {"unable to attach camera input.", "unable to attach camera input."},
      {"Unable to attach camera input. ", "Unable to attach camera input. "},
      {"Camera error:missing blank", "Camera error:missing blank"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // In English each message must come back exactly as it went in, including those that match
    // nothing.
    EXPECT_EQ(kEnglish.localizedCameraError(c.message), c.message);
    EXPECT_EQ(kChinese.localizedCameraError(c.message), c.chinese);
  }
}

}  // namespace
}  // namespace mistvale
