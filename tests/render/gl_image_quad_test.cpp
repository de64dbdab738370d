// The heads-up panels' road onto the frame: a picture's area uploaded once and drawn pixel
// for pixel over what the target holds.
#include "core/render/gl_image_quad.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "render/gl_test_support.h"

namespace mistvale {
namespace {

using testing::GLTest;
using testing::makeTarget;

// Width and height differ, so swapped axes would not go unnoticed.
constexpr int kWidth = 6;
constexpr int kHeight = 5;
// Rows padded beyond the pixels, as an image's lines may be.
constexpr int kBytesPerLine = 4 * kWidth + 8;
// Scales a byte to the 0 to 1 range of the pixels read back.
constexpr float kByte = 1.0f / 255.0f;

// Blue, green, red and alpha bytes of the pixel (x, y), premultiplied.
std::array<std::uint8_t, 4> pixelAt(int x, int y) {
  // Alpha runs from 60 in the first row to 220 in the last, so it fits a byte and identifies the
  // row.
  const auto alpha = static_cast<std::uint8_t>(40 * y + 60);
  // No colour exceeds its alpha, as premultiplied pixels require: red reaches 50 at most, below
  // the smallest alpha of 60. Red also identifies the column. Pixel (1, 2) has alpha 140, blue 46,
  // green 70 and red 10.
  return {static_cast<std::uint8_t>(alpha / (x + 2)), static_cast<std::uint8_t>(alpha / 2),
          static_cast<std::uint8_t>(10 * x), alpha};
}

std::vector<std::uint8_t> picture() {
  // The padding keeps the filler 0xAB, so reading the rows as if they were tightly packed would
  // bring wrong bytes into the picture.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kBytesPerLine * kHeight), 0xAB);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const auto pixel = pixelAt(x, y);
      std::copy(pixel.begin(), pixel.end(),
                bytes.begin() + static_cast<std::ptrdiff_t>(y * kBytesPerLine + 4 * x));
    }
  }
  return bytes;
}

class ImageQuadTest : public GLTest {
protected:
  // The target after a grey backdrop of alpha 0.5 and then the quad.
  std::vector<Float4> drawOverBackdrop(const GlImageQuad& quad) {
    OffscreenFramebuffer target = makeTarget(kWidth, kHeight);
    static_cast<void>(target.beginFrame());
    glClearColor(0.25f, 0.25f, 0.25f, 0.5f);
    glClear(GL_COLOR_BUFFER_BIT);
    quad.draw(target.size());
    glFinish();
    // Collected row by row, so the callers find pixel (x, y) at y * kWidth + x.
    std::vector<Float4> pixels;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x)
        pixels.push_back(target.readPixel(x, y));
    }
    return pixels;
  }
};

TEST_F(ImageQuadTest, AreaIsDrawnPixelForPixelOverTheTargetAndNothingElse) {
  auto quad = GlImageQuad::create();
  ASSERT_NE(quad, nullptr);
  const std::vector<std::uint8_t> bytes = picture();
  // The area is x, y, width and height: columns 1 to 3 and rows 2 to 3. It starts away from the
  // origin, so an ignored offset would show.
  quad->upload(bytes.data(), {kWidth, kHeight}, kBytesPerLine, {1, 2, 3, 2});
  ASSERT_FALSE(quad->isEmpty());
  const std::vector<Float4> pixels = drawOverBackdrop(*quad);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      SCOPED_TRACE(::testing::Message() << "pixel (" << x << ", " << y << ")");
      const Float4 drawn = pixels[static_cast<std::size_t>(y * kWidth + x)];
      Float4 expected{0.25f, 0.25f, 0.25f, 0.5f};
      if (x >= 1 && x < 4 && y >= 2 && y < 4) {
        // Premultiplied source over the backdrop.
        const auto p = pixelAt(x, y);
        const float alpha = p[3] * kByte;
        // The bytes are in blue, green, red order, so red comes from p[2]. For pixel (1, 2) alpha
        // is 140 / 255 = 0.549; red becomes 0.039 + 0.25 * 0.451 = 0.152 and alpha 0.549 + 0.5 *
        // 0.451 = 0.775.
        expected = {p[2] * kByte + 0.25f * (1 - alpha), p[1] * kByte + 0.25f * (1 - alpha),
                    p[0] * kByte + 0.25f * (1 - alpha), alpha + 0.5f * (1 - alpha)};
      }
      // The tolerance is smaller than one byte step, about 0.0039, so a source byte off by one is
      // noticed in a fully weighted channel.
      EXPECT_NEAR(drawn.x, expected.x, 1e-3f);
      EXPECT_NEAR(drawn.y, expected.y, 1e-3f);
      EXPECT_NEAR(drawn.z, expected.z, 1e-3f);
      EXPECT_NEAR(drawn.w, expected.w, 1e-3f);
    }
  }
}

TEST_F(ImageQuadTest, AreaOutsideThePictureOrClearedQuadDrawsNothing) {
  auto quad = GlImageQuad::create();
  ASSERT_NE(quad, nullptr);
  const std::vector<std::uint8_t> bytes = picture();
  struct Case {
    const char* name;
    ImageArea area;
    bool clearAfterwards;
  };
  // The first area begins at column 6, just past the last one, and the second ends at row -2,
  // before the first. The last row uploads the whole picture, so there only the clear can empty
  // the quad.
  const Case cases[] = {
      {"right of the picture", {kWidth, 0, 3, 3}, false},
      {"above the picture", {0, -4, 3, 3}, false},
      {"empty", {2, 2, 0, 3}, false},
      {"cleared after upload", {0, 0, kWidth, kHeight}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    quad->upload(bytes.data(), {kWidth, kHeight}, kBytesPerLine, c.area);
    if (c.clearAfterwards) quad->clear();
    EXPECT_TRUE(quad->isEmpty());
    // Drawing an empty quad is allowed and has to leave the backdrop as it was.
    for (const Float4& pixel : drawOverBackdrop(*quad)) {
      EXPECT_NEAR(pixel.w, 0.5f, 1e-4f);
      EXPECT_NEAR(pixel.x, 0.25f, 1e-4f);
    }
  }
}

}  // namespace
}  // namespace mistvale
