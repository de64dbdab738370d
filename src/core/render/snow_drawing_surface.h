#pragma once

#include <optional>

namespace mistvale {

struct PixelSize {
  int width = 0;
  int height = 0;

  friend constexpr bool operator==(PixelSize, PixelSize) = default;
};

// Where a renderer draws a frame: the overlay view's framebuffer in the app, an offscreen
// framebuffer in tests and benchmarks. The renderer's context is current during both calls.
class SnowDrawingSurface {
public:
  virtual ~SnowDrawingSurface() = default;

  // Binds the framebuffer that receives this frame as GL_DRAW_FRAMEBUFFER and returns its
  // size in pixels; none when there is nothing to draw into this frame.
  [[nodiscard]] virtual std::optional<PixelSize> beginFrame() = 0;
  // Hands the finished frame on.
  virtual void present() = 0;
};

}  // namespace mistvale
