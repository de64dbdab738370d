// The emoji of the gesture texts (the popover's guide and the heads-up pill) are drawn as
// colour pictures: every character among them that Unicode shows as text by default (✌, ☝,
// 🖐) carries the emoji variation selector U+FE0F, checked against ICU's Unicode data.

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/localization/mistvale_strings.h"

namespace mistvale {
namespace {

constexpr char32_t kVariationSelector16 = 0xFE0F;

std::vector<char32_t> codePoints(std::string_view text) {
  std::vector<char32_t> points;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t at = 0;
  while (at < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    EXPECT_GE(c, 0) << "the text is not UTF-8";
    points.push_back(static_cast<char32_t>(c));
  }
  return points;
}

// A pictograph that Unicode shows as text unless a U+FE0F follows it (digits, '#' and '*',
// which are emoji only as keycaps, are plain text here).
bool isTextStyleEmoji(char32_t c) {
  const auto u = static_cast<UChar32>(c);
  return c >= 0x80 && u_hasBinaryProperty(u, UCHAR_EMOJI) &&
         !u_hasBinaryProperty(u, UCHAR_EMOJI_PRESENTATION) &&
         !u_hasBinaryProperty(u, UCHAR_EMOJI_MODIFIER) &&
         !u_hasBinaryProperty(u, UCHAR_REGIONAL_INDICATOR);
}

const MistvaleStringKey kGestureTexts[] = {
    MistvaleStringKey::airGesturesGuideLines,    MistvaleStringKey::hudGestureHandReady,
    MistvaleStringKey::hudGestureWindGust,       MistvaleStringKey::hudGestureSnowFrozen,
    MistvaleStringKey::hudGestureSnowResumed,    MistvaleStringKey::hudGestureBlizzardBurst,
    MistvaleStringKey::hudGesturePeaceFireworks, MistvaleStringKey::hudGestureHeartRain,
    MistvaleStringKey::hudGestureSnowballAim,    MistvaleStringKey::hudGestureSnowballToss,
    MistvaleStringKey::hudGestureFrostWipe,      MistvaleStringKey::hudGestureHolidayBurst,
};

TEST(EmojiPresentation, EveryTextStyleEmojiOfTheGestureTextsAsksForTheColourPicture) {
  for (MistvaleStringKey key : kGestureTexts) {
    for (ResolvedLanguage language : allCases<ResolvedLanguage>()) {
      SCOPED_TRACE(std::string(rawValue(key)) + " " + std::string(rawValue(language)));
      const std::vector<char32_t> points = codePoints(MistvaleStrings{language}.text(key));
      int emoji = 0;
      for (std::size_t i = 0; i < points.size(); ++i) {
        if (u_hasBinaryProperty(static_cast<UChar32>(points[i]), UCHAR_EXTENDED_PICTOGRAPHIC))
          ++emoji;
        if (!isTextStyleEmoji(points[i])) continue;
        EXPECT_TRUE(i + 1 < points.size() && points[i + 1] == kVariationSelector16)
            << "U+" << std::hex << static_cast<std::uint32_t>(points[i])
            << " is shown as text without U+FE0F";
      }
      // Each gesture text shows at least one emoji, and the check above saw it.
      EXPECT_GT(emoji, 0);
    }
  }
}

TEST(EmojiPresentation, TheGuideNamesTheTextStyleGesturesItDrawsInColour) {
  // The three of the guide's seven gestures whose emoji are text by default.
  for (char32_t c : {char32_t{0x270C}, char32_t{0x261D}, char32_t{0x1F590}}) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c));
    EXPECT_TRUE(isTextStyleEmoji(c));
    for (ResolvedLanguage language : allCases<ResolvedLanguage>()) {
      const auto points =
          codePoints(MistvaleStrings{language}.text(MistvaleStringKey::airGesturesGuideLines));
      int found = 0;
      for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        if (points[i] == c && points[i + 1] == kVariationSelector16) ++found;
      }
      EXPECT_GE(found, 1);
    }
  }
}

}  // namespace
}  // namespace mistvale
