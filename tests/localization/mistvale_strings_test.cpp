/*
 * Checks the table of user-visible texts from two sides: the keys, which must keep their order and
 * convert to and from their names, and the English and Chinese text behind each key. A
 * MistvaleStrings value stands for one language, and its text(key) must agree with the static
 * function for that language. Some tests walk over every key, so a new key is covered by them at
 * once, while others compare chosen texts word for word.
 */
#include "core/localization/mistvale_strings.h"

#include <gtest/gtest.h>

#include <set>

namespace mistvale {
namespace {

// Being constexpr, these two also require that MistvaleStrings can be built at compile time.
constexpr MistvaleStrings kEnglish{ResolvedLanguage::en};
constexpr MistvaleStrings kChinese{ResolvedLanguage::zhHans};

// Counts line feeds and adds one, so empty text counts as one line and a trailing line feed adds a
// further, empty line.
std::size_t countLines(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

TEST(MistvaleStringKey, HasEightyTwoKeysInDeclarationOrder) {
  const auto keys = allCases<MistvaleStringKey>();
  // An assertion that stops the test, because the fixed indexes below would otherwise read past
  // the end of a shorter list. A key inserted in the middle moves each later one: after an
  // insertion before index 30, airGesturesGuideLines would sit at 31 and the check there would
  // fail.
  ASSERT_EQ(keys.size(), 82u);
  EXPECT_EQ(rawValue(keys.front()), "brandName");
  EXPECT_EQ(rawValue(keys[1]), "buttonPause");
  EXPECT_EQ(rawValue(keys[30]), "airGesturesGuideLines");
  EXPECT_EQ(rawValue(keys[53]), "airGesturesPrivacyPrompt");
  EXPECT_EQ(rawValue(keys[76]), "menuSelectAll");
  EXPECT_EQ(rawValue(keys[77]), "noticeSettingsNotSaved");
  EXPECT_EQ(rawValue(keys[78]), "wallpaperOriginalNotKeptNotice");
  EXPECT_EQ(rawValue(keys[79]), "statusNoCompositor");
  EXPECT_EQ(rawValue(keys.back()), "pickerLightEffect");
}

TEST(MistvaleStringKey, EveryKeyRoundTripsThroughItsRawValue) {
  std::set<std::string_view> names;
  for (MistvaleStringKey key : allCases<MistvaleStringKey>()) {
    const std::string_view name = rawValue(key);
    // insert reports false in second when the name is already in the set, which catches two keys
    // sharing one name. The lookup below could then return only one of them.
    EXPECT_TRUE(names.insert(name).second) << "duplicate " << name;
    EXPECT_EQ(fromRawValue<MistvaleStringKey>(name), key) << name;
  }
}

TEST(MistvaleStringKey, ConstructionNeedsAnExactName) {
  // Names are matched whole and by exact case. A trailing blank, a mere prefix such as "section"
  // and the empty string all give no key.
  for (const char* raw : {"BrandName", "brandname", "brandName ", "", "section", "menuquit"}) {
    SCOPED_TRACE(raw);
    EXPECT_FALSE(fromRawValue<MistvaleStringKey>(raw).has_value());
  }
}

TEST(MistvaleStrings, EveryKeyHasBothTexts) {
  for (MistvaleStringKey key : allCases<MistvaleStringKey>()) {
    SCOPED_TRACE(rawValue(key));
    EXPECT_FALSE(MistvaleStrings::englishText(key).empty());
    EXPECT_FALSE(MistvaleStrings::simplifiedChineseText(key).empty());
    EXPECT_EQ(kEnglish.text(key), MistvaleStrings::englishText(key));
    EXPECT_EQ(kChinese.text(key), MistvaleStrings::simplifiedChineseText(key));
  }
}

TEST(MistvaleStrings, SelectedTexts) {
  using Key = MistvaleStringKey;
  struct Case {
    Key key;
    const char* english;
    const char* chinese;
  };
  // The emoji are spelled as escapes because U+FE0F, which asks for the colour picture, can't be
  // seen in an editor and would be easily lost in an edit.
  const Case cases[] = {
      {Key::brandName, "Mistvale", "Mistvale"},
      {Key::unitPoints, "pt", "pt"},
      {Key::menuQuitMistvale, "Quit Mistvale", "退出 Mistvale"},
      {Key::buttonResume, "Resume", "继续"},
      {Key::statusPlayModeHint, "Play Mode · Esc to exit", "玩雪模式 · 按 Esc 退出"},
      {Key::helpPlayMode, "Toggle Play Mode to roll & throw snowballs (Esc to exit)",
       "开启玩雪模式，拖拽滚雪球、扔雪球（按 Esc 退出）"},
      {Key::hudPlayModeOption, "Play Mode (Alt) · Drag snowballs · Release Alt to throw",
       "玩雪模式（按住 Alt）· 拖拽滚雪球 · 松开投掷"},
      {Key::toggleHoldOptionPlayMode, "Hold Alt for Play Mode", "按住 Alt 玩雪"},
      {Key::hudGestureBlizzardBurst, "\U0001F590\uFE0F Blizzard Burst",
       "\U0001F590\uFE0F 暴风雪炸裂"},
      {Key::hudGestureFrostWipe, "\u261D\uFE0F Frost Wipe", "\u261D\uFE0F 单指擦雾霜"},
      {Key::gestureStatusStarting, "Starting the camera\u2026", "正在启动摄像头\u2026"},
      {Key::gestureStatusDenied,
       "Camera access denied: this user may not open the camera's device. Add the user to the "
       "video group (sudo usermod -aG video $USER), then log out and in again.",
       "摄像头权限未开启：当前用户无权打开摄像头设备。请将该用户加入 video 组"
       "（sudo usermod -aG video $USER），然后注销并重新登录。"},
      {Key::sectionAirGestures, "Air Gestures (Beta)", "隔空手势（测试版）"},
      {Key::wallpaperApplyFailedNotice, "Could not switch wallpaper. Please try again.",
       "切换壁纸失败，请重试"},
      {Key::menuCopy, "Copy", "拷贝"},
      {Key::wallpaperMissingOriginalNotice,
       "Restored available screens (some original files moved).",
       "已尝试还原壁纸（部分原壁纸文件已移动）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(rawValue(c.key));
    EXPECT_EQ(kEnglish.text(c.key), c.english);
    EXPECT_EQ(kChinese.text(c.key), c.chinese);
  }
}

TEST(MistvaleStrings, GuideHasSevenLinesWithoutTrailingLineFeed) {
  for (const MistvaleStrings& strings : {kEnglish, kChinese}) {
    const std::string_view guide = strings.text(MistvaleStringKey::airGesturesGuideLines);
    EXPECT_EQ(countLines(guide), 7u) << guide;
    // The line count alone is not enough: six lines that end in a line feed contain six feeds and
    // would also count as seven.
    EXPECT_NE(guide.back(), '\n');
  }
  const std::string_view english = kEnglish.text(MistvaleStringKey::airGesturesGuideLines);
  EXPECT_TRUE(english.starts_with("\U0001F44B Wave Hand · Blow snow gust & snap icicles\n"));
  EXPECT_TRUE(english.ends_with("\n\U0001F64C Raise Both Open Hands Apart · Summon Santa Sleigh"));
  EXPECT_NE(english.find("\n\u270C\uFE0F Peace Sign"), std::string_view::npos);
}

TEST(MistvaleStrings, EqualityGoesByLanguage) {
  // A separately built value equals the constant, so equality depends on the language and not on
  // which object is compared.
  EXPECT_EQ(kEnglish, (MistvaleStrings{ResolvedLanguage::en}));
  EXPECT_NE(kEnglish, kChinese);
}

TEST(MistvaleStrings, NoMacOnlyWordsRemain) {
  for (MistvaleStringKey key : allCases<MistvaleStringKey>()) {
    for (std::string_view text :
         {MistvaleStrings::englishText(key), MistvaleStrings::simplifiedChineseText(key)}) {
      SCOPED_TRACE(rawValue(key));
      // The search is by case and by substring, so it is stricter than whole words: "Options" or
      // "Machine" in a text would fail too, while "option" passes. Only the texts are searched, so
      // a key such as toggleHoldOptionPlayMode may keep its name.
      for (std::string_view word :
           {"Option", "Apple", "System Settings", "/Applications", ".app", "Mac", "系统设置"}) {
        EXPECT_EQ(text.find(word), std::string_view::npos) << word << " in " << text;
      }
    }
  }
}

}  // namespace
}  // namespace mistvale
