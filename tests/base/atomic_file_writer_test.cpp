#include "core/base/atomic_file_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/base/atomic_file.h"
#include "support/temporary_directory.h"

namespace mistvale {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryDirectory;

std::vector<fs::path> filesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder))
    files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Large enough that a write takes several system calls.
constexpr std::size_t kTextSize = 256 * 1024;

bool isWholeText(const std::string& text) {
  return text.size() == kTextSize &&
         std::all_of(text.begin(), text.end(), [&](char c) { return c == text.front(); });
}

// Writers of one target at the same time each get a temporary file of their own: every write
// succeeds, a reader meanwhile only ever finds one writer's text whole, and nothing is left
// beside the target.
TEST(AtomicFileWriter, ConcurrentWritersOfOneTargetNeverClash) {
  TemporaryDirectory folder;
  ASSERT_FALSE(folder.path().empty());
  const fs::path target = folder.path() / "shared.json";
  ASSERT_TRUE(replaceFileAtomically(target, std::string(kTextSize, 'a'), 0600, "test: "));

  constexpr int kWriters = 4;
  constexpr int kWrites = 20;
  std::atomic<int> failures = 0;
  std::atomic<bool> writing = true;
  std::atomic<int> torn = 0;
  std::thread reader([&] {
    while (writing) {
      if (!isWholeText(readFile(target))) ++torn;
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      const std::string text(kTextSize, static_cast<char>('b' + w));
      for (int i = 0; i < kWrites; ++i) {
        if (!replaceFileAtomically(target, text, 0600, "test: ")) ++failures;
      }
    });
  }
  for (auto& writer : writers)
    writer.join();
  writing = false;
  reader.join();

  EXPECT_EQ(failures, 0);
  EXPECT_EQ(torn, 0);
  const std::string last = readFile(target);
  EXPECT_TRUE(isWholeText(last));
  EXPECT_NE(last.front(), 'a');
  EXPECT_EQ(filesIn(folder.path()), std::vector<fs::path>{target});
}

TEST(AtomicFileWriter, AnUncommittedWriterLeavesTheTargetAsItWas) {
  TemporaryDirectory folder;
  const fs::path target = folder.path() / "picture.png";
  ASSERT_TRUE(replaceFileAtomically(target, "old", 0644, "test: "));
  {
    auto writer = AtomicFileWriter::create(target, 0644);
    ASSERT_TRUE(writer.has_value()) << writer.error().message;
    EXPECT_TRUE(isAtomicTemporaryOf(writer->path().filename().string(), "picture.png"));
    EXPECT_EQ(writer->path().parent_path(), folder.path());
    ASSERT_TRUE(writeAll(writer->fd(), "new, never finished"));
  }
  EXPECT_EQ(readFile(target), "old");
  EXPECT_EQ(filesIn(folder.path()), std::vector<fs::path>{target});
}

TEST(AtomicFileWriter, TheNewFileHasTheModeAsked) {
  struct ModeCase {
    const char* name;
    mode_t mode;
  };
  constexpr ModeCase kCases[] = {{"only the user", 0600}, {"readable by all", 0644}};
  TemporaryDirectory folder;
  const fs::path target = folder.path() / "entry.desktop";
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(replaceFileAtomically(target, c.name, c.mode, "test: "));
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, c.mode);
    EXPECT_EQ(readFile(target), c.name);
  }
}

TEST(AtomicFileWriter, RecognisesOnlyTheTemporaryNamesOfItsTarget) {
  struct NameCase {
    const char* name;
    bool ours;
  };
  constexpr NameCase kCases[] = {
      {".settings.json.Ab12Cd.tmp", true},         {"settings.json.Ab12Cd.tmp", false},
      {".settings.json.Ab12C.tmp", false},         {".settings.json.Ab12Cd.tmpx", false},
      {".other.json.Ab12Cd.tmp", false},           {".settings.jsonXAb12Cd.tmp", false},
      {".settings.json.Ab12Cd.Ab12Cd.tmp", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isAtomicTemporaryOf(c.name, "settings.json"), c.ours);
  }
}

// Only files of the accepted names that no living writer holds go; links and folders stay.
TEST(AtomicFileWriter, CleanupRemovesOnlyTheLeftoversOfKilledWriters) {
  TemporaryDirectory folder;
  const fs::path target = folder.path() / "settings.json";
  auto living = AtomicFileWriter::create(target, 0600);
  ASSERT_TRUE(living.has_value()) << living.error().message;
  const fs::path killed = folder.path() / ".settings.json.Zz99Yy.tmp";
  std::ofstream(killed) << "half";
  const fs::path unrelated = folder.path() / ".unrelated.Zz99Yy.tmp";
  std::ofstream(unrelated) << "keep";
  const fs::path link = folder.path() / ".settings.json.Link00.tmp";
  fs::create_symlink(unrelated, link);
  const fs::path subfolder = folder.path() / ".settings.json.Fold00.tmp";
  fs::create_directory(subfolder);

  const auto ours = [](std::string_view name) {
    return isAtomicTemporaryOf(name, "settings.json");
  };
  EXPECT_EQ(removeStaleAtomicTemporaries(folder.path(), ours), 1u);
  std::vector<fs::path> kept{living->path(), unrelated, link, subfolder};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(filesIn(folder.path()), kept);
  EXPECT_EQ(removeStaleAtomicTemporaries(folder.path() / "missing", ours), 0u);

  // The living writer still finishes its write.
  ASSERT_TRUE(writeAll(living->fd(), "whole"));
  EXPECT_EQ(living->flush(), 0);
  EXPECT_EQ(living->closeFile(), 0);
  EXPECT_EQ(living->commit(), 0);
  EXPECT_EQ(readFile(target), "whole");
}

}  // namespace
}  // namespace mistvale
