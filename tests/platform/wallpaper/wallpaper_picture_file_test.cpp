// The root window's picture reader: PNG and JPEG told apart by their first bytes, and every
// other file refused with its reason instead of being painted.

#include "platform/wallpaper/wallpaper_picture_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "core/image/cairo_surface.h"
#include "core/wallpaper/wallpaper_png_writer.h"
#include "support/temporary_directory.h"

namespace mistvale {
namespace {

using testing::TemporaryDirectory;

// A photograph of the hand-pose tests: a baseline JPEG of 512 × 384 pixels.
const std::filesystem::path kPhotograph =
    std::filesystem::path(MISTVALE_TEST_PHOTO_DIR) / "call-1.jpg";

std::string bytesOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(WallpaperPictureFile, ReadsPngAndJpegByContentAndRefusesEverythingElse) {
  TemporaryDirectory folder("mistvale-picture-file");
  auto image = CairoSurface::createImage(48, 30);
  ASSERT_TRUE(image);
  const auto png = folder.path() / "named.jpg";  // a PNG under a JPEG's name
  ASSERT_TRUE(writeWallpaperPng(*image, png));
  const auto jpeg = folder.path() / "named.png";  // and a JPEG under a PNG's name
  std::ofstream(jpeg, std::ios::binary) << bytesOf(kPhotograph);
  const auto truncated = folder.path() / "truncated.jpg";
  std::ofstream(truncated, std::ios::binary) << bytesOf(kPhotograph).substr(0, 200);
  const auto text = folder.path() / "notes.png";
  std::ofstream(text) << "not a picture";
  // A FIFO where a picture should be: opening it must not wait for a writer.
  const auto fifo = folder.path() / "display-1-1.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Tiny files whose headers claim huge pictures: refused by the header, before any decoding
  // could allocate the hundreds of megabytes (or gigabytes) they would take.
  const auto hugePng = [&](const char* name, std::uint32_t width, std::uint32_t height) {
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (const std::uint32_t side : {width, height}) {
      for (int shift = 24; shift >= 0; shift -= 8)
        bytes += static_cast<char>((side >> shift) & 0xff);
    }
    bytes += std::string("\x08\x06\0\0\0", 5) + std::string(4, '\0');  // RGBA, unchecked CRC
    bytes += std::string(150 * 1024, '\0');
    const auto file = folder.path() / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  };
  const auto wide = hugePng("wide.png", 17000, 3000);
  const auto largest = hugePng("largest.png", 32767, 32767);

  struct FileCase {
    std::filesystem::path file;
    int width;  // 0: refused
    int height;
    std::uint8_t alpha;
    const char* reason;
  };
  const FileCase kCases[] = {
      {png, 48, 30, 0, ""},  // a transparent image
      {jpeg, 512, 384, 255, ""},
      {truncated, 0, 0, 0, "not a readable JPEG picture"},
      {text, 0, 0, 0, "neither a PNG nor a JPEG"},
      {folder.path() / "missing.png", 0, 0, 0, "No such file"},
      {fifo, 0, 0, 0, "not a regular file"},
      {wide, 0, 0, 0, "too large (17000x3000 pixels)"},
      {largest, 0, 0, 0, "too large (32767x32767 pixels)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file.filename().string());
    const auto read = readWallpaperPicture(c.file);
    if (c.width == 0) {
      ASSERT_FALSE(read);
      EXPECT_NE(read.error().message.find(c.reason), std::string::npos) << read.error().message;
      EXPECT_NE(read.error().message.find(c.file.string()), std::string::npos);
      continue;
    }
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->width(), c.width);
    EXPECT_EQ(read->height(), c.height);
    // A photograph comes out opaque; a PNG keeps its transparency.
    EXPECT_EQ(read->pixelAt(c.width / 2, c.height / 2).alpha, c.alpha);
  }
}

}  // namespace
}  // namespace mistvale
