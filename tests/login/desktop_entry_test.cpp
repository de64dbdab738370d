#include "core/login/desktop_entry.h"

#include <gtest/gtest.h>

namespace mistvale {
namespace {

TEST(DesktopEntry, ReadsOnlyTheMainGroup) {
  const auto entry = DesktopEntry::parse(
      "# written by hand\n"
      "[Other Group]\n"
      "Exec=/bin/other\n"
      "\n"
      "[Desktop Entry]\r\n"
      "Name = Mistvale\n"
      "Name[de]=Nebeltal\n"
      "Exec=/bin/first\n"
      "  # indented comment\n"
      "Exec=/bin/second\n"
      "line without equals\n"
      "[Desktop Action quit]\n"
      "Hidden=true\n");
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->string("Name"), "Mistvale");
  EXPECT_EQ(entry->string("Name[de]"), "Nebeltal");
  // A key given twice keeps its last value; keys of other groups are not the entry's.
  EXPECT_EQ(entry->string("Exec"), "/bin/second");
  EXPECT_EQ(entry->boolean("Hidden"), std::nullopt);
  EXPECT_EQ(entry->string("Missing"), std::nullopt);
}

TEST(DesktopEntry, TextWithoutTheMainGroupIsNoEntry) {
  constexpr const char* kTexts[] = {"", "Exec=/bin/true\n", "[Desktop Entry Extra]\nExec=x\n",
                                    "[desktop entry]\nExec=x\n"};
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(DesktopEntry::parse(text).has_value());
  }
}

TEST(DesktopEntry, StringValuesResolveTheirEscapes) {
  struct Case {
    const char* raw;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"\\sleading blank", " leading blank"},
      {"a\\nb\\tc\\rd", "a\nb\tc\rd"},
      {"back\\\\slash", "back\\slash"},
      {"\\\"quoted\\\\\"", std::nullopt},
      {"ends in \\", std::nullopt},
      {"trailing blank ", "trailing blank "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    const auto entry = DesktopEntry::parse(std::string("[Desktop Entry]\nKey=") + c.raw + "\n");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->string("Key"), c.expected);
  }
}

TEST(DesktopEntry, BooleansAreTrueFalseOneOrZero) {
  struct Case {
    const char* raw;
    std::optional<bool> expected;
  };
  constexpr Case kCases[] = {
      {"true", true}, {"false", false}, {"1", true},     {"0", false},
      {"True", {}},   {"yes", {}},      {"true ", true}, {"", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.raw);
    const auto entry = DesktopEntry::parse(std::string("[Desktop Entry]\nKey=") + c.raw + "\n");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->boolean("Key"), c.expected);
  }
}

}  // namespace
}  // namespace mistvale
