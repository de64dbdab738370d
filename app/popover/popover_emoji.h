#pragma once

#include <QFont>
#include <QString>
#include <QTextLayout>
#include <vector>

namespace mistvale {

// A stretch of a text, in UTF-16 positions.
struct PopoverTextRange {
  int start = 0;
  int length = 0;

  friend bool operator==(const PopoverTextRange&, const PopoverTextRange&) = default;
};

// The emoji of `text` that are to be drawn as colour pictures: each character shown as an
// emoji by default, and each one followed by the emoji variation selector U+FE0F (which a
// character such as ✌ or ☝ needs, being shown as text by default), with what joins it (the
// selector, skin tones, a zero-width joiner and the next character, a keycap).
//
// Qt picks a font per character without regard to the selector, and the desktop's ordinary
// fonts (DejaVu Sans, Noto Sans CJK) carry monochrome text glyphs for some of these
// characters, which would win over the colour font; the popover therefore sets the colour
// font itself on these ranges.
[[nodiscard]] std::vector<PopoverTextRange> emojiRanges(const QString& text);

// The installed colour emoji font family ("Noto Color Emoji" on Debian); empty when none.
[[nodiscard]] const QString& colorEmojiFamily();

// Lays `text` out in `font` with its emoji ranges in the colour emoji font.
void setEmojiFormats(QTextLayout& layout, const QString& text, const QFont& font);

}  // namespace mistvale
