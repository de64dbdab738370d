// Writes images as PNG files into temporary folders: what decodes back, the file's mode, and each
// step that can fail leaving the target as it was and no temporary file behind.

#include "core/image/png_file_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temporary_directory.h"

namespace mistvale {
namespace {

namespace fs = std::filesystem;
using testing::filesIn;
using testing::TemporaryDirectory;

CairoSurface opaqueWhite(int width, int height) {
  CairoSurface image = std::move(CairoSurface::createImage(width, height).value());
  for (std::uint8_t& byte : image.mutablePixels())
    byte = 0xff;
  image.markDirty();
  return image;
}

// Bytes no PNG filter compresses much: a 128 × 128 image is far beyond a few kibibytes.
CairoSurface noise(int width, int height) {
  CairoSurface image = std::move(CairoSurface::createImage(width, height).value());
  std::uint32_t state = 12345;
  for (std::uint8_t& byte : image.mutablePixels()) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  // Opaque, so that the premultiplied colours stay as drawn.
  auto pixels = image.mutablePixels();
  for (std::size_t i = 3; i < pixels.size(); i += 4)
    pixels[i] = 0xff;
  image.markDirty();
  return image;
}

std::string contentsOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WritePngFile, WritesAPngThatDecodesToTheSamePixelsWithTheModeAsked) {
  struct ModeCase {
    const char* name;
    mode_t mode;
  };
  constexpr ModeCase kCases[] = {{"shared", kSharedPictureMode}, {"private", 0600}};
  const CairoSurface image = opaqueWhite(3, 2);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory folder;
    const auto path = folder.path() / "white.png";
    // Written twice: the file is replaced in one step and nothing else is left beside it.
    for (int round = 0; round < 2; ++round) {
      const auto failed = writePngFile(image, path, c.mode);
      ASSERT_FALSE(failed.has_value()) << failed->description(path);
    }
    const auto decoded = CairoSurface::decodePng(path);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
    EXPECT_EQ(decoded->width(), 3);
    EXPECT_EQ(decoded->height(), 2);
    EXPECT_EQ(decoded->pixelAt(2, 1), (CairoPixel{255, 255, 255, 255}));
    EXPECT_FALSE(CairoSurface::decodePng(folder.path() / "missing.png").has_value());
    EXPECT_EQ(filesIn(folder.path()), std::vector<fs::path>{path});
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, c.mode);
  }
}

// Lowers this process's file-size limit to a few kibibytes while it lives, so that a larger
// write fails with EFBIG (SIGXFSZ, which would end the process, is ignored meanwhile).
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    set_ = ::getrlimit(RLIMIT_FSIZE, &previous_) == 0;
    if (!set_) return;
    rlimit lowered = previous_;
    lowered.rlim_cur = bytes;
    set_ = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
  }
  ~FileSizeLimit() {
    if (set_) (void)::setrlimit(RLIMIT_FSIZE, &previous_);
    ::signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  [[nodiscard]] bool set() const { return set_; }

private:
  rlimit previous_{};
  sighandler_t previousHandler_ = SIG_DFL;
  bool set_ = false;
};

// Each step that can fail says which it was and why; the old file stays whole and no temporary
// file is left.
TEST(WritePngFile, EachFailedStepIsNamedAndLeavesTheTargetAsItWas) {
  struct FailureCase {
    const char* name;
    // Prepares the folder and gives the target to write.
    fs::path (*prepare)(const fs::path& folder);
    PngFileFailure::Step step;
    int error;
    bool writesTheFileSizeLimit;
  };
  const FailureCase kCases[] = {
      {"a folder that is not there",
       [](const fs::path& folder) { return folder / "missing" / "picture.png"; },
       PngFileFailure::Step::createTemporary, 0, false},
      {"a folder where the file should be",
       [](const fs::path& folder) {
         fs::create_directories(folder / "picture.png" / "inside");
         return folder / "picture.png";
       },
       PngFileFailure::Step::commit, EISDIR, false},
      {"a picture beyond the file-size limit",
       [](const fs::path& folder) {
         std::ofstream(folder / "picture.png") << "the old picture";
         return folder / "picture.png";
       },
       PngFileFailure::Step::encode, EFBIG, true},
  };
  const CairoSurface image = noise(128, 128);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory folder;
    const fs::path target = c.prepare(folder.path());
    const std::vector<fs::path> before = filesIn(folder.path());
    const std::string oldBytes = fs::is_regular_file(target) ? contentsOf(target) : "";

    std::optional<PngFileFailure> failed;
    if (c.writesTheFileSizeLimit) {
      FileSizeLimit limit(4096);
      ASSERT_TRUE(limit.set());
      failed = writePngFile(image, target);
    } else {
      failed = writePngFile(image, target);
    }
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->step, c.step);
    EXPECT_EQ(failed->error, c.error);
    const std::string description = failed->description(target);
    EXPECT_NE(description.find(target.string()), std::string::npos) << description;
    if (c.step == PngFileFailure::Step::createTemporary) {
      EXPECT_TRUE(failed->temporary.empty());
      // AtomicFileWriter's message names the folder it could not use.
      EXPECT_NE(failed->reason.find(target.parent_path().string()), std::string::npos)
          << failed->reason;
    } else {
      EXPECT_EQ(failed->temporary.parent_path(), target.parent_path());
      EXPECT_EQ(failed->reason, std::strerror(c.error));
    }
    EXPECT_EQ(filesIn(folder.path()), before);
    if (!oldBytes.empty()) {
      EXPECT_EQ(contentsOf(target), oldBytes);
    }
  }
}

}  // namespace
}  // namespace mistvale
