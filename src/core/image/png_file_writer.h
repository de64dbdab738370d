#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/image/cairo_surface.h"

namespace mistvale {

// The mode of a picture that other processes of the desktop read.
inline constexpr mode_t kSharedPictureMode = 0644;

// Why writePngFile() left its target as it was: the step that failed and the reason.
struct PngFileFailure {
  // The steps of a write, in order.
  enum class Step { createTemporary, encode, flush, close, commit };

  Step step = Step::createTemporary;
  // The temporary file the picture went into; empty when none could be made.
  std::filesystem::path temporary;
  // errno of the failed step; 0 when Cairo itself refused to encode the image.
  int error = 0;
  // The system's reason or Cairo's; for a temporary file that could not be made, the message
  // of AtomicFileWriter, which names the folder.
  std::string reason;

  // One line for a log or a test: "writePngFile(): <target>: <reason>".
  [[nodiscard]] std::string description(const std::filesystem::path& target) const;
};

// Writes `image` as a PNG file at `target`, replacing any file there in one step through an
// AtomicFileWriter: the picture is encoded into a locked temporary file beside the target (whose
// folder must exist), given `mode`, flushed to the disk and renamed over the target, so that a
// reader always opens the old complete file or the new complete one. Interrupted and partial
// writes are retried. Nothing on success; otherwise the step that failed (the temporary file is
// then removed and the target is as it was). Safe to call from any thread.
[[nodiscard]] std::optional<PngFileFailure> writePngFile(const CairoSurface& image,
                                                         const std::filesystem::path& target,
                                                         mode_t mode = kSharedPictureMode);

}  // namespace mistvale
