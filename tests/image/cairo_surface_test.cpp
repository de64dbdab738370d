/*
 * Checks that image creation refuses unusable sizes with an error naming the call, and that pixels
 * drawn with plain Cairo calls can be read back through the owning object after a move.
 */
#include "core/image/cairo_surface.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>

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
  // Covers columns 2 to 3 and rows 1 to 2, so (1, 1) below must stay clear while (3, 2) is the
  // last painted pixel.
  cairo_rectangle(context, 2, 1, 2, 2);
  cairo_fill(context);
  cairo_destroy(context);

  const CairoSurface moved = std::move(image);
  EXPECT_EQ(moved.width(), 4);
  EXPECT_EQ(moved.height(), 3);
  // Four pixels of 4 bytes need 16; Cairo may pad rows, so the byte count is checked against the
  // stride, not the width.
  EXPECT_GE(moved.stride(), 16);
  EXPECT_EQ(moved.pixels().size(), static_cast<std::size_t>(moved.stride()) * 3u);
  EXPECT_EQ(moved.pixelAt(1, 1), (CairoPixel{0, 0, 0, 0}));
  const CairoPixel red = moved.pixelAt(3, 2);
  EXPECT_EQ(red.green, 0);
  EXPECT_EQ(red.blue, 0);
  EXPECT_EQ(red.red, red.alpha);  // premultiplied full red at half coverage
  // Half of 255 is 127.5, so either rounding passes.
  EXPECT_NEAR(red.alpha, 128, 1);
}

}  // namespace
}  // namespace mistvale
