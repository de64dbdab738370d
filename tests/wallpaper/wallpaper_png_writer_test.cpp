// Writes painted wallpapers as PNG files into temporary folders: complete files, the fixed
// errors, nothing left behind after a failure, and readers and writers of one path at once.

#include "core/wallpaper/wallpaper_png_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/base/assert.h"
#include "core/wallpaper/wallpaper_renderer.h"
#include "support/temporary_directory.h"
#include "wallpaper/wallpaper_test_support.h"

namespace mistvale {
namespace {

using testing::decodePng;
using testing::TemporaryDirectory;
using testing::unpaddedRows;

// The picture is moved out of the result, so the caller owns it. A painting that fails trips the
// assertion here and can't be mistaken for a failure of the writer.
CairoSurface painted(WinterWallpaperPreset preset, WallpaperSize size) {
  auto image = renderWallpaper(preset, size);
  MV_ASSERT(image.has_value(), "painted(): the painting failed");
  return std::move(*image);
}

// Lists one level only, without descending into subfolders. The set makes comparisons independent
// of the order in which the system returns the entries.
std::set<std::string> entriesOf(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
// string, not an error.
std::string contentsOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Makes a folder read-only for the calling thread, also when the tests run as root: root's
// capability to override file permissions is dropped from this thread's effective set while
// the guard lives (capabilities belong to each thread, so the rest of the process keeps it).
class ReadOnlyFolder {
public:
  // Takes away the write bits first, then the capabilities that would override them. If either
  // capability call fails, dropped_ stays false and effective() tells the test whether the folder
  // can still be written.
  explicit ReadOnlyFolder(const std::filesystem::path& folder) : folder_(folder) {
    std::filesystem::permissions(
        folder_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                     std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                     std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    // Version 3 of the interface spreads the capability sets over two 32-bit structures, hence the
    // arrays of two. A pid of 0 means the calling thread.
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    // The three capabilities are bits 1, 2 and 3, so the mask clears 0b1110 in the first word and
    // the second stays as it was. Only the effective set shrinks: the permitted set keeps the
    // bits, which is what lets the destructor raise them again.
    reduced[0].effective &=
        ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
    dropped_ = ::syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~ReadOnlyFolder() {
    // Restores the saved sets only if they were really reduced, and before the mode changes, so
    // that permissions() runs with the thread's full rights. This must happen on the thread that
    // built the guard, as capset acts on the caller.
    if (dropped_) (void)::syscall(SYS_capset, &header_, saved_);
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
  }
  // A copy's destructor would make the folder writable again while the other guard still relies on
  // it being read-only.
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  // Whether a file can no longer be created there by this thread.
  [[nodiscard]] bool effective() const {
    // AT_EACCESS asks about the effective identity, which file creation uses too, instead of the
    // real one.
    return ::faccessat(AT_FDCWD, folder_.c_str(), W_OK, AT_EACCESS) != 0;
  }

private:
  std::filesystem::path folder_;
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool dropped_ = false;
};

// Neither "Mistvale" nor "Wallpapers" exists yet under the temporary folder, so the writer has to
// create both levels itself.
TEST(WriteWallpaperPng, WritesTheExactPixelsAndLeavesOnlyTheTarget) {
  TemporaryDirectory temp;
  const auto target = temp.path() / "Mistvale" / "Wallpapers" / "mistvale-cozyCabin.png";
  const CairoSurface image = painted(WinterWallpaperPreset::cozyCabin, {320, 200});
  const auto written = writeWallpaperPng(image, target);
  ASSERT_TRUE(written.has_value()) << written.error().description();

  const auto decoded = decodePng(target);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->width, 320);
  EXPECT_EQ(decoded->height, 200);
  EXPECT_TRUE(decoded->rows == unpaddedRows(image));
  EXPECT_EQ(entriesOf(target.parent_path()), std::set<std::string>{target.filename().string()});
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  // The mask strips the file type bits from st_mode. A file left at 0600, readable by its owner
  // alone, would fail here.
  EXPECT_EQ(info.st_mode & 0777, 0644u) << "readable by the desktop's processes";
}

TEST(WriteWallpaperPng, ReadOnlyFolderFailsWithTheDestinationErrorAndLeavesNoTemporaryFile) {
  struct Case {
    const char* name;
    bool oldTarget;
  };
  for (const Case c : {Case{"no old file", false}, Case{"old file kept", true}}) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory temp;
    const auto target = temp.path() / "mistvale-auroraPeaks.png";
    // A different painting from the one attempted below, so a replaced target would show up as
    // changed bytes.
    const CairoSurface old = painted(WinterWallpaperPreset::midnightPine, {64, 40});
    if (c.oldTarget) {
      ASSERT_TRUE(writeWallpaperPng(old, target).has_value());
    }
    const std::set<std::string> before = entriesOf(temp.path());
    const std::string oldBytes = c.oldTarget ? contentsOf(target) : std::string();

    {
      // The inner block ends the guard's life before the folder is compared with its earlier
      // state, so those checks run with normal rights restored.
      ReadOnlyFolder readOnly(temp.path());
      if (!readOnly.effective()) {
        // The skip returns from the whole test, so a remaining case isn't tried either. The
        // guard's destructor still runs on the way out.
        GTEST_SKIP() << "this thread can still write the folder";
      }
      const auto written =
          writeWallpaperPng(painted(WinterWallpaperPreset::auroraPeaks, {64, 40}), target);
      ASSERT_FALSE(written.has_value());
      // The expected error is built from the fixed message alone, so this holds only if equality
      // ignores the path and system reason that the description must contain.
      EXPECT_EQ(written.error(), WinterWallpaperError::writeFailed(
                                     WinterWallpaperError::kUnableToCreateDestination));
      // The log gets the file and the system's own reason.
      const std::string description = written.error().description();
      EXPECT_NE(description.find(temp.path().string()), std::string::npos) << description;
      EXPECT_NE(description.find(std::strerror(EACCES)), std::string::npos) << description;
    }
    EXPECT_EQ(entriesOf(temp.path()), before);
    if (c.oldTarget) {
      EXPECT_EQ(contentsOf(target), oldBytes);
    }
  }
}

TEST(WriteWallpaperPng, FileSystemFailuresAreReportedAndLeaveNothingBehind) {
  struct Case {
    const char* name;
    // Prepares the folder and gives the target to write.
    std::filesystem::path (*prepare)(const std::filesystem::path& folder);
  };
  const Case cases[] = {
      {"a file where the folder should be",
       [](const std::filesystem::path& folder) {
         // The temporary stream is destroyed at the end of this statement, which flushes and
         // closes the file before the writer meets it.
         std::ofstream(folder / "Wallpapers") << "not a folder";
         return folder / "Wallpapers" / "mistvale-midnightPine.png";
       }},
      {"a folder where the file should be",
       [](const std::filesystem::path& folder) {
         // The child keeps the obstructing folder non-empty, so neither a rename onto it nor a
         // plain remove can clear the way for the file.
         std::filesystem::create_directories(folder / "mistvale-midnightPine.png" / "inside");
         return folder / "mistvale-midnightPine.png";
       }},
  };
  const CairoSurface image = painted(WinterWallpaperPreset::midnightPine, {64, 40});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory temp;
    const auto target = c.prepare(temp.path());
    // Taken after prepare(), so the obstacle itself belongs to the expected entries and must
    // survive the failed write.
    const std::set<std::string> before = entriesOf(temp.path());
    const auto written = writeWallpaperPng(image, target);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().kind, WinterWallpaperError::Kind::fileSystem);
    EXPECT_TRUE(written.error().code) << written.error().description();
    EXPECT_EQ(entriesOf(temp.path()), before);
  }
}

// A reader polling the path while the file is rewritten 100 times always opens a complete PNG
// of one of the two pictures: the target is never missing and never half written.
TEST(WriteWallpaperPng, ReaderPollingDuringRewritesAlwaysOpensACompletePng) {
  TemporaryDirectory temp;
  const auto target = temp.path() / "mistvale-auroraPeaks-2560x1600-v1.png";
  const CairoSurface first = painted(WinterWallpaperPreset::auroraPeaks, {240, 150});
  const CairoSurface second = painted(WinterWallpaperPreset::cozyCabin, {240, 150});
  const std::vector<unsigned char> firstRows = unpaddedRows(first);
  const std::vector<unsigned char> secondRows = unpaddedRows(second);
  // The target must exist before the reader starts, or its first read could find no file and count
  // as broken.
  ASSERT_TRUE(writeWallpaperPng(first, target).has_value());

  std::atomic<bool> writing{true};
  // Plain integers are enough: only the reader thread changes them, and the main thread looks at
  // them after join().
  int reads = 0;
  int broken = 0;
  std::thread reader([&] {
    // The body runs before the flag is tested, so at least one read happens even if all the writes
    // finish first.
    do {
      const auto decoded = decodePng(target);
      ++reads;
      if (!decoded || (decoded->rows != firstRows && decoded->rows != secondRows)) ++broken;
    } while (writing.load());
  });
  // Failures are counted, not asserted inside the loop: an early return would destroy a joinable
  // std::thread, which terminates the program.
  int failedWrites = 0;
  for (int i = 0; i < 100; ++i) {
    // Even rounds write the second picture and odd ones the first. As the target starts as the
    // first, every successful write changes its content.
    if (!writeWallpaperPng(i % 2 == 0 ? second : first, target).has_value()) ++failedWrites;
  }
  writing.store(false);
  reader.join();

  EXPECT_EQ(failedWrites, 0);
  EXPECT_GT(reads, 0);
  EXPECT_EQ(broken, 0) << "of " << reads << " reads";
  EXPECT_EQ(entriesOf(temp.path()), std::set<std::string>{target.filename().string()});
}

// Two writers of one target each use a temporary file of their own: every write succeeds and
// the target ends as one of the two complete pictures.
TEST(WriteWallpaperPng, TwoWritersOfOneTargetNeverClash) {
  TemporaryDirectory temp;
  const auto target = temp.path() / "mistvale-midnightPine.png";
  const CairoSurface first = painted(WinterWallpaperPreset::midnightPine, {240, 150});
  const CairoSurface second = painted(WinterWallpaperPreset::auroraPeaks, {240, 150});
  std::atomic<int> failures{0};
  // Both threads run this same lambda and share the failure count, so the count is atomic.
  const auto writeMany = [&](const CairoSurface& image) {
    for (int i = 0; i < 25; ++i) {
      if (!writeWallpaperPng(image, target).has_value()) ++failures;
    }
  };
  // std::thread copies its arguments, so std::cref passes the surface by reference. Both surfaces
  // outlive the threads, which are joined below.
  std::thread a(writeMany, std::cref(first));
  std::thread b(writeMany, std::cref(second));
  a.join();
  b.join();

  EXPECT_EQ(failures.load(), 0);
  const auto decoded = decodePng(target);
  ASSERT_TRUE(decoded.has_value());
  // Which of the 50 writes lands last depends on scheduling, so either picture is accepted, but
  // not a mixture of them.
  EXPECT_TRUE(decoded->rows == unpaddedRows(first) || decoded->rows == unpaddedRows(second));
  EXPECT_EQ(entriesOf(temp.path()), std::set<std::string>{target.filename().string()});
}

TEST(WinterWallpaperError, EqualWhenCaseAndPayloadAreEqual) {
  using E = WinterWallpaperError;
  EXPECT_EQ(E::renderFailed(WinterWallpaperPreset::cozyCabin),
            E::renderFailed(WinterWallpaperPreset::cozyCabin));
  EXPECT_NE(E::renderFailed(WinterWallpaperPreset::cozyCabin),
            E::renderFailed(WinterWallpaperPreset::auroraPeaks));
  // Comparing the constant with its spelled-out text also pins the wording of the message.
  EXPECT_EQ(E::writeFailed(E::kFailedToFinalize), E::writeFailed("Failed to finalize PNG image."));
  EXPECT_NE(E::writeFailed(E::kFailedToFinalize), E::writeFailed(E::kUnableToCreateDestination));
  EXPECT_NE(E::writeFailed("Unable to create PNG destination."),
            E::renderFailed(WinterWallpaperPreset::midnightPine));
  EXPECT_EQ(E::renderFailed(WinterWallpaperPreset::auroraPeaks).description(),
            "renderFailed(auroraPeaks)");
}

}  // namespace
}  // namespace mistvale
