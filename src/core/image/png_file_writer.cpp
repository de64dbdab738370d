#include "core/image/png_file_writer.h"

#include <cairo.h>

#include <cerrno>

#include "core/base/atomic_file_writer.h"

namespace mistvale {
namespace {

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

PngFileFailure::Step stepOf(AtomicFileWriter::Step step) {
  switch (step) {
    case AtomicFileWriter::Step::flush: return PngFileFailure::Step::flush;
    case AtomicFileWriter::Step::close: return PngFileFailure::Step::close;
    case AtomicFileWriter::Step::commit: return PngFileFailure::Step::commit;
  }
  return PngFileFailure::Step::commit;
}

}  // namespace

std::string PngFileFailure::description(const std::filesystem::path& target) const {
  return "writePngFile(): " + target.string() + ": " + reason;
}

std::optional<PngFileFailure> writePngFile(const CairoSurface& image,
                                           const std::filesystem::path& target, mode_t mode) {
  auto made = AtomicFileWriter::create(target, mode);
  if (!made) {
    return PngFileFailure{PngFileFailure::Step::createTemporary, {}, 0, made.error().message};
  }
  // A failed file is removed when `file` goes; the target stays as it was.
  AtomicFileWriter& file = *made;

  PngStream stream{file.fd(), 0};
  const cairo_status_t status =
      cairo_surface_write_to_png_stream(image.cairoSurface(), writePngBytes, &stream);
  if (status != CAIRO_STATUS_SUCCESS) {
    return PngFileFailure{
        PngFileFailure::Step::encode, file.path(), stream.error,
        stream.error != 0 ? errnoText(stream.error) : cairo_status_to_string(status)};
  }
  // The file stays open (and locked) until it is renamed or removed.
  if (const auto failed = file.finish()) {
    return PngFileFailure{stepOf(failed->step), file.path(), failed->error,
                          errnoText(failed->error)};
  }
  return std::nullopt;
}

}  // namespace mistvale
