/*
 * Finds the stretches of a text to be drawn as colour emoji and gives them the colour emoji font
 * in a text layout. setEmojiFormats asks colorEmojiFamily for a font and, if there is one, turns
 * each range from emojiRanges into a layout format. Positions count UTF-16 units throughout, so a
 * character beyond the Basic Multilingual Plane takes two.
 */
#include "app/popover/popover_emoji.h"

#include <QFontDatabase>
#include <QTextCharFormat>
#include <array>
#include <utility>

namespace mistvale {
namespace {

constexpr char32_t kVariationSelector16 = 0xFE0F;
constexpr char32_t kZeroWidthJoiner = 0x200D;
constexpr char32_t kCombiningKeycap = 0x20E3;

// The characters of the Basic Multilingual Plane that are shown as emoji by default
// (Emoji_Presentation in Unicode's emoji data).
constexpr std::array<std::pair<char32_t, char32_t>, 33> kPresentationRanges{{
    {0x231A, 0x231B}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0}, {0x23F3, 0x23F3}, {0x25FD, 0x25FE},
    {0x2614, 0x2615}, {0x2648, 0x2653}, {0x267F, 0x267F}, {0x2693, 0x2693}, {0x26A1, 0x26A1},
    {0x26AA, 0x26AB}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5}, {0x26CE, 0x26CE}, {0x26D4, 0x26D4},
    {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5}, {0x26FA, 0x26FA}, {0x26FD, 0x26FD},
    {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728}, {0x274C, 0x274C}, {0x274E, 0x274E},
    {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55},
}};

bool isPresentedAsEmoji(char32_t c) {
  // The pictographs, symbols and flags' letters beyond the Basic Multilingual Plane; those
  // among them shown as text by default have no text glyph in the desktop's fonts.
  if (c >= 0x1F000 && c <= 0x1FAFF) return true;
  for (const auto& [first, last] : kPresentationRanges) {
    if (c >= first && c <= last) return true;
  }
  return false;
}

bool isSkinTone(char32_t c) {
  return c >= 0x1F3FB && c <= 0x1F3FF;
}

bool isTag(char32_t c) {
  return c >= 0xE0020 && c <= 0xE007F;
}

// One code point of a UTF-16 text and where the next one starts.
struct CodePoint {
  char32_t value;
  int next;
};

// `at` must lie inside the text. A surrogate without its partner comes back as its own value, one
// unit long, so a scan still moves on.
CodePoint codePointAt(const QString& text, int at) {
  const QChar first = text.at(at);
  if (first.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
    return {QChar::surrogateToUcs4(first, text.at(at + 1)), at + 2};
  }
  return {first.unicode(), at + 1};
}

}  // namespace

// Ranges come out in text order and do not overlap, as the scan resumes where the last one ended.
// U+2764 U+FE0F gives {0, 2}: the first character is not in the table, but the selector after it
// makes it an emoji.
std::vector<PopoverTextRange> emojiRanges(const QString& text) {
  std::vector<PopoverTextRange> ranges;
  int at = 0;
  while (at < text.size()) {
    const CodePoint c = codePointAt(text, at);
    const bool selected =
        c.next < text.size() && codePointAt(text, c.next).value == kVariationSelector16;
    if (!isPresentedAsEmoji(c.value) && !selected) {
      at = c.next;
      continue;
    }
    // The emoji and everything that joins it.
    int end = c.next;
    while (end < text.size()) {
      const CodePoint n = codePointAt(text, end);
      if (n.value == kVariationSelector16 || n.value == kCombiningKeycap || isSkinTone(n.value) ||
          isTag(n.value)) {
        end = n.next;
      } else if (n.value == kZeroWidthJoiner && n.next < text.size()) {
        // The joiner takes the next character along whatever it is: U+1F468 U+200D U+1F469 is one
        // range of 2 + 1 + 2 = 5 units. A joiner that ends the text stays outside.
        end = codePointAt(text, n.next).next;
      } else {
        break;
      }
    }
    ranges.push_back({at, end - at});
    at = end;
  }
  return ranges;
}

const QString& colorEmojiFamily() {
  // Looked up once, on the first call; a font installed later is not noticed.
  static const QString family = [] {
    const QStringList families = QFontDatabase::families();
    for (const char* preferred :
         {"Noto Color Emoji", "Twemoji", "JoyPixels", "Apple Color Emoji"}) {
      if (families.contains(QString::fromLatin1(preferred))) return QString::fromLatin1(preferred);
    }
    // Without a preferred family, the first one with "emoji" in its name, in any case, is taken.
    for (const QString& name : families) {
      if (name.contains(QStringLiteral("Emoji"), Qt::CaseInsensitive)) return name;
    }
    return QString();
  }();
  return family;
}

void setEmojiFormats(QTextLayout& layout, const QString& text, const QFont& font) {
  QList<QTextLayout::FormatRange> formats;
  if (!colorEmojiFamily().isEmpty()) {
    // A copy of the text's font, so that size and weight carry over and the family alone differs.
    QFont emoji = font;
    emoji.setFamilies({colorEmojiFamily()});
    for (const PopoverTextRange& range : emojiRanges(text)) {
      QTextLayout::FormatRange format;
      format.start = range.start;
      format.length = range.length;
      format.format.setFont(emoji);
      formats.push_back(format);
    }
  }
  // Set even when the list is empty, which clears the formats of an earlier text.
  layout.setFormats(formats);
}

}  // namespace mistvale
