/*
 * Checks both directions between a program's path and the Exec value of a desktop entry.
 * execValueForProgram quotes a path for writing or refuses it with a reason, and execProgram finds
 * the program in a value that has been read. Writing applies two layers, the quoting of the
 * argument and then the escaping of string values. Reading undoes them in reverse:
 * DesktopEntry::string takes off the outer layer and execProgram the inner one.
 */
#include "core/login/desktop_entry_exec.h"

#include <gtest/gtest.h>

#include "core/login/desktop_entry.h"

namespace mistvale {
namespace {

struct QuotingCase {
  const char* name;
  const char* path;
  // The value after "Exec=" in the file.
  const char* written;
};

// Quotes are added only where a character needs them; '%' is doubled but needs none. The path
// /opt/a\b shows both layers: quoting turns its one backslash into two, and the string layer
// doubles these to four. For a double quote, quoting adds one backslash and the string layer makes
// it two.
const QuotingCase kQuotingCases[] = {
    {"plain", "/usr/bin/mistvale", "/usr/bin/mistvale"},
    {"space", "/opt/My Apps/mistvale", "\"/opt/My Apps/mistvale\""},
    {"double quote", "/opt/a\"b/mistvale", "\"/opt/a\\\\\"b/mistvale\""},
    {"dollar", "/opt/$HOME/mistvale", "\"/opt/\\\\$HOME/mistvale\""},
    {"backtick", "/opt/`id`/mistvale", "\"/opt/\\\\`id\\\\`/mistvale\""},
    {"backslash", "/opt/a\\b/mistvale", "\"/opt/a\\\\\\\\b/mistvale\""},
    {"percent", "/opt/100%/mistvale", "/opt/100%%/mistvale"},
    {"percent field code", "/opt/%u/mistvale", "/opt/%%u/mistvale"},
    {"percent in quotes", "/opt/50% off/mistvale", "\"/opt/50%% off/mistvale\""},
    {"single quote", "/opt/it's/mistvale", "\"/opt/it's/mistvale\""},
    {"shell characters", "/opt/a;b|c&d<e>f~g*h?i#j(k)/m", "\"/opt/a;b|c&d<e>f~g*h?i#j(k)/m\""},
    {"equals", "/opt/a=b/mistvale", "/opt/a=b/mistvale"},
    {"non-ASCII", "/opt/Schnée/雪景/mistvale", "/opt/Schnée/雪景/mistvale"},
};

TEST(DesktopEntryExec, QuotesInTwoLayers) {
  for (const QuotingCase& c : kQuotingCases) {
    SCOPED_TRACE(c.name);
    const Result<std::string> written = execValueForProgram(c.path);
    ASSERT_TRUE(written.has_value()) << written.error().message;
    EXPECT_EQ(*written, c.written);
  }
}

TEST(DesktopEntryExec, WrittenPathsReadBackUnchanged) {
  for (const QuotingCase& c : kQuotingCases) {
    SCOPED_TRACE(c.name);
    const Result<std::string> written = execValueForProgram(c.path);
    ASSERT_TRUE(written.has_value());
    const auto entry = DesktopEntry::parse("[Desktop Entry]\nExec=" + *written + "\n");
    ASSERT_TRUE(entry.has_value());
    // Takes off the string layer, so the four backslashes of the "backslash" case become two here
    // and one in execProgram. Passing the raw file text to execProgram would leave too many.
    const std::optional<std::string> exec = entry->string("Exec");
    ASSERT_TRUE(exec.has_value());
    EXPECT_EQ(execProgram(*exec), c.path);
  }
}

TEST(DesktopEntryExec, RefusesPathsThatCannotBeWritten) {
  struct Case {
    const char* name;
    std::string path;
    const char* reason;
  };
  // A line feed would end the Exec line and let the rest of the path be read as another key. The
  // NUL case gives its length of 8, as the string would otherwise stop at six characters. The
  // Latin-1 literal is split because \xe9 would take the following "e" as a further hex digit.
  const Case cases[] = {
      {"empty", "", "empty"},
      {"line feed", "/opt/a\nExec=/bin/evil/mistvale", "control character"},
      {"carriage return", "/opt/a\r/mistvale", "control character"},
      {"tab", "/opt/a\tb/mistvale", "control character"},
      {"escape", "/opt/\x1b[0m/mistvale", "control character"},
      {"delete", "/opt/a\x7f/mistvale", "control character"},
      {"nul", std::string("/opt/a\0b", 8), "control character"},
      {"stray continuation byte", "/opt/\x80/mistvale", "not UTF-8"},
      {"Latin-1",
       "/opt/Schn\xe9"
       "e/mistvale",
       "not UTF-8"},
      {"overlong slash", "/opt/\xc0\xaf/mistvale", "not UTF-8"},
      {"surrogate", "/opt/\xed\xa0\x80/mistvale", "not UTF-8"},
      {"cut short", "/opt/\xe9\x9b", "not UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<std::string> written = execValueForProgram(c.path);
    ASSERT_FALSE(written.has_value());
    EXPECT_NE(written.error().message.find(c.reason), std::string::npos) << written.error().message;
  }
}

TEST(DesktopEntryExec, ReadsTheProgramOfExecLinesWrittenByOthers) {
  struct Case {
    const char* exec;
    std::optional<std::string> program;
  };
  // These values have already had their string escapes resolved. Only the first argument counts,
  // and quoted and bare parts that touch are joined: "part"ly gives partly. Outside quotes a
  // backslash yields the next character, but between double quotes \n stays as two characters. An
  // open quote or a final backslash gives no program.
  const Case cases[] = {
      {"mistvale", "mistvale"},
      {"/usr/bin/mistvale --hidden %U", "/usr/bin/mistvale"},
      {"  \"/opt/My Apps/mistvale\" %f", "/opt/My Apps/mistvale"},
      {"'/opt/single quoted/m' arg", "/opt/single quoted/m"},
      {"/opt/split\\ word/m", "/opt/split word/m"},
      {"\"/opt/kept\\n/m\"", "/opt/kept\\n/m"},
      {"/opt/\"part\"ly/m", "/opt/partly/m"},
      {"\"/opt/unclosed", std::nullopt},
      {"'/opt/unclosed", std::nullopt},
      {"/opt/ends\\", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exec);
    EXPECT_EQ(execProgram(c.exec), c.program);
  }
}

}  // namespace
}  // namespace mistvale
