/*
 * Decodes an XWD screen dump into a ScreenImage of 0x00RRGGBB words, and writes such an image out
 * as a PNG. readXwdScreen() loads the whole file, learns the header's byte order from the version
 * field, and checks format and sizes before it touches a pixel. Rows are then copied as they are
 * when the layout already matches, or taken apart pixel by pixel through three Channels. Failures
 * come back as Result errors whose text starts with the function's name.
 */
#include "xvfb_framebuffer.h"

#include <array>
#include <bit>
#include <cstring>
#include <fstream>
#include <span>
#include <string>

#include "core/image/png_file_writer.h"

namespace mistvale::testing {
namespace {

// The fields of an XWD file header, all 32-bit, in file order.
enum XwdField : std::size_t {
  kHeaderSize,
  kFileVersion,
  kPixmapFormat,
  kPixmapDepth,
  kPixmapWidth,
  kPixmapHeight,
  kXOffset,
  kByteOrder,
  kBitmapUnit,
  kBitmapBitOrder,
  kBitmapPad,
  kBitsPerPixel,
  kBytesPerLine,
  kVisualClass,
  kRedMask,
  kGreenMask,
  kBlueMask,
  kBitsPerRgb,
  kColormapEntries,
  kColorCount,
  // kColorCount is field 19, so fields 20 to 24 have no name here, but they still count towards
  // the 100 bytes a header must have.
  kFieldCount = 25,
};
constexpr std::uint32_t kXwdVersion = 7;
constexpr std::uint32_t kZPixmap = 2;
constexpr std::uint32_t kTrueColor = 4;
constexpr std::uint32_t kDirectColor = 5;
constexpr std::size_t kColorEntrySize = 12;

// Builds the value from its most significant byte down, so little-endian input is walked from its
// last byte. With size 3, the little-endian bytes 56 34 12 give 0x123456. The caller makes sure
// that `size` bytes are there.
std::uint32_t readWord(const unsigned char* bytes, bool bigEndian, std::size_t size = 4) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const std::size_t index = bigEndian ? i : size - 1 - i;
    value = (value << 8) | bytes[index];
  }
  return value;
}

// One colour channel of a pixel, selected by its mask, scaled to 8 bits.
class Channel {
public:
  // A mask of 0xFF00 gives shift 8 and maximum 255. A zero mask needs its own case: countr_zero(0)
  // is 32, and shifting a 32-bit value by 32 is undefined.
  explicit Channel(std::uint32_t mask)
      : mask_(mask), shift_(mask == 0 ? 0 : std::countr_zero(mask)), maximum_(mask >> shift_) {}

  [[nodiscard]] std::uint32_t of(std::uint32_t pixel) const {
    // A channel without a mask reads as 0; going on would divide by zero below.
    if (maximum_ == 0) return 0;
    const std::uint32_t value = (pixel & mask_) >> shift_;
    // A five-bit channel has maximum 31, so 31 becomes 255 and 16 becomes 131, rounded down.
    return maximum_ == 255 ? value : value * 255u / maximum_;
  }

private:
  // Members are initialised in this order, and maximum_ is computed from shift_, so it must stay
  // after it.
  std::uint32_t mask_;
  int shift_;
  std::uint32_t maximum_;
};

// The whole file, read in one go: a screen's picture is megabytes, which the test loops read
// several times a second.
Result<std::vector<unsigned char>> readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return makeError("readXwdScreen(): " + path.string() + ": cannot open");
  // The file was opened at its end, so the position is its size.
  const std::streamoff size = file.tellg();
  if (size < 0) return makeError("readXwdScreen(): " + path.string() + ": cannot be read");
  std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
  file.seekg(0);
  if (!file.read(reinterpret_cast<char*>(bytes.data()), size)) {
    return makeError("readXwdScreen(): " + path.string() + ": cannot be read");
  }
  return bytes;
}

}  // namespace

Result<ScreenImage> readXwdScreen(const std::filesystem::path& path) {
  auto read = readFile(path);
  if (!read) return makeError(read.error().message);
  const std::vector<unsigned char>& bytes = *read;
  const std::size_t headerBytes = kFieldCount * 4;
  // Must come before the version is read, which indexes into the header.
  if (bytes.size() < headerBytes) {
    return makeError("readXwdScreen(): " + path.string() + ": shorter than a header");
  }
  // The header is written most significant byte first; a writer that forgot to swap is read too.
  bool bigEndianHeader = true;
  // The version doubles as the byte order mark: a little-endian 7 read the wrong way round is
  // 0x07000000.
  if (readWord(&bytes[kFileVersion * 4], true) != kXwdVersion) {
    bigEndianHeader = false;
    if (readWord(&bytes[kFileVersion * 4], false) != kXwdVersion) {
      return makeError("readXwdScreen(): " + path.string() + ": not an XWD file of version 7");
    }
  }
  std::array<std::uint32_t, kFieldCount> header{};
  for (std::size_t i = 0; i < kFieldCount; ++i)
    header[i] = readWord(&bytes[i * 4], bigEndianHeader);

  const std::uint32_t bitsPerPixel = header[kBitsPerPixel];
  if (header[kPixmapFormat] != kZPixmap ||
      (header[kVisualClass] != kTrueColor && header[kVisualClass] != kDirectColor) ||
      (bitsPerPixel != 24 && bitsPerPixel != 32)) {
    return makeError("readXwdScreen(): " + path.string() +
                     ": only true-colour images of 24 or 32 bits per pixel are read");
  }
  // Kept in 64 bits so that the products and sums of 32-bit header fields below cannot wrap and
  // slip past the size check.
  const std::uint64_t width = header[kPixmapWidth];
  const std::uint64_t height = header[kPixmapHeight];
  const std::uint64_t stride = header[kBytesPerLine];
  const std::uint64_t pixelBytes = bitsPerPixel / 8;
  // The pixels follow the header, whose stated size may exceed the 100 bytes of fields, and the
  // colour map, which is skipped.
  const std::uint64_t dataOffset =
      static_cast<std::uint64_t>(header[kHeaderSize]) +
      static_cast<std::uint64_t>(header[kColorCount]) * kColorEntrySize;
  // Every later row access relies on this check. The stride may be wider than the pixels, and
  // bytes after the last row are accepted.
  if (width == 0 || height == 0 || width > 32768 || height > 32768 || stride < width * pixelBytes ||
      header[kHeaderSize] < headerBytes || dataOffset + stride * height > bytes.size()) {
    return makeError("readXwdScreen(): " + path.string() + ": sizes do not fit the file");
  }

  ScreenImage image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.pixels.resize(width * height);
  const bool bigEndianPixels = header[kByteOrder] != 0;
  const Channel red(header[kRedMask]);
  const Channel green(header[kGreenMask]);
  const Channel blue(header[kBlueMask]);
  // Xvfb's own layout on this machine: 0x00RRGGBB words in the machine's byte order, copied
  // word for word, their unused top byte cleared.
  const bool ownLayout =
      pixelBytes == 4 && bigEndianPixels == (std::endian::native == std::endian::big) &&
      header[kRedMask] == 0xFF0000 && header[kGreenMask] == 0xFF00 && header[kBlueMask] == 0xFF;
  for (std::uint64_t y = 0; y < height; ++y) {
    const unsigned char* row = &bytes[dataOffset + y * stride];
    std::uint32_t* out = &image.pixels[y * width];
    if (ownLayout) {
      // Copied row by row because the stride may include padding, which the image does not keep.
      std::memcpy(out, row, width * 4);
      for (std::uint64_t x = 0; x < width; ++x)
        out[x] &= 0xFFFFFFu;
      continue;
    }
    for (std::uint64_t x = 0; x < width; ++x) {
      const std::uint32_t pixel =
          readWord(row + x * pixelBytes, bigEndianPixels, static_cast<std::size_t>(pixelBytes));
      out[x] = red.of(pixel) << 16 | green.of(pixel) << 8 | blue.of(pixel);
    }
  }
  return image;
}

Result<void> writePng(const ScreenImage& image, const std::filesystem::path& path) {
  auto surface = CairoSurface::createImage(image.width, image.height);
  if (!surface) return makeError("writePng(): " + surface.error().message);
  // Cairo keeps each pixel as one native-endian word 0xAARRGGBB; the screen's are opaque.
  std::span<std::uint8_t> data = surface->mutablePixels();
  for (int y = 0; y < image.height; ++y) {
    // The surface's stride can be wider than four bytes per pixel, so each row is found through
    // it.
    std::uint8_t* row = data.data() + static_cast<std::ptrdiff_t>(y) * surface->stride();
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t word = 0xff000000u | image.at(x, y);
      std::memcpy(row + 4 * static_cast<std::ptrdiff_t>(x), &word, sizeof word);
    }
  }
  // Cairo has to be told that the pixels were changed directly before it uses the surface again.
  surface->markDirty();
  // A value here means failure, the other way round from a Result.
  if (const auto failed = writePngFile(*surface, path)) {
    return makeError(failed->description(path));
  }
  return {};
}

}  // namespace mistvale::testing
