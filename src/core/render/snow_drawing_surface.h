#pragma once

#include <optional>

namespace mistvale {

struct PixelSize {
  int width = 0;
  int height = 0;

  friend constexpr bool operator==(PixelSize, PixelSize) = default;
};

// A place in a framebuffer, in OpenGL's pixels (origin bottom-left).
struct PixelOffset {
  int x = 0;
  int y = 0;

  friend constexpr bool operator==(PixelOffset, PixelOffset) = default;
};

// Where a screen's frame is drawn: the overlay view's framebuffer in the app, an offscreen
// framebuffer in tests and benchmarks. The renderer's context is current during every call.
class SnowDrawingSurface {
public:
  virtual ~SnowDrawingSurface() = default;

  // Binds the framebuffer that receives this frame as GL_DRAW_FRAMEBUFFER and returns its
  // size in pixels; none when there is nothing to draw into this frame.
  [[nodiscard]] virtual std::optional<PixelSize> beginFrame() = 0;
  // Where the frame's corner lies in that framebuffer: its own corner, unless the surface is
  // one monitor's part of a window that covers several.
  [[nodiscard]] virtual PixelOffset frameOrigin() const { return {}; }
  // Whether the framebuffer bound by beginFrame() is already transparent where this frame goes,
  // so that the renderer draws without clearing it: a window shared by several monitors is
  // cleared whole once per present, which the software rasterizer does several times faster
  // than a clear of each monitor's part (a scissored clear leaves its fast path).
  [[nodiscard]] virtual bool frameTargetIsClear() const { return false; }
  // The scene is drawn: brings it onto the framebuffer that is presented (a view drawing at
  // another size than its window's scales it there) and leaves that framebuffer bound for
  // drawing, so that what is drawn next lies over the scene.
  virtual void finishScene() {}
  // Hands the finished frame on. A monitor's part of a shared window presents nothing: the
  // window presents once, after every part is drawn.
  virtual void present() = 0;
};

}  // namespace mistvale
