/*
 * Walks through bytes one character at a time with a shared decoder that returns a length, or 0
 * for a malformed start. Validation stops at the first 0; replacement substitutes one byte and
 * goes on.
 */
#include "core/base/utf8_text.h"

namespace mistvale {
namespace {

// The length of the well-formed character at the start of `text`; 0 when there is none.
std::size_t characterLength(std::string_view text) {
  // Needs at least one byte; both callers check for empty text first.
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  char32_t codePoint = 0;
  // The least value that needs this many bytes: c0 80 decodes to 0, below 0x80, and is refused as
  // overlong.
  char32_t smallest = 0;
  if (lead < 0x80) {
    return 1;
  } else if ((lead & 0xe0) == 0xc0) {
    length = 2, codePoint = lead & 0x1f, smallest = 0x80;
  } else if ((lead & 0xf0) == 0xe0) {
    length = 3, codePoint = lead & 0x0f, smallest = 0x800;
  } else if ((lead & 0xf8) == 0xf0) {
    length = 4, codePoint = lead & 0x07, smallest = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[k]);
    if ((next & 0xc0) != 0x80) return 0;
    // Each further byte adds six bits: e2 82 ac goes from 0x2 to 0x82 to 0x20ac.
    codePoint = (codePoint << 6) | (next & 0x3f);
  }
  // Overlong forms, UTF-16 surrogates and values past Unicode's end are not UTF-8.
  if (codePoint < smallest || codePoint > 0x10ffff ||
      (codePoint >= 0xd800 && codePoint <= 0xdfff)) {
    return 0;
  }
  return length;
}

}  // namespace

bool isValidUtf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = characterLength(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

std::string withInvalidUtf8Replaced(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t length = characterLength(bytes);
    if (length == 0) {
      text += "\xef\xbf\xbd";
      // Skipping a single byte keeps a valid character that follows directly; a cut-off e2 82
      // gives two replacements.
      bytes.remove_prefix(1);
    } else {
      text.append(bytes.substr(0, length));
      bytes.remove_prefix(length);
    }
  }
  return text;
}

}  // namespace mistvale
