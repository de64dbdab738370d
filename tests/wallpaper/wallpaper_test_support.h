#pragma once

#include <cairo.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/image/cairo_surface.h"

namespace mistvale::testing {

// A transparent canvas with a Cairo context on it, for drawing one primitive at a time.
class TestCanvas {
public:
  TestCanvas(int width, int height)
      : image_(std::move(CairoSurface::createImage(width, height).value())),
        context_(cairo_create(image_.cairoSurface())) {}
  ~TestCanvas() { cairo_destroy(context_); }
  TestCanvas(const TestCanvas&) = delete;
  TestCanvas& operator=(const TestCanvas&) = delete;

  [[nodiscard]] cairo_t* context() const { return context_; }
  [[nodiscard]] const CairoSurface& image() const { return image_; }

  // Covers the canvas with one opaque colour.
  void fill(double red, double green, double blue) {
    cairo_set_source_rgb(context_, red, green, blue);
    cairo_paint(context_);
  }

private:
  CairoSurface image_;
  cairo_t* context_;
};

// The mean colour of the pixels in [x0, x1) × [y0, y1), components in 0 … 255.
struct MeanColor {
  double red = 0;
  double green = 0;
  double blue = 0;

  [[nodiscard]] double luminance() const { return 0.2126 * red + 0.7152 * green + 0.0722 * blue; }
};

inline MeanColor meanColor(const CairoSurface& image, int x0, int y0, int x1, int y1) {
  MeanColor sum;
  int count = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const CairoPixel pixel = image.pixelAt(x, y);
      sum.red += pixel.red;
      sum.green += pixel.green;
      sum.blue += pixel.blue;
      ++count;
    }
  }
  if (count > 0) {
    sum.red /= count;
    sum.green /= count;
    sum.blue /= count;
  }
  return sum;
}

// The pixel bytes of a PNG file decoded by Cairo, row by row without padding, or nothing when
// the file cannot be opened or is not a complete PNG.
struct DecodedPng {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rows;
};

inline std::optional<DecodedPng> decodePng(const std::filesystem::path& path) {
  cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
  std::optional<DecodedPng> decoded;
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(surface);
    DecodedPng png{
        cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface), {}};
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < png.height; ++y) {
      png.rows.insert(png.rows.end(), data + y * stride, data + y * stride + 4 * png.width);
    }
    decoded = std::move(png);
  }
  cairo_surface_destroy(surface);
  return decoded;
}

// The same unpadded rows of an image in memory.
inline std::vector<unsigned char> unpaddedRows(const CairoSurface& image) {
  std::vector<unsigned char> rows;
  const auto bytes = image.pixels();
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = bytes.data() + static_cast<std::size_t>(y) * image.stride();
    rows.insert(rows.end(), row, row + 4 * image.width());
  }
  return rows;
}

}  // namespace mistvale::testing
