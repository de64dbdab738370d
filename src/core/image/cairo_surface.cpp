#include "core/image/cairo_surface.h"

#include <cairo.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/base/assert.h"
#include "core/base/atomic_file_writer.h"

namespace mistvale {

namespace {

// Takes ownership of a surface for the length of a scope.
struct ScopedSurface {
  cairo_surface_t* surface;
  ~ScopedSurface() { cairo_surface_destroy(surface); }
};

struct ScopedContext {
  cairo_t* context;
  ~ScopedContext() { cairo_destroy(context); }
};

// The file Cairo's PNG stream callback writes to, and the errno of its first failed write.
struct PngStream {
  int fd = -1;
  int error = 0;
};

// Cairo's PNG stream callback: writes every byte, retrying interrupted and partial writes.
cairo_status_t writePngBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* stream = static_cast<PngStream*>(closure);
  if (writeAll(stream->fd, {reinterpret_cast<const char*>(data), length})) {
    return CAIRO_STATUS_SUCCESS;
  }
  if (stream->error == 0) stream->error = errno != 0 ? errno : EIO;
  return CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

Result<CairoSurface> CairoSurface::createImage(int width, int height) {
  if (width <= 0 || height <= 0) {
    return makeError("CairoSurface::createImage(): " + std::to_string(width) + "x" +
                     std::to_string(height) + " is no image size");
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    const std::string reason = cairo_status_to_string(cairo_surface_status(surface));
    cairo_surface_destroy(surface);
    return makeError("CairoSurface::createImage(): " + reason);
  }
  return CairoSurface(surface);
}

Result<CairoSurface> CairoSurface::decodePng(const std::filesystem::path& path) {
  ScopedSurface decoded{cairo_image_surface_create_from_png(path.c_str())};
  if (cairo_surface_status(decoded.surface) != CAIRO_STATUS_SUCCESS) {
    return makeError(cairo_status_to_string(cairo_surface_status(decoded.surface)));
  }
  const int width = cairo_image_surface_get_width(decoded.surface);
  const int height = cairo_image_surface_get_height(decoded.surface);
  if (width <= 0 || height <= 0) return makeError("the image is empty");
  auto image = createImage(width, height);
  if (!image) return image;
  // Drawing into a premultiplied image converts every source format (opaque RGB keeps an
  // undefined fourth byte, for one) into the texels the sprite shader expects.
  {
    ScopedContext context{cairo_create(image->surface_)};
    cairo_set_operator(context.context, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(context.context, decoded.surface, 0, 0);
    cairo_paint(context.context);
    if (cairo_status(context.context) != CAIRO_STATUS_SUCCESS) {
      return makeError(cairo_status_to_string(cairo_status(context.context)));
    }
  }
  cairo_surface_flush(image->surface_);
  return image;
}

CairoSurface& CairoSurface::operator=(CairoSurface&& other) noexcept {
  if (this != &other) {
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
    surface_ = std::exchange(other.surface_, nullptr);
  }
  return *this;
}

CairoSurface::~CairoSurface() {
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

int CairoSurface::width() const {
  return cairo_image_surface_get_width(surface_);
}

int CairoSurface::height() const {
  return cairo_image_surface_get_height(surface_);
}

int CairoSurface::stride() const {
  return cairo_image_surface_get_stride(surface_);
}

std::span<const std::uint8_t> CairoSurface::pixels() const {
  cairo_surface_flush(surface_);
  const auto size = static_cast<std::size_t>(stride()) * static_cast<std::size_t>(height());
  return {cairo_image_surface_get_data(surface_), size};
}

std::span<std::uint8_t> CairoSurface::mutablePixels() {
  cairo_surface_flush(surface_);
  const auto size = static_cast<std::size_t>(stride()) * static_cast<std::size_t>(height());
  return {cairo_image_surface_get_data(surface_), size};
}

void CairoSurface::markDirty() {
  cairo_surface_mark_dirty(surface_);
}

CairoPixel CairoSurface::pixelAt(int x, int y) const {
  MV_ASSERT(x >= 0 && x < width() && y >= 0 && y < height(),
            "CairoSurface::pixelAt(): outside the image");
  const auto data = pixels();
  // Cairo keeps each pixel as one native-endian 32-bit word, alpha in the high byte.
  std::uint32_t word = 0;
  std::memcpy(&word, data.data() + static_cast<std::size_t>(y) * stride() + 4u * x, sizeof word);
  return {static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 8),
          static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 24)};
}

Result<void> CairoSurface::encodePng(int fd) const {
  PngStream stream{fd, 0};
  const cairo_status_t status = cairo_surface_write_to_png_stream(surface_, writePngBytes, &stream);
  if (status == CAIRO_STATUS_SUCCESS) return {};
  return makeError(stream.error != 0 ? errnoText(stream.error) : cairo_status_to_string(status));
}

Result<void> CairoSurface::writePng(const std::filesystem::path& path) const {
  const std::string prefix = "CairoSurface::writePng(): " + path.string() + ": ";
  auto made = AtomicFileWriter::create(path, 0644);
  if (!made) return makeError(prefix + made.error().message);
  AtomicFileWriter& file = *made;
  if (auto encoded = encodePng(file.fd()); !encoded) {
    return makeError(prefix + encoded.error().message);
  }
  // A failed file is removed when `file` goes; the target stays as it was.
  if (const auto failed = file.finish()) return makeError(prefix + errnoText(failed->error));
  return {};
}

}  // namespace mistvale
