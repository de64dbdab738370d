/*
 * Makes ARGB32 Cairo images, blank or from a PNG, and opens their bytes to callers. Both PNG
 * decoders pass Cairo's surface to fromDecodedPng, which paints it into a surface from
 * createImage, so the pixel layout is the same however an image was made. Failures come back as
 * error results that mostly carry Cairo's own status text. Byte access flushes Cairo's pending
 * drawing first.
 */
#include "core/image/cairo_surface.h"

#include <cairo.h>

#include <cstring>
#include <string>

#include "core/base/assert.h"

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

}  // namespace

Result<CairoSurface> CairoSurface::createImage(int width, int height) {
  if (width <= 0 || height <= 0) {
    return makeError("CairoSurface::createImage(): " + std::to_string(width) + "x" +
                     std::to_string(height) + " is no image size");
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  // Cairo reports failure through the status of the surface it returns, not through a null
  // pointer. That error surface is destroyed too, after its reason is read.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    const std::string reason = cairo_status_to_string(cairo_surface_status(surface));
    cairo_surface_destroy(surface);
    return makeError("CairoSurface::createImage(): " + reason);
  }
  return CairoSurface(surface);
}

Result<CairoSurface> CairoSurface::decodePng(const std::filesystem::path& path) {
  return fromDecodedPng(cairo_image_surface_create_from_png(path.c_str()));
}

Result<CairoSurface> CairoSurface::decodePngData(std::span<const std::uint8_t> data) {
  // Cairo calls this repeatedly for the next `length` bytes; the span behind `closure` shrinks to
  // what is still unread. With 10 bytes left, a request for 8 leaves 2, and a following request
  // for 4 is a read error, so truncated data fails to decode.
  auto read = [](void* closure, unsigned char* target, unsigned int length) {
    auto* rest = static_cast<std::span<const std::uint8_t>*>(closure);
    if (rest->size() < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(target, rest->data(), length);
    *rest = rest->subspan(length);
    return CAIRO_STATUS_SUCCESS;
  };
  return fromDecodedPng(cairo_image_surface_create_from_png_stream(read, &data));
}

Result<CairoSurface> CairoSurface::fromDecodedPng(cairo_surface_t* decodedSurface) {
  // Owned from the first line, so that every return below destroys it, error surfaces included.
  ScopedSurface decoded{decodedSurface};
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
    // SOURCE replaces the target's pixels, alpha included, instead of blending over them.
    cairo_set_operator(context.context, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(context.context, decoded.surface, 0, 0);
    cairo_paint(context.context);
    // A context keeps its first error, so one check covers all the calls above.
    if (cairo_status(context.context) != CAIRO_STATUS_SUCCESS) {
      return makeError(cairo_status_to_string(cairo_status(context.context)));
    }
  }
  cairo_surface_flush(image->surface_);
  return image;
}

CairoSurface& CairoSurface::operator=(CairoSurface&& other) noexcept {
  if (this != &other) {
    // The old surface goes before the new one is taken; without the self-assignment check, that
    // would destroy the surface being kept. The source is left null, which the destructor skips.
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
  // Widened before multiplying: a 32767 × 32767 image has about 4.29 billion bytes, too many for
  // an int.
  const auto size = static_cast<std::size_t>(stride()) * static_cast<std::size_t>(height());
  return {cairo_image_surface_get_data(surface_), size};
}

std::span<std::uint8_t> CairoSurface::mutablePixels() {
  cairo_surface_flush(surface_);
  const auto size = static_cast<std::size_t>(stride()) * static_cast<std::size_t>(height());
  return {cairo_image_surface_get_data(surface_), size};
}

void CairoSurface::markDirty() {
  // Tells Cairo that the bytes were changed behind its back, so it drops anything it cached from
  // them.
  cairo_surface_mark_dirty(surface_);
}

CairoPixel CairoSurface::pixelAt(int x, int y) const {
  MV_ASSERT(x >= 0 && x < width() && y >= 0 && y < height(),
            "CairoSurface::pixelAt(): outside the image");
  const auto data = pixels();
  // Cairo keeps each pixel as one native-endian 32-bit word, alpha in the high byte.
  std::uint32_t word = 0;
  // With a stride of 16, the pixel at x 2, y 3 starts at byte 3 × 16 + 4 × 2 = 56.
  std::memcpy(&word, data.data() + static_cast<std::size_t>(y) * stride() + 4u * x, sizeof word);
  // The casts keep the low byte of each shift: 0x80402010 gives red 0x40, green 0x20, blue 0x10
  // and alpha 0x80.
  return {static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 8),
          static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 24)};
}

}  // namespace mistvale
