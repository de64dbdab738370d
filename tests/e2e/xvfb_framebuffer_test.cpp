// Reading Xvfb's framebuffer files: made-up XWD files in both byte orders, and broken ones.

#include "xvfb_framebuffer.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temporary_directory.h"

namespace mistvale::testing {
namespace {

namespace fs = std::filesystem;

// A folder for the test's files.
class Scratch {
public:
  // Only builds the path; nothing is created at it.
  [[nodiscard]] fs::path file(const char* name) const { return directory_.path() / name; }

private:
  TemporaryDirectory directory_{"mistvale-xwd"};
};

// The counterpart of the reader's readWord(): appends the lowest `size` bytes of the value. With
// size 3, 0x123456 in little-endian order becomes 56 34 12.
void putWord(std::vector<unsigned char>& bytes, std::uint32_t value, bool bigEndian,
             std::size_t size = 4) {
  for (std::size_t i = 0; i < size; ++i) {
    const std::size_t shift = 8 * (bigEndian ? size - 1 - i : i);
    bytes.push_back(static_cast<unsigned char>(value >> shift));
  }
}

// The defaults describe a file that the reader accepts, so each test case names only what it
// changes.
struct XwdSpec {
  std::uint32_t width = 3;
  std::uint32_t height = 2;
  std::uint32_t bitsPerPixel = 32;
  bool bigEndianHeader = true;
  bool bigEndianPixels = false;
  std::uint32_t colorCount = 2;
  // Makes the stride wider than the pixels: 3 * 4 + 4 = 16 bytes per row by default.
  std::uint32_t padBytesPerLine = 4;
  std::uint32_t visualClass = 4;
  std::uint32_t version = 7;
  std::size_t dropTrailingBytes = 0;
};

// Pixels as 0xRRGGBB, row after row.
const std::vector<std::uint32_t> kPixels = {0xff0000, 0x00ff00, 0x0000ff,
                                            0x123456, 0xffffff, 0x000000};

std::vector<unsigned char> makeXwd(const XwdSpec& spec) {
  // The conversion from a literal stops at the embedded zero, so the name has six characters. Its
  // terminator is appended separately below and counted by the + 1, which makes the header 100 + 6
  // + 1 = 107 bytes.
  const std::string name = "screen\0";
  const std::uint32_t headerSize = 25 * 4 + static_cast<std::uint32_t>(name.size() + 1);
  const std::uint32_t pixelBytes = spec.bitsPerPixel / 8;
  const std::uint32_t stride = spec.width * pixelBytes + spec.padBytesPerLine;
  // The order must match XwdField in the reader, including the five trailing fields that have no
  // name there.
  const std::uint32_t fields[25] = {headerSize, spec.version,
                                    2,          24,
                                    spec.width, spec.height,
                                    0,          spec.bigEndianPixels ? 1u : 0u,
                                    32,         0,
                                    32,         spec.bitsPerPixel,
                                    stride,     spec.visualClass,
                                    0xff0000,   0x00ff00,
                                    0x0000ff,   8,
                                    256,        spec.colorCount,
                                    spec.width, spec.height,
                                    0,          0,
                                    0};
  std::vector<unsigned char> bytes;
  for (std::uint32_t field : fields)
    putWord(bytes, field, spec.bigEndianHeader);
  bytes.insert(bytes.end(), name.begin(), name.end());
  bytes.push_back(0);
  // Filler that occurs in no expected pixel, so a reader that skips the colour map wrongly gets
  // visibly wrong colours. The row padding below has its own filler for the same reason.
  bytes.resize(bytes.size() + spec.colorCount * 12, 0xee);
  for (std::uint32_t y = 0; y < spec.height; ++y) {
    for (std::uint32_t x = 0; x < spec.width; ++x) {
      // The default 3 by 2 image uses each of the six pixels once; a larger one would repeat them.
      putWord(bytes, kPixels[(y * spec.width + x) % kPixels.size()], spec.bigEndianPixels,
              pixelBytes);
    }
    bytes.resize(bytes.size() + spec.padBytesPerLine, 0x77);
  }
  // Cut from the end, after the header has stated the full size. The default file has 107 + 24 +
  // 32 = 163 bytes, so dropping 5 leaves 158 and the last row no longer fits.
  bytes.resize(bytes.size() - spec.dropTrailingBytes);
  return bytes;
}

// Each call overwrites the same file, so an image has to be read before the next one is written.
fs::path writeXwd(const Scratch& scratch, const XwdSpec& spec) {
  const fs::path path = scratch.file("Xvfb_screen0");
  const auto bytes = makeXwd(spec);
  // The temporary stream closes at the end of this statement, so the file is complete when the
  // path is returned.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

// Each case stores the same picture in another layout, so all must decode to kPixels. On a
// little-endian machine the first takes the reader's row copy, while big-endian or 24-bit pixels
// go through the channels.
TEST(XvfbFramebuffer, ReadsTrueColourImagesInEveryByteOrder) {
  struct Case {
    const char* name;
    XwdSpec spec;
  };
  const Case cases[] = {
      {"as Xvfb writes on x86", {}},
      {"big-endian pixels", {.bigEndianPixels = true}},
      {"little-endian header", {.bigEndianHeader = false}},
      {"24 bits per pixel", {.bitsPerPixel = 24}},
      {"no colour map, no padding", {.colorCount = 0, .padBytesPerLine = 0}},
  };
  Scratch scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto image = readXwdScreen(writeXwd(scratch, c.spec));
    ASSERT_TRUE(image) << image.error().message;
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->pixels, kPixels);
  }
}

// The expected reason shows which check refused the file, so a case cannot pass by failing
// somewhere else.
TEST(XvfbFramebuffer, RefusesWhatItCannotRead) {
  struct Case {
    const char* name;
    XwdSpec spec;
    const char* reason;
  };
  const Case cases[] = {
      {"truncated pixels", {.dropTrailingBytes = 5}, "sizes do not fit the file"},
      {"another version", {.version = 6}, "not an XWD file of version 7"},
      {"a palette image", {.visualClass = 3}, "only true-colour images"},
      {"16 bits per pixel", {.bitsPerPixel = 16}, "only true-colour images"},
  };
  Scratch scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto image = readXwdScreen(writeXwd(scratch, c.spec));
    ASSERT_FALSE(image);
    EXPECT_NE(image.error().message.find(c.reason), std::string::npos) << image.error().message;
  }
  // Nothing was written under this name, so opening it fails before any header is looked at.
  const auto missing = readXwdScreen(scratch.file("absent"));
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("cannot open"), std::string::npos);
}

// Reads the PNG back with Cairo directly, so the check does not rest on the code that wrote it.
TEST(XvfbFramebuffer, WritesAPngWithTheSamePixels) {
  Scratch scratch;
  const ScreenImage image{.width = 3, .height = 2, .pixels = kPixels};
  const fs::path path = scratch.file("screen.png");
  ASSERT_TRUE(writePng(image, path));

  cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
  // Cairo reports a failed load through the surface's status, not through a null pointer.
  ASSERT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(surface), 3);
  EXPECT_EQ(cairo_image_surface_get_height(surface), 2);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      const auto pixel = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
      // The top byte is masked off because the image keeps it zero, while the written pixels are
      // opaque.
      EXPECT_EQ(pixel & 0xffffffu, image.at(x, y)) << x << "," << y;
    }
  }
  cairo_surface_destroy(surface);

  // A folder that does not exist must come back as an error.
  EXPECT_FALSE(writePng(image, scratch.file("no-such-folder/screen.png")));
}

}  // namespace
}  // namespace mistvale::testing
