/*
 * Checks what readRegularFile returns for each kind of thing that can stand at a path, and how
 * sizeText words a size. A temporary folder supplies the files, link, FIFO and folder; the system
 * supplies a device and a /proc file. A successful read carries text and an empty failure, while
 * the other outcomes carry a message and no text.
 */
#include "core/base/regular_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/temporary_directory.h"

namespace mistvale {
namespace {

namespace fs = std::filesystem;
using Outcome = RegularFileText::Outcome;

// The reader never waits and never reads past its limit, whatever stands at the name; the
// desktop-entry reader's tests cover the same rules through their messages.
TEST(ReadRegularFile, ReadsOnlyWhatIsARegularFileWithinItsSize) {
  const testing::TemporaryDirectory directory;
  const fs::path root = directory.path();
  std::ofstream(root / "ten") << "0123456789";
  std::ofstream(root / "eleven") << "0123456789a";
  // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the test
  // here.
  ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
  fs::create_symlink(root / "ten", root / "link-to-ten");
  fs::create_directory(root / "folder");

  struct Case {
    const char* name;
    fs::path path;
    Outcome outcome;
    const char* text;
    const char* failure;
  };
  // Only a path that leads to nothing counts as missing, which includes one that passes through a
  // file as if it were a folder. Something that exists but cannot be used is a failure.
  const Case cases[] = {
      {"a file at the limit", root / "ten", Outcome::read, "0123456789", ""},
      {"a link to it", root / "link-to-ten", Outcome::read, "0123456789", ""},
      {"one byte too many", root / "eleven", Outcome::failed, "", "larger than 10 bytes"},
      {"a FIFO", root / "fifo", Outcome::failed, "", "not a regular file"},
      {"a folder", root / "folder", Outcome::failed, "", "not a regular file"},
      {"a device that never ends", "/dev/zero", Outcome::failed, "", "not a regular file"},
      {"a missing file", root / "none", Outcome::missing, "",
       "cannot open: No such file or directory"},
      {"a missing folder on the way", root / "none" / "file", Outcome::missing, "",
       "cannot open: No such file or directory"},
      {"a file on the way", root / "ten" / "file", Outcome::missing, "",
       "cannot open: Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The limit is inclusive: 10 bytes are read, 11 are refused.
    const RegularFileText file = readRegularFile(c.path, 10);
    EXPECT_EQ(file.outcome, c.outcome);
    EXPECT_EQ(file.text, c.text);
    EXPECT_EQ(file.failure, c.failure);
  }
}

// A file that reports no size (those of /proc) is still measured while it is read.
TEST(ReadRegularFile, AFileThatReportsNoSizeIsMeasuredWhileRead) {
  const RegularFileText whole = readRegularFile("/proc/self/status", std::size_t{1} << 20);
  ASSERT_EQ(whole.outcome, Outcome::read) << whole.failure;
  EXPECT_NE(whole.text.find("Name:"), std::string::npos);
  // The same file now exceeds the limit, and the bytes already read are not handed back as a
  // partial text.
  const RegularFileText cut = readRegularFile("/proc/self/status", 16);
  EXPECT_EQ(cut.outcome, Outcome::failed);
  EXPECT_EQ(cut.failure, "larger than 16 bytes");
  EXPECT_EQ(cut.text, "");
}

TEST(ReadRegularFile, SizesAreSaidInMebibytesOnlyWhenWhole) {
  struct Case {
    std::size_t size;
    const char* text;
  };
  // Zero divides evenly by a mebibyte too, yet it is told in bytes.
  constexpr Case cases[] = {
      {0, "0 bytes"},
      {10, "10 bytes"},
      {std::size_t{1} << 20, "1 MiB"},
      {(std::size_t{1} << 20) + 1, "1048577 bytes"},
      {std::size_t{4} << 20, "4 MiB"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sizeText(c.size), c.text) << c.size;
}

}  // namespace
}  // namespace mistvale
