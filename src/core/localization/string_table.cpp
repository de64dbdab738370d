/*
 * Holds the fixed texts in both languages as one array built at compile time and hands out its
 * rows by key. A caller passes a key, the key's enum value becomes the array index, and the answer
 * is a reference to the row, from which the caller takes the name or one of the two texts. This
 * works only while row i belongs to the key with value i, so two compile-time checks guard the
 * size and the order, and a mismatch stops the build instead of showing a wrong label. The table
 * is constant, so reading it needs no start-up step and no lock.
 */
#include "core/localization/string_table.h"

namespace mistvale {

// Every key's English and Simplified Chinese text, in the keys' declaration order.
// U+FE0F variation selectors are written out so that they stay visible in review.
// The texts are kept as written, one entry a key: clang-format would break the long ones
// inside their multi-byte characters' display widths.
// clang-format off
constexpr StringTableEntry kStringTable[] = {
    {MistvaleStringKey::brandName, "brandName", "Mistvale", "Mistvale"},
    {MistvaleStringKey::buttonPause, "buttonPause", "Pause", "暂停"},
    {MistvaleStringKey::buttonResume, "buttonResume", "Resume", "继续"},
    {MistvaleStringKey::statusPlayModeHint, "statusPlayModeHint", "Play Mode · Esc to exit",
     "玩雪模式 · 按 Esc 退出"},
    {MistvaleStringKey::pillPlayMode, "pillPlayMode", "Play Mode", "玩雪模式"},
    {MistvaleStringKey::pillSnowman, "pillSnowman", "Snowman", "堆雪人"},
    {MistvaleStringKey::pillSnowcat, "pillSnowcat", "Snowcat", "铲雪车"},
    {MistvaleStringKey::pillSanta, "pillSanta", "Santa", "圣诞老人"},
    {MistvaleStringKey::helpPlayMode, "helpPlayMode",
     "Toggle Play Mode to roll & throw snowballs (Esc to exit)",
     "开启玩雪模式，拖拽滚雪球、扔雪球（按 Esc 退出）"},
    {MistvaleStringKey::helpSnowman, "helpSnowman", "Build a Red-Scarf Snowman on your desktop",
     "在桌面上堆一只红围巾雪人"},
    {MistvaleStringKey::helpSnowcat, "helpSnowcat", "Summon the Mini Christmas Snowcat Plow",
     "召唤迷你圣诞铲雪车清扫窗顶积雪"},
    {MistvaleStringKey::helpSanta, "helpSanta", "Summon Santa's Reindeer Sleigh & Parachute Gifts",
     "召唤圣诞老人驯鹿雪橇与空投礼物"},
    {MistvaleStringKey::actionClearSnowmen, "actionClearSnowmen", "Clear Snowmen", "清除雪人"},
    {MistvaleStringKey::helpClearSnowmen, "helpClearSnowmen",
     "Remove all desktop snowmen and placed snowballs", "清除桌面上的所有雪人与雪球"},
    {MistvaleStringKey::actionClearSnow, "actionClearSnow", "Clear Snow", "一键清雪"},
    {MistvaleStringKey::helpClearSnow, "helpClearSnow",
     "Clear all accumulated Dock & window snow and snowmen", "一键清扫程序坞、窗顶积雪与桌面雪人"},
    {MistvaleStringKey::hudPlayModeSticky, "hudPlayModeSticky",
     "Play Mode · Drag snowballs · P Snowcat · Esc to exit",
     "玩雪模式 · 拖拽滚雪球 · 按 P 召唤铲雪车 · Esc 退出"},
    {MistvaleStringKey::hudPlayModeOption, "hudPlayModeOption",
     "Play Mode (Alt) · Drag snowballs · Release Alt to throw",
     "玩雪模式（按住 Alt）· 拖拽滚雪球 · 松开投掷"},
    {MistvaleStringKey::hudGestureHandReady, "hudGestureHandReady", "✋ Hand detected",
     "✋ 手势就绪"},
    {MistvaleStringKey::hudGestureWindGust, "hudGestureWindGust", "👋 Snow Gust", "👋 挥手吹雪"},
    {MistvaleStringKey::hudGestureSnowFrozen, "hudGestureSnowFrozen", "✊ Charging Freeze",
     "✊ 握拳聚能"},
    {MistvaleStringKey::hudGestureSnowResumed, "hudGestureSnowResumed", "✋ Snow Resumed",
     "✋ 恢复飘雪"},
    {MistvaleStringKey::hudGestureBlizzardBurst, "hudGestureBlizzardBurst",
     "🖐\uFE0F Blizzard Burst", "🖐\uFE0F 暴风雪炸裂"},
    {MistvaleStringKey::hudGesturePeaceFireworks, "hudGesturePeaceFireworks",
     "✌\uFE0F Fireworks & Aurora", "✌\uFE0F 圣诞烟花极光"},
    {MistvaleStringKey::hudGestureHeartRain, "hudGestureHeartRain", "🫶 Two-Hand Heart",
     "🫶 双手比心雪雨"},
    {MistvaleStringKey::hudGestureSnowballAim, "hudGestureSnowballAim", "🤏 Charging Snowball",
     "🤏 聚雪球"},
    {MistvaleStringKey::hudGestureSnowballToss, "hudGestureSnowballToss", "🤏 Snowball Toss",
     "🤏 抛雪球"},
    {MistvaleStringKey::hudGestureFrostWipe, "hudGestureFrostWipe", "☝\uFE0F Frost Wipe",
     "☝\uFE0F 单指擦雾霜"},
    {MistvaleStringKey::hudGestureHolidayBurst, "hudGestureHolidayBurst", "🙌 Summon Santa",
     "🙌 召唤圣诞老人"},
    {MistvaleStringKey::airGesturesGuideTitle, "airGesturesGuideTitle", "7 Air Gestures Guide",
     "7 种隔空手势指南"},
    {MistvaleStringKey::airGesturesGuideLines, "airGesturesGuideLines",
     "👋 Wave Hand · Blow snow gust & snap icicles\n✊→🖐\uFE0F Fist Charge → Open Palm · Blizzard "
     "burst\n✌\uFE0F Peace Sign · Fireworks & aurora ribbon\n🫶 Two-Hand Heart · Golden heart "
     "snow & tree star\n🤏 One-Hand Pinch · Hold to charge snowball, release to toss\n☝\uFE0F "
     "Index Point · Wipe interactive screen frost\n🙌 Raise Both Open Hands Apart · Summon Santa "
     "Sleigh",
     "👋 单手左右挥手 · 吹起暴风雪与震落冰柱\n✊→🖐\uFE0F 单手握拳聚能 · "
     "张开手掌暴风雪炸裂\n✌\uFE0F 单手比耶 · 圣诞烟花与极光彩带\n🫶 双手比心 · "
     "暖金心形雪雨与点亮圣诞树\n🤏 单手捏合 · 捏住聚雪球，松手甩出\n☝\uFE0F 单指轻划 · "
     "擦除屏幕雾霜\n🙌 双手分开举高 · 召唤动态圣诞老人"},
    {MistvaleStringKey::sectionWallpaper, "sectionWallpaper", "Winter Wallpaper", "一键雪景背景"},
    {MistvaleStringKey::actionRestoreWallpaper, "actionRestoreWallpaper", "Restore Original",
     "还原原壁纸"},
    {MistvaleStringKey::helpRestoreWallpaper, "helpRestoreWallpaper",
     "Restore your original desktop wallpaper", "一键恢复切换前的原始桌面壁纸"},
    {MistvaleStringKey::wallpaperRestoredNotice, "wallpaperRestoredNotice",
     "Original desktop wallpaper restored.", "已还原您的原始桌面壁纸"},
    {MistvaleStringKey::wallpaperMissingOriginalNotice, "wallpaperMissingOriginalNotice",
     "Restored available screens (some original files moved).",
     "已尝试还原壁纸（部分原壁纸文件已移动）"},
    {MistvaleStringKey::wallpaperApplyFailedNotice, "wallpaperApplyFailedNotice",
     "Could not switch wallpaper. Please try again.", "切换壁纸失败，请重试"},
    {MistvaleStringKey::sectionStringLights, "sectionStringLights", "String Lights", "圣诞串灯"},
    {MistvaleStringKey::sliderGlow, "sliderGlow", "Glow", "亮度"},
    {MistvaleStringKey::sectionAtmosphere, "sectionAtmosphere", "Atmosphere", "雪景氛围"},
    {MistvaleStringKey::sliderDensity, "sliderDensity", "Density", "雪量"},
    {MistvaleStringKey::sliderWind, "sliderWind", "Wind", "风力"},
    {MistvaleStringKey::sliderSnowDepth, "sliderSnowDepth", "Snow Depth", "积雪厚度"},
    {MistvaleStringKey::unitPoints, "unitPoints", "pt", "pt"},
    {MistvaleStringKey::sectionToysAndEffects, "sectionToysAndEffects", "Desktop Toys & Effects",
     "桌面互动与特效"},
    {MistvaleStringKey::toggleWindowSnowIcicles, "toggleWindowSnowIcicles", "Dock & Window Snow",
     "程序坞与窗顶积雪"},
    {MistvaleStringKey::toggleChristmasTree, "toggleChristmasTree", "Christmas Tree", "桌面圣诞树"},
    {MistvaleStringKey::toggleHoldOptionPlayMode, "toggleHoldOptionPlayMode",
     "Hold Alt for Play Mode", "按住 Alt 玩雪"},
    {MistvaleStringKey::toggleSantaAutoSurprise, "toggleSantaAutoSurprise",
     "Santa Surprise (20 min)", "圣诞老人定时惊喜（20 分钟）"},
    {MistvaleStringKey::toggleFrostCorners, "toggleFrostCorners", "Interactive Window Frost",
     "桌面雾霜（支持擦拭）"},
    {MistvaleStringKey::toggleCursorTrail, "toggleCursorTrail", "Cursor Sparkle Trail",
     "光标星光拖尾"},
    {MistvaleStringKey::toggleWinterSounds, "toggleWinterSounds", "Winter Sounds",
     "冬日白噪音与音效"},
    {MistvaleStringKey::sectionAirGestures, "sectionAirGestures", "Air Gestures (Beta)",
     "隔空手势（测试版）"},
    {MistvaleStringKey::airGesturesPrivacyPrompt, "airGesturesPrivacyPrompt",
     "100% on-device hand-pose analysis; frames are never recorded, stored, or uploaded.",
     "100% 本地手势识别；画面绝不录制、存储或上传。"},
    {MistvaleStringKey::actionCancel, "actionCancel", "Cancel", "取消"},
    {MistvaleStringKey::actionEnableCamera, "actionEnableCamera", "Enable Camera", "启用摄像头"},
    {MistvaleStringKey::gestureStatusOff, "gestureStatusOff",
     "Camera off by default. Swipe snaps icicles, wobbles snowmen & pops gifts.",
     "摄像头默认关闭。隔空挥手可震落冰柱、摇晃雪人或戳破礼物。"},
    {MistvaleStringKey::gestureStatusStarting, "gestureStatusStarting", "Starting the camera…",
     "正在启动摄像头…"},
    {MistvaleStringKey::gestureStatusRunning, "gestureStatusRunning",
     "Active on-device (11 fps) · Never recorded or uploaded.",
     "本地识别中（11 fps）· 画面绝不录制或上传。"},
    {MistvaleStringKey::gestureStatusDenied, "gestureStatusDenied",
     "Camera access denied: this user may not open the camera's device. Add the user to the "
     "video group (sudo usermod -aG video $USER), then log out and in again.",
     "摄像头权限未开启：当前用户无权打开摄像头设备。请将该用户加入 video 组"
     "（sudo usermod -aG video $USER），然后注销并重新登录。"},
    {MistvaleStringKey::sectionSystemAndPower, "sectionSystemAndPower", "System & Power",
     "系统与节能"},
    {MistvaleStringKey::togglePauseFullscreen, "togglePauseFullscreen", "Pause in Fullscreen",
     "全屏应用时自动暂停"},
    {MistvaleStringKey::toggleLowPowerThrottle, "toggleLowPowerThrottle", "Low-Power Throttle",
     "低电量 / 电池自动降帧"},
    {MistvaleStringKey::toggleLaunchAtLogin, "toggleLaunchAtLogin", "Launch at Login",
     "开机自动启动"},
    {MistvaleStringKey::toggleRestoreWallpaperOnQuit, "toggleRestoreWallpaperOnQuit",
     "Restore wallpaper on quit", "退出时自动还原原壁纸"},
    {MistvaleStringKey::noticeLoginRequiresBundle, "noticeLoginRequiresBundle",
     "Available when running from an installed Mistvale.",
     "仅在通过已安装的 Mistvale 运行时可用。"},
    {MistvaleStringKey::noticeLoginRequiresApplications, "noticeLoginRequiresApplications",
     "Login item requires app installation in /usr or ~/.local.",
     "请先将 Mistvale 安装到 /usr 或 ~/.local 后再开启。"},
    {MistvaleStringKey::noticeLoginRequiresApproval, "noticeLoginRequiresApproval",
     "Approve Mistvale in your desktop's Startup Applications.",
     "请在「启动应用程序」中批准 Mistvale。"},
    {MistvaleStringKey::actionQuit, "actionQuit", "Quit", "退出"},
    {MistvaleStringKey::menuQuitMistvale, "menuQuitMistvale", "Quit Mistvale", "退出 Mistvale"},
    {MistvaleStringKey::menuEdit, "menuEdit", "Edit", "编辑"},
    {MistvaleStringKey::menuUndo, "menuUndo", "Undo", "撤销"},
    {MistvaleStringKey::menuRedo, "menuRedo", "Redo", "重做"},
    {MistvaleStringKey::menuCut, "menuCut", "Cut", "剪切"},
    {MistvaleStringKey::menuCopy, "menuCopy", "Copy", "拷贝"},
    {MistvaleStringKey::menuPaste, "menuPaste", "Paste", "粘贴"},
    {MistvaleStringKey::menuSelectAll, "menuSelectAll", "Select All", "全选"},
    {MistvaleStringKey::noticeSettingsNotSaved, "noticeSettingsNotSaved",
     "Settings could not be saved. Changes will be lost on quit.",
     "设置保存失败，退出后更改将丢失"},
    {MistvaleStringKey::wallpaperOriginalNotKeptNotice, "wallpaperOriginalNotKeptNotice",
     "Could not back up your wallpaper, so it was left unchanged.",
     "无法备份原壁纸，已保持原壁纸不变"},
    {MistvaleStringKey::statusNoCompositor, "statusNoCompositor", "Waiting for Compositor",
     "等待窗口合成器"},
    {MistvaleStringKey::pickerBulbStyle, "pickerBulbStyle", "Bulb Style", "灯泡样式"},
    {MistvaleStringKey::pickerLightEffect, "pickerLightEffect", "Light Effect", "灯光效果"},
};
// clang-format on

static_assert(std::size(kStringTable) == kMistvaleStringKeyCount);
// The two checks cover different mistakes. The size check finds a missing or surplus row but would
// accept two swapped ones. This check finds a swapped, repeated or misplaced row, but it walks
// only the rows that exist, so alone it would accept a table that lacks its last row. A new key
// therefore needs three edits together: its enumerator, a row at the same position, and a higher
// kMistvaleStringKeyCount. Only the key column is compared; the name string and the two texts are
// not checked against it, so they need care when a row is copied and edited.
static_assert(
    [] {
      // The bound is the table's own size and not the key count, so the loop stays inside the
      // array even when the size check has failed, and the build then reports that failure rather
      // than an out-of-range read as well. The loop runs during compilation, which requires
      // kStringTable to be constexpr: the elements of a merely const array of this type could not
      // be read in a static_assert.
      for (std::size_t i = 0; i < std::size(kStringTable); ++i) {
        // The enumerators have no explicit values, so they count up from 0 and i cast to the enum
        // is the key declared at position i. If the rows of buttonPause and buttonResume changed
        // places, i = 0 would still match brandName, but i = 1 would find buttonResume, whose
        // value is 2, and the result would be false. An enumerator inserted in the middle without
        // a row raises the value of each later key by one, so the first row after the gap no
        // longer matches.
        if (kStringTable[i].key != static_cast<MistvaleStringKey>(i)) return false;
      }
      // Reached once each row has matched its index. Together with the size check, this means that
      // each key below the count has exactly one row, which is why the lookup needs no search and
      // no "not found" result.
      return true;
    }(),
    "the string table must list the keys in declaration order");

// The key must be a declared enumerator. Its range is not tested at run time, and a number outside
// the list that was cast to the enum would index beyond the array. The reference points into an
// array that lives as long as the program, and the views in the row point at string literals, so
// callers can keep either without copying. The array has internal linkage, being constexpr at
// namespace scope, so other source files reach its rows only through this function.
const StringTableEntry& stringTableEntry(MistvaleStringKey key) {
  // A scoped enum does not convert to an integer by itself, hence the cast. For example,
  // buttonResume is the third enumerator and has the value 2, so it selects the third row, with
  // "Resume" and "继续", while brandName has the value 0 and selects the first.
  return kStringTable[static_cast<std::size_t>(key)];
}

}  // namespace mistvale
