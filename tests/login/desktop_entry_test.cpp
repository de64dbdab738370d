/*
 * Checks how a desktop entry is parsed from text and read from disk. Parsing keeps the raw values
 * of the [Desktop Entry] group, and string and boolean interpret a value only when it is asked
 * for, so one bad value doesn't spoil the entry. DesktopEntry::read adds checks on the file's kind
 * and size before the same interpretation, and reports failures as an error that names the path.
 */
#include "core/login/desktop_entry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/temporary_directory.h"

namespace mistvale {
namespace {

TEST(DesktopEntry, ReadsOnlyTheMainGroup) {
  // Includes what hand-edited files contain: a header ending in \r\n, blanks around '=', an
  // indented comment and a line without '='. None of these may stop the lines that follow from
  // being read.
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
  // The header must match whole and by case. A longer group name that merely begins alike does not
  // count.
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
  // \s is how a value gets a leading blank, since plain blanks after '=' are dropped. An escape
  // outside the known set, such as \", or a lone backslash at the end makes the whole value absent
  // instead of passing through in part.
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
    // The entry itself must parse even when its value is malformed; only the lookup below reports
    // that.
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->string("Key"), c.expected);
  }
}

TEST(DesktopEntry, BooleansAreTrueFalseOneOrZero) {
  struct Case {
    const char* raw;
    std::optional<bool> expected;
  };
  // The words are matched by case, so "True" is no boolean, but a trailing blank is tolerated. An
  // empty value is absent, not false.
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

// Ends the test program with SIGALRM if a read hangs, so that a regression fails the test
// instead of stalling the suite. Only a hang guard: nothing here is timed.
class HangGuard {
public:
  HangGuard() { ::alarm(120); }
  // Zero cancels the pending alarm, so it can't go off in a later test.
  ~HangGuard() { ::alarm(0); }
  // A copy's destructor would cancel the alarm while the original still relies on it.
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;
};

TEST(DesktopEntryRead, ReadsOnlyRegularFilesAndNeverWaits) {
  namespace fs = std::filesystem;
  const testing::TemporaryDirectory directory;
  const fs::path root = directory.path();
  const std::string valid = "[Desktop Entry]\nType=Application\nExec=/bin/true\n";
  std::ofstream(root / "valid.desktop") << valid;
  std::ofstream(root / "no-group.desktop") << "Exec=/bin/true\n";
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here, so
  // a plain open would hang.
  ASSERT_EQ(::mkfifo((root / "fifo.desktop").c_str(), 0600), 0);
  // Links are followed and their target is judged: this one must be refused, and the link to
  // valid.desktop must be read.
  fs::create_symlink(root / "fifo.desktop", root / "link-to-fifo.desktop");
  fs::create_symlink(root / "valid.desktop", root / "link-to-valid.desktop");
  fs::create_directory(root / "folder.desktop");
  // The largest file read, and one byte more.
  const std::string header = "[Desktop Entry]\nComment=";
  // The header, the filler and the final line feed add up to exactly kLargestFile, hence the - 1.
  // The next file drops the - 1 and is one byte over, which pins the limit as inclusive.
  std::ofstream(root / "largest.desktop")
      << header << std::string(DesktopEntry::kLargestFile - header.size() - 1, 'x') << "\n";
  std::ofstream(root / "too-large.desktop")
      << header << std::string(DesktopEntry::kLargestFile - header.size(), 'x') << "\n";

  struct Case {
    const char* file;
    // Empty when the file reads as an entry; otherwise the end of the error.
    const char* error;
  };
  const Case cases[] = {
      {"valid.desktop", ""},
      {"link-to-valid.desktop", ""},
      {"largest.desktop", ""},
      {"fifo.desktop", "not a regular file"},
      {"link-to-fifo.desktop", "not a regular file"},
      {"folder.desktop", "not a regular file"},
      {"too-large.desktop", "larger than 1 MiB"},
      {"missing.desktop", "cannot open: No such file or directory"},
      {"no-group.desktop", "no [Desktop Entry] group"},
  };
  // Created after the set-up and alive until the test ends, so it also covers the last read below.
  const HangGuard guard;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Result<DesktopEntry> entry = DesktopEntry::read(root / c.file);
    if (*c.error == '\0') {
      ASSERT_TRUE(entry) << entry.error().message;
      EXPECT_EQ(entry->boolean("Hidden"), std::nullopt);
    } else {
      ASSERT_FALSE(entry);
      // The whole message is compared, including the path as it was passed in: for a link that is
      // the link's own path, not its target's.
      EXPECT_EQ(entry.error().message,
                "DesktopEntry::read(): " + (root / c.file).string() + ": " + c.error);
    }
  }
  EXPECT_EQ(DesktopEntry::read(root / "valid.desktop")->string("Exec"), "/bin/true");
}

}  // namespace
}  // namespace mistvale
