/*
 * Checks UTF-8 validation and repair on the same byte strings: isValidUtf8 judges the input, then
 * withInvalidUtf8Replaced must give the expected text. Valid input comes back unchanged.
 */
#include "core/base/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace mistvale {
namespace {

// Each byte that begins no character becomes one U+FFFD; what is UTF-8 is kept as it is.
TEST(Utf8Text, InvalidBytesAreFoundAndReplacedOneByOne) {
  struct Utf8Case {
    const char* name;
    std::string bytes;
    bool valid;
    std::string replaced;
  };
  const std::string r = "\xef\xbf\xbd";
  // A broken sequence gets one mark per byte, not one for the whole: the cut-short "\xe9\x9b"
  // gives two, the surrogate three.
  const Utf8Case kCases[] = {
      {"empty", "", true, ""},
      {"ASCII", "/home/user/a b.png", true, "/home/user/a b.png"},
      {"two to four bytes", "caf\xc3\xa9 \xe2\x9d\x84 \xf0\x9f\x8e\x84", true,
       "caf\xc3\xa9 \xe2\x9d\x84 \xf0\x9f\x8e\x84"},
      {"Latin-1 name", "/home/Jos\xe9/\xe9t\xe9.png", false,
       "/home/Jos" + r + "/" + r + "t" + r + ".png"},
      {"stray continuation byte", "a\x80z", false, "a" + r + "z"},
      {"overlong slash", "\xc0\xaf", false, r + r},
      {"surrogate", "\xed\xa0\x80", false, r + r + r},
      {"past Unicode's end", "\xf4\x90\x80\x80", false, r + r + r + r},
      {"cut short", "x\xe9\x9b", false, "x" + r + r},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isValidUtf8(c.bytes), c.valid);
    const std::string replaced = withInvalidUtf8Replaced(c.bytes);
    EXPECT_EQ(replaced, c.replaced);
    // The repaired text must itself pass the check, so callers need not repair it twice.
    EXPECT_TRUE(isValidUtf8(replaced));
  }
}

}  // namespace
}  // namespace mistvale
