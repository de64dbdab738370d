#include "core/base/atomic_file_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/base/atomic_file.h"
#include "support/log_capture.h"
#include "support/temporary_directory.h"
#include "support/unprivileged_child.h"

namespace mistvale {
namespace {

namespace fs = std::filesystem;
using testing::filesIn;
using testing::TemporaryDirectory;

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

// A file kept elsewhere behind symbolic links (a settings file among the user's dotfiles) is
// written through its links: the file they lead to is replaced in its own folder, every link
// stays as it was, and the log says where the write went. A write that cannot be made there
// fails with the folder and the system's reason, and leaves every file as it was.
//
// Each write runs in a child process as the unprivileged user "nobody" when the tests run as
// root (see unprivileged_child.h); the read-only folder is then read-only for the writer too.
TEST(AtomicFileWriterDeathTest, WritesThroughSymbolicLinksToTheFileTheyLeadTo) {
  enum class Layout { linkToFile, linkToLink, danglingLink, linkIntoReadOnlyFolder, loop };
  struct LinkCase {
    const char* name;
    Layout layout;
    // What the write reports: empty for success, else a part of its message.
    const char* failure;
  };
  const LinkCase kCases[] = {
      {"link to a file", Layout::linkToFile, ""},
      {"link to a link", Layout::linkToLink, ""},
      {"dangling link", Layout::danglingLink, ""},
      {"link into a read-only folder", Layout::linkIntoReadOnlyFolder, ": Permission denied"},
      {"loop of links", Layout::loop, "Too many levels of symbolic links"},
  };
  using testing::failChild;
  using testing::kNobody;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory root;
    ASSERT_FALSE(root.path().empty());
    const fs::path home = root.path() / "home";
    const fs::path dotfiles = root.path() / "dotfiles";
    fs::create_directory(home);
    fs::create_directory(dotfiles);
    const fs::path settings = home / "settings.json";
    const fs::path real = dotfiles / "mistvale.json";
    std::vector<fs::path> links = {settings};
    std::ofstream(real) << "old";
    switch (c.layout) {
      case Layout::linkToFile:
        // Relative, as dotfile managers make them: read from the link's own folder.
        fs::create_symlink("../dotfiles/mistvale.json", settings);
        break;
      case Layout::linkToLink:
        fs::create_symlink(home / "chain.json", settings);
        fs::create_symlink(real, home / "chain.json");
        links.push_back(home / "chain.json");
        break;
      case Layout::danglingLink:
        fs::remove(real);
        fs::create_symlink(real, settings);
        break;
      case Layout::linkIntoReadOnlyFolder: fs::create_symlink(real, settings); break;
      case Layout::loop:
        fs::create_symlink(home / "other.json", settings);
        fs::create_symlink(settings, home / "other.json");
        links.push_back(home / "other.json");
        break;
    }
    std::vector<fs::path> linkTexts;
    for (const auto& link : links)
      linkTexts.push_back(fs::read_symlink(link));
    if (testing::dropsToNobody()) {
      fs::permissions(root.path(), fs::perms::owner_all | fs::perms::others_exec);
      for (const auto& path : {home, dotfiles, real, settings}) {
        if (!fs::exists(fs::symlink_status(path))) continue;  // the dangling link's end
        ASSERT_EQ(::lchown(path.c_str(), kNobody, kNobody), 0) << path;
      }
    }
    if (c.layout == Layout::linkIntoReadOnlyFolder) {
      fs::permissions(dotfiles, fs::perms::owner_read | fs::perms::owner_exec);
    }

    const std::string failure = c.failure;
    const auto child = [&] {
      const auto fail = failChild;
      testing::becomeNobodyInChild();
      testing::LogCapture log;
      const auto written = replaceFileAtomically(settings, "new", 0600, "test: ");
      if (failure.empty()) {
        if (!written) fail("the write failed: " + written.error().message);
        // The log names the link and the file the write went to, once.
        const std::string announced = "writing through it to ";
        if (log.count() != 1 ||
            log.text().find(settings.string() + " is a symbolic link") == std::string::npos ||
            log.text().find(announced) == std::string::npos) {
          fail("log: " + log.text());
        }
        if (!replaceFileAtomically(settings, "new", 0600, "test: ") || log.count() != 1) {
          fail("a second write logged again: " + log.text());
        }
      } else {
        if (written) fail("the write succeeded");
        const std::string& message = written.error().message;
        if (message.find(failure) == std::string::npos) fail("message: " + message);
        if (message.find("XXXXXX") != std::string::npos) fail("a name pattern: " + message);
        if (c.layout == Layout::linkIntoReadOnlyFolder &&
            message.find("cannot create a temporary file in " + dotfiles.string() + ": ") ==
                std::string::npos) {
          fail("the folder is not named: " + message);
        }
      }
      testing::passChild();
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), testing::kChildPassed);

    // Every link is still the link it was.
    for (std::size_t i = 0; i < links.size(); ++i) {
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(links[i]))) << links[i];
      EXPECT_EQ(fs::read_symlink(links[i]), linkTexts[i]) << links[i];
    }
    switch (c.layout) {
      case Layout::linkToFile:
      case Layout::linkToLink:
      case Layout::danglingLink: {
        EXPECT_EQ(readFile(real), "new");
        struct stat status {};
        ASSERT_EQ(::lstat(real.c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        EXPECT_EQ(filesIn(dotfiles), std::vector<fs::path>{real});
        break;
      }
      case Layout::linkIntoReadOnlyFolder:
        EXPECT_EQ(readFile(real), "old");
        EXPECT_EQ(filesIn(dotfiles), std::vector<fs::path>{real});
        fs::permissions(dotfiles, fs::perms::owner_all);
        break;
      case Layout::loop: EXPECT_EQ(readFile(real), "old"); break;
    }
    std::vector<fs::path> homeFiles = links;
    std::sort(homeFiles.begin(), homeFiles.end());
    EXPECT_EQ(filesIn(home), homeFiles);  // nothing left beside the links
  }
}

// The temporary file that cannot be made is reported by its folder and the system's reason,
// never by the pattern its name was made from.
TEST(AtomicFileWriter, AFolderThatDoesNotExistIsNamedWithTheReason) {
  TemporaryDirectory folder;
  const fs::path target = folder.path() / "missing" / "settings.json";
  const auto made = AtomicFileWriter::create(target, 0600);
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error().message, "cannot create a temporary file in " +
                                      (folder.path() / "missing").string() +
                                      ": No such file or directory");
}

}  // namespace
}  // namespace mistvale
