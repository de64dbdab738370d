#include "core/image/cairo_surface.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/temporary_directory.h"

namespace mistvale {
namespace {

TEST(CairoSurface, RefusesSizesThatAreNoImage) {
  struct SizeCase {
    const char* name;
    int width;
    int height;
  };
  constexpr SizeCase kCases[] = {
      {"no width", 0, 10},
      {"no height", 10, 0},
      {"negative", -4, 10},
      {"beyond Cairo's limit", 40000, 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto image = CairoSurface::createImage(c.width, c.height);
    ASSERT_FALSE(image.has_value());
    EXPECT_NE(image.error().message.find("CairoSurface::createImage()"), std::string::npos);
  }
}

// What drawing code paints through the raw surface reads back through the owner, also after
// the owner moved.
TEST(CairoSurface, ReadsBackWhatWasDrawnAsPremultipliedPixels) {
  auto made = CairoSurface::createImage(4, 3);
  ASSERT_TRUE(made.has_value()) << made.error().message;
  CairoSurface image = std::move(*made);
  EXPECT_EQ(image.pixelAt(0, 0), (CairoPixel{0, 0, 0, 0}));
  cairo_t* context = cairo_create(image.cairoSurface());
  cairo_set_source_rgba(context, 1.0, 0.0, 0.0, 0.5);
  cairo_rectangle(context, 2, 1, 2, 2);
  cairo_fill(context);
  cairo_destroy(context);

  const CairoSurface moved = std::move(image);
  EXPECT_EQ(moved.width(), 4);
  EXPECT_EQ(moved.height(), 3);
  EXPECT_GE(moved.stride(), 16);
  EXPECT_EQ(moved.pixels().size(), static_cast<std::size_t>(moved.stride()) * 3u);
  EXPECT_EQ(moved.pixelAt(1, 1), (CairoPixel{0, 0, 0, 0}));
  const CairoPixel red = moved.pixelAt(3, 2);
  EXPECT_EQ(red.green, 0);
  EXPECT_EQ(red.blue, 0);
  EXPECT_EQ(red.red, red.alpha);  // premultiplied full red at half coverage
  EXPECT_NEAR(red.alpha, 128, 1);
}

TEST(CairoSurface, APngWrittenDecodesToTheSamePixels) {
  testing::TemporaryDirectory folder;
  auto image = CairoSurface::createImage(3, 2);
  ASSERT_TRUE(image.has_value());
  auto pixels = image->mutablePixels();
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = 0xff;  // opaque white
  image->markDirty();
  const auto path = folder.path() / "white.png";
  ASSERT_TRUE(image->writePng(path).has_value());
  const auto decoded = CairoSurface::decodePng(path);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
  EXPECT_EQ(decoded->pixelAt(2, 1), (CairoPixel{255, 255, 255, 255}));
  EXPECT_FALSE(CairoSurface::decodePng(folder.path() / "missing.png").has_value());

  // The file is replaced in one step: nothing else is left beside it, and a folder that is
  // not there fails with the file's name.
  ASSERT_TRUE(image->writePng(path).has_value());
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    files.push_back(entry.path());
  }
  EXPECT_EQ(files, std::vector<std::filesystem::path>{path});
  const auto nowhere = folder.path() / "missing" / "white.png";
  const auto refused = image->writePng(nowhere);
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().message.find(nowhere.string()), std::string::npos);
}

}  // namespace
}  // namespace mistvale
